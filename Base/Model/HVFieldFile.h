// A file of an entity's field: a document or a picture of a gallery, with its thumbnail and position.
#pragma once

#include "Base/Core/HVError.h"
#include "Base/Model/_HVFieldFile.h"

#include <optional>

class ImportOperation;

class HVFieldFile : public _HVFieldFile {
public:
    bool parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                   std::optional<HVError>* error);
};
