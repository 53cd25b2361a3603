// A message of the organiser to the attendees, optionally pointing at a module, sub-module or object.
#pragma once

#include "Base/Core/HVError.h"
#include "Base/Model/_HVNotification.h"

#include <optional>

class HVNotification : public _HVNotification {
public:
    // One notification of the server's list; an empty title becomes the event's name.
    bool parseJSON(const fnd::Value& json, unsigned version, std::optional<HVError>* error);
};
