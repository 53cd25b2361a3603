// A one-way walking link between two points of interest, with its cost.
#pragma once

#include "Base/Core/HVError.h"
#include "Base/Model/_HVMapPOILink.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>

class HVMapPOI;
class ImportOperation;

class HVMapPOILink : public _HVMapPOILink {
public:
    // Every point of interest of a context by identifier (the last fetched wins), for parsing many links.
    using PointsById = std::unordered_map<std::int64_t, std::shared_ptr<HVMapPOI>>;
    static PointsById pointsById(store::Context& context);

    // "a;source;b;destination;cost": the points are found by identifier among all points of the context
    // (`points`, when given, is pointsById of this context).
    bool parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                   std::optional<HVError>* error, const PointsById* points = nullptr);
};
