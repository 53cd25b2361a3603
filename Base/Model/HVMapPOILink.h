// A one-way walking link between two points of interest, with its cost.
#pragma once

#include "Base/Core/HVError.h"
#include "Base/Model/_HVMapPOILink.h"

#include <optional>

class ImportOperation;

class HVMapPOILink : public _HVMapPOILink {
public:
    // "a;source;b;destination;cost": the points are found by identifier among all points of the context.
    bool parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                   std::optional<HVError>* error);
};
