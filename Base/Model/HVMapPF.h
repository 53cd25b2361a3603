// The frame of the obstacle grid on which the map engine searches walking paths.
#pragma once

#include "Base/Core/HVError.h"
#include "Base/Model/_HVMapPF.h"

#include <optional>

class ImportOperation;

class HVMapPF : public _HVMapPF {
public:
    bool parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                   std::optional<HVError>* error);
};
