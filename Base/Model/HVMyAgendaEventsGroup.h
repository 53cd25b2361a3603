// One agenda returned by the provider, with its events.
#pragma once

#include "Base/Core/HVError.h"
#include "Base/Model/_HVMyAgendaEventsGroup.h"

#include <optional>

class HVMyAgendaEventsGroup : public _HVMyAgendaEventsGroup {
public:
    // Maps the group and adds an event for each element of "events".
    bool parseJSON(const fnd::Value& json, unsigned version, std::optional<HVError>* error);
};
