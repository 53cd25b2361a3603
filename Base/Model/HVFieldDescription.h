// What one field of the entities of a generic entity module is: identifier, label, kind, icon, search and
// link target.
#pragma once

#include "Base/Core/HVError.h"
#include "Base/Model/_HVFieldDescription.h"

#include <optional>

class ImportOperation;

class HVFieldDescription : public _HVFieldDescription {
public:
    bool parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                   std::optional<HVError>* error);

private:
    bool v3_parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                      std::optional<HVError>* error);
    bool v4_parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                      std::optional<HVError>* error);
};
