// One event offered by a launcher module: opening it launches that event.
#pragma once

#include "Base/Core/HVError.h"
#include "Base/Model/_HVLauncher.h"

#include <optional>

class ImportOperation;

class HVLauncher : public _HVLauncher {
public:
    bool parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                   std::optional<HVError>* error);
};
