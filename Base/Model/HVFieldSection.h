// A section of the detail layout of a generic entity module: a title, a column count and its ordered field
// descriptions.
#pragma once

#include "Base/Core/HVError.h"
#include "Base/Model/_HVFieldSection.h"

#include <optional>

class ImportOperation;

class HVFieldSection : public _HVFieldSection {
public:
    // Replaces the descriptions when "f" is an array; each takes its position in it as prio.
    bool parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                   std::optional<HVError>* error);

private:
    bool v3_parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                      std::optional<HVError>* error);
    bool v4_parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                      std::optional<HVError>* error);
    bool parseDescriptions(const fnd::Value& json, ImportOperation* parser, unsigned version,
                           std::optional<HVError>* error);
};
