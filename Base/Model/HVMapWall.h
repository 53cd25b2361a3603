// An obstacle on a map: a triangulated polygon that is drawn and blocks walking paths.
#pragma once

#include "Base/Core/HVError.h"
#include "Base/Model/_HVMapWall.h"

#include <optional>

class ImportOperation;

class HVMapWall : public _HVMapWall {
public:
    // Brings points into positive orientation and computes indices (cleared when that fails).
    void triangulate();

    // The wall arrives as a bare point list text.
    bool parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                   std::optional<HVError>* error);
};
