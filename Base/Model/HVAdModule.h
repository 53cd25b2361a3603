// The event's ad set: the ad pictures and their placements, from the ads reply (not a module of the event).
#pragma once

#include "Base/Core/HVError.h"
#include "Base/Model/_HVAdModule.h"

#include <optional>

class HVAdModule : public _HVAdModule {
public:
    // Replaces every ad and placement by those of "list" and "cfg".
    bool parseJSON(const fnd::Value& json, unsigned version, std::optional<HVError>* error);
};
