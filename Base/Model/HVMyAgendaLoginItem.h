// One field of the agenda provider's log-in form.
#pragma once

#include "Base/Core/HVError.h"
#include "Base/Model/_HVMyAgendaLoginItem.h"

#include <optional>

class ImportOperation;

class HVMyAgendaLoginItem : public _HVMyAgendaLoginItem {
public:
    bool parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                   std::optional<HVError>* error);
};
