// The options of a screen that its options panel shows, in groups ("navigation", "sorting", "filtering",
// "custom") of rising priority, with the bar button that opens the panel: a part of every screen.
#pragma once

#include "Platform/Graphics/Image.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ui {
class BarButtonItem;
}

// One entry of the options panel.
struct HVOption {
    std::string title;
    gfx::ImagePtr icon;
    std::function<void()> action;
};

// A group of options shown together in the options panel.
struct HVOptionGroup {
    int priority = 0;
    std::vector<std::shared_ptr<HVOption>> options;
};

class HVScreenOptions {
public:
    // The four default groups, empty.
    HVScreenOptions();

    std::map<std::string, HVOptionGroup>& groups() { return groups_; }
    HVOptionGroup& navigation() { return groups_["navigation"]; }
    // Whether any group holds an option.
    bool isEmpty() const;
    // Appends a navigation option and returns it.
    std::shared_ptr<HVOption> addNavigationOption(const std::string& title, gfx::ImagePtr icon,
                                                  std::function<void()> action);
    // Appends a contextual option (the "custom" group, after those there) and returns it.
    std::shared_ptr<HVOption> addCustomOption(const std::string& title, gfx::ImagePtr icon,
                                              std::function<void()> action);

    const std::shared_ptr<ui::BarButtonItem>& optionItem() const { return optionItem_; }
    void setOptionItem(std::shared_ptr<ui::BarButtonItem> item) { optionItem_ = std::move(item); }
    // The navigation option that opens the visit module, when there is one.
    const std::shared_ptr<HVOption>& optionGoToVisit() const { return optionGoToVisit_; }
    void setOptionGoToVisit(std::shared_ptr<HVOption> option) { optionGoToVisit_ = std::move(option); }

    // Drops the navigation options, whose actions hold the screen.
    void clearNavigation();

private:
    std::map<std::string, HVOptionGroup> groups_;
    std::shared_ptr<ui::BarButtonItem> optionItem_;
    std::shared_ptr<HVOption> optionGoToVisit_;
};
