// One beacon trigger: the action and count expressions and the links it runs when it fires.
#pragma once

#include "Base/Core/HVError.h"
#include "Base/Model/_HVBeaconTrigger.h"

#include <optional>
#include <string>
#include <vector>

class ImportOperation;

class HVBeaconTrigger : public _HVBeaconTrigger {
public:
    // The action links by index.
    std::vector<std::string> sortedActions() const;

    bool parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                   std::optional<HVError>* error);
};
