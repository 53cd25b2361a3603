// A group of options shown as one section of the options panel: a title (empty: no header), a priority
// (smaller comes first) and the options in order.
#pragma once

#include "Base/UI/HVOption.h"

#include <compare>
#include <map>
#include <memory>
#include <string>

class HVOptions {
public:
    explicit HVOptions(std::string title = {}, unsigned priority = 0)
        : title_(std::move(title)), priority_(priority) {}

    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    unsigned priority() const { return priority_; }
    void setPriority(unsigned priority) { priority_ = priority; }

    // The group's own list: the panel inserts the sub-options of an unfolded group into it, and an exclusive
    // set of its options holds it weakly.
    HVOptionList& options() { return *options_; }
    const HVOptionList& options() const { return *options_; }
    const std::shared_ptr<HVOptionList>& optionsList() const { return options_; }

    // By priority: the panel orders its sections with it.
    std::strong_ordering sort(const HVOptions& other) const { return priority_ <=> other.priority_; }

private:
    std::string title_;
    unsigned priority_;
    std::shared_ptr<HVOptionList> options_ = std::make_shared<HVOptionList>();
};

// A screen's groups by key.
using HVOptionsDictionary = std::map<std::string, std::shared_ptr<HVOptions>>;
