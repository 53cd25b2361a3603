/*
 * Makes an option behave like a radio button within the list it points to. The inherited action
 * only leads to eventOptionExclusiveClicked, which selects the option through its set and then
 * runs the second action.
 */
#include "Base/UI/HVOptionExclusive.h"

#include <algorithm>

HVOptionExclusive::HVOptionExclusive(std::string title, gfx::ImagePtr icon, HVOptionAction action,
                                     HVOptionParameter actionParameter)
    : HVOption(std::move(title), std::move(icon)), action2_(std::move(action)),
      actionParameter2_(std::move(actionParameter)) {
    // The option's own action runs only through the option itself.
    setAction([this] { eventOptionExclusiveClicked(); });
    setExecutionOption(HVOptionExecution::ExecuteThenClose);
}

void HVOptionExclusive::eventOptionExclusiveClicked() {
    // Selected first, so the second action already finds the set in its new state.
    setSelected(true);
    if (!actionParameter2_.isNil()) {
        action2_.perform(actionParameter2_);
        return;
    }
    std::size_t index = NotFound;
    if (auto set = options()) {
        auto it = std::find_if(set->begin(), set->end(), [this](const auto& o) { return o.get() == this; });
        if (it != set->end())
            index = static_cast<std::size_t>(it - set->begin());
    }
    // The third member of the set passes index 2.
    action2_.perform(HVOptionParameter::index(index));
}

void HVOptionExclusive::setSelected(bool selected) {
    if (selected == isSelected())
        return;
    // The loop further down names the base setter, because the override would come back here for
    // each member.
    auto set = options();
    if (!set)
        return;
    // A copy: an observer of the update may change the set.
    for (const auto& member : HVOptionList(*set))
        if (auto* exclusive = dynamic_cast<HVOptionExclusive*>(member.get()))
            exclusive->HVOption::setSelected(exclusive == this);
}
