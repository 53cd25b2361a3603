// One appointment of the personal agenda, and what a tap on it opens (targettype and target).
#pragma once

#include "Base/Core/HVError.h"
#include "Base/Model/_HVMyAgendaEvent.h"

#include <optional>

class HVMyAgendaEvent : public _HVMyAgendaEvent {
public:
    bool parseJSON(const fnd::Value& json, unsigned version, std::optional<HVError>* error);
};
