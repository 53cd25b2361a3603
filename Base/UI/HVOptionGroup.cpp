/*
 * Keeps an ordered list of sub-options and a fold flag that each run flips before the inherited
 * action.
 */
#include "Base/UI/HVOptionGroup.h"

#include <algorithm>

HVOptionGroup::HVOptionGroup(std::string title, gfx::ImagePtr icon, HVOptionAction action,
                             HVOptionParameter actionParameter)
    : HVOption(std::move(title), std::move(icon), std::move(action), std::move(actionParameter)) {
    setExecutionOption(HVOptionExecution::ExecuteAndStayOpen);
}

void HVOptionGroup::addOption(const std::shared_ptr<HVOption>& option) {
    if (!option)
        return;
    // The level is taken once, here: a group at level 0 gives 1, and moving the group later leaves
    // its sub-options where they were.
    option->setCellIndentationLevel(cellIndentationLevel() + 1);
    options_->push_back(option);
}

void HVOptionGroup::removeOption(const std::shared_ptr<HVOption>& option) {
    std::erase(*options_, option);
}

std::shared_ptr<HVOption> HVOptionGroup::optionAtIndex(std::size_t index) const {
    return index < options_->size() ? (*options_)[index] : nullptr;
}

void HVOptionGroup::execute() {
    // Flipped first, so the action sees the new fold state.
    folded_ = !folded_;
    HVOption::execute();
}
