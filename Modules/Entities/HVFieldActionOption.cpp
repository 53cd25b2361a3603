/*
 * Makes the options-panel entry for a field action and, for a "fav" action, gives it the title and
 * icon that favStateForAction works out. Like the header button it keeps the action's identifier
 * and type and looks the action up again when it needs it.
 */
#include "Modules/Entities/HVFieldActionOption.h"

#include "Base/Core/ImageHelpers.h"
#include "Base/Model/HVEntity.h"
#include "Base/Model/HVFieldAction.h"
#include "Modules/Entities/HVFieldActionButton.h"

std::shared_ptr<HVFieldActionOption>
HVFieldActionOption::optionWithFieldAction(const std::shared_ptr<HVFieldAction>& action,
                                           const std::shared_ptr<HVEntity>& entity, HVOptionAction perform) {
    auto option = std::make_shared<HVFieldActionOption>(action, std::move(perform));
    if (action && !action->icon().empty())
        option->loadURL(action->icon(), nullptr);
    // Comes after the plain title and icon so that the favourite state replaces them. Without an
    // entity a "fav" entry keeps the action's own name and icon.
    if (option->actionType_ == "fav" && entity)
        option->configureFavWithEntity(*entity);
    return option;
}

HVFieldActionOption::HVFieldActionOption(const std::shared_ptr<HVFieldAction>& action, HVOptionAction perform)
    : HVOption(action ? action->name() : std::string(), nullptr, std::move(perform)) {
    if (action) {
        actionID_ = action->objectID();
        actionType_ = action->type();
    }
}

std::shared_ptr<HVFieldAction> HVFieldActionOption::fieldAction() const {
    return currentFieldAction(actionID_);
}

void HVFieldActionOption::configureFavWithEntity(const HVEntity& entity) {
    configureFavWithVisit(entity.visit() != nullptr);
}

void HVFieldActionOption::configureFavWithVisit(bool inVisit) {
    // Set before the lookup, so the panel stays open even when the action is gone and the title
    // and icon are left unchanged.
    setExecutionOption(HVOptionExecution::ExecuteAndStayOpen);
    auto action = fieldAction();
    if (!action)
        return;
    HVFieldActionFavState state = favStateForAction(*action, inVisit);
    setTitle(state.title);
    if (!state.iconURL.empty())
        loadURL(state.iconURL, nullptr);
    else
        setIcon(imageNamed(state.imageName));
}
