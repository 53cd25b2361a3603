// The table of choices the pad menu shows in a popover under an entry (the pages of the info, media and live
// modules): one row per choice, 320 points wide and as high as its rows.
#pragma once

#include "Platform/UI/TableScreen.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// One choice: its text and what it runs.
struct HVPopOverElem {
    std::string name;
    std::function<void()> action;

    static std::shared_ptr<HVPopOverElem> popOverElemWithName(std::string name, std::function<void()> action) {
        return std::make_shared<HVPopOverElem>(HVPopOverElem{std::move(name), std::move(action)});
    }
};

class HVPopOverContentViewController : public ui::TableScreen {
public:
    static constexpr double Width = 320;
    static constexpr double DefaultRowHeight = 44;

    explicit HVPopOverContentViewController(ui::TableViewStyle style = ui::TableViewStyle::Plain)
        : ui::TableScreen(style) {}

    const std::vector<std::shared_ptr<HVPopOverElem>>& popOverElems() const { return elems_; }
    void addPopOverElem(const std::shared_ptr<HVPopOverElem>& elem);
    // The size offered to the popover: 320 points wide, one row height per choice.
    gfx::Size contentSize() const;

    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    bool shouldAutorotate() const override { return true; }
    unsigned supportedInterfaceOrientations() const override { return ui::OrientationMaskAll; }

    int numberOfRowsInSection(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    void didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;

private:
    std::vector<std::shared_ptr<HVPopOverElem>> elems_;
};
