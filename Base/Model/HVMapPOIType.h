// A kind of point of interest: its name and marker images.
#pragma once

#include "Base/Core/HVError.h"
#include "Base/Model/_HVMapPOIType.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>

class ImportOperation;

class HVMapPOIType : public _HVMapPOIType {
public:
    // Type identifier to type, as the module import keeps it.
    using Dictionary = std::unordered_map<std::int64_t, std::shared_ptr<HVMapPOIType>>;

    bool parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                   std::optional<HVError>* error);
};
