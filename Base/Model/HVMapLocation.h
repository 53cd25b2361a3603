// A place on a map by map identifier and coordinates: the stands of exhibitors and rooms of conferences.
#pragma once

#include "Base/Core/HVError.h"
#include "Base/Model/_HVMapLocation.h"

#include <optional>

class ImportOperation;

class HVMapLocation : public _HVMapLocation {
public:
    // "mapId,x,y"; any other number of fields fails.
    bool parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                   std::optional<HVError>* error);
};
