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
        : m_title(std::move(title)), m_priority(priority) {}

    const std::string& title() const { return m_title; }
    void setTitle(std::string title) { m_title = std::move(title); }
    unsigned priority() const { return m_priority; }
    void setPriority(unsigned priority) { m_priority = priority; }

    // The group's own list: the panel inserts the sub-options of an unfolded group into it, and an exclusive
    // set of its options holds it weakly.
    HVOptionList& options() { return *m_options; }
    const HVOptionList& options() const { return *m_options; }
    const std::shared_ptr<HVOptionList>& optionsList() const { return m_options; }

    // By priority: the panel orders its sections with it.
    std::strong_ordering sort(const HVOptions& other) const { return m_priority <=> other.m_priority; }

private:
    std::string m_title;
    unsigned m_priority;
    std::shared_ptr<HVOptionList> m_options = std::make_shared<HVOptionList>();
};

// A screen's groups by key.
using HVOptionsDictionary = std::map<std::string, std::shared_ptr<HVOptions>>;
