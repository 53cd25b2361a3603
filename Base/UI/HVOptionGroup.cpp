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
    option->setCellIndentationLevel(cellIndentationLevel() + 1);
    m_options->push_back(option);
}

void HVOptionGroup::removeOption(const std::shared_ptr<HVOption>& option) {
    std::erase(*m_options, option);
}

std::shared_ptr<HVOption> HVOptionGroup::optionAtIndex(std::size_t index) const {
    return index < m_options->size() ? (*m_options)[index] : nullptr;
}

void HVOptionGroup::execute() {
    m_folded = !m_folded;
    HVOption::execute();
}
