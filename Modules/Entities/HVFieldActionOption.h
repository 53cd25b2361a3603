// The options-panel entry of an action of a generic entity module: titled with the action, its icon loaded
// from the action's address, and for a "fav" action the same favourite state as the header button.
#pragma once

#include "Base/UI/HVOption.h"
#include "Platform/Store/ObjectID.h"

#include <memory>
#include <string>

class HVEntity;
class HVFieldAction;

class HVFieldActionOption : public HVOption {
public:
    // The entry for the action, running the action when chosen.
    static std::shared_ptr<HVFieldActionOption> optionWithFieldAction(const std::shared_ptr<HVFieldAction>& action,
                                                                      const std::shared_ptr<HVEntity>& entity,
                                                                      HVOptionAction perform);
    HVFieldActionOption(const std::shared_ptr<HVFieldAction>& action, HVOptionAction perform);

    // The action again from the event's main context; none once an update deleted it.
    std::shared_ptr<HVFieldAction> fieldAction() const;
    const store::ObjectID& fieldActionID() const { return actionID_; }
    const std::string& actionType() const { return actionType_; }

    // The favourite state (the panel stays open when it is chosen).
    void configureFavWithEntity(const HVEntity& entity);
    void configureFavWithVisit(bool inVisit);

private:
    store::ObjectID actionID_;
    std::string actionType_;
};
