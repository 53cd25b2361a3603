// One typed setting of a module (key with a text, integer, real, boolean, date or array value).
#pragma once

#include "Base/Core/HVError.h"
#include "Base/Model/_HVModuleSetting.h"

#include <optional>

class ImportOperation;

class HVModuleSetting : public _HVModuleSetting {
public:
    bool parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                   std::optional<HVError>* error);
};
