/*
 * Makes a point of interest usable as a route end and imports it from JSON. The waypoint getters
 * compute their values on demand from the map, type and position and hold them for later calls.
 */
#include "Base/Model/HVMapPOI.h"

#include "Base/Model/HVMap.h"
#include "Base/Model/JSONVersioning.h"
#include "Base/Model/MapValues.h"
#include "Base/Model/ObjectMapping.h"
#include "Base/Model/ValueTransformers.h"
#include "Platform/Foundation/Value.h"

std::optional<gfx::Point> HVMapPOI::positionPoint() const {
    return mapPointFromValue(position());
}

std::shared_ptr<HVMap> HVMapPOI::waypointMap() {
    // The map is held weakly, so an expired pointer leads to a new lookup just as an empty one
    // does.
    if (auto held = held_.map.lock())
        return held;
    auto map = this->map();
    held_.map = map;
    return map;
}

std::string HVMapPOI::waypointName() {
    if (!held_.name) {
        auto type = this->type();
        held_.name = type ? type->name() : std::string();
    }
    return *held_.name;
}

std::string HVMapPOI::waypointLocationName() {
    if (!held_.locationName)
        held_.locationName = defaultLocationName();
    return *held_.locationName;
}

gfx::Point HVMapPOI::waypointPosition() {
    // A point that really lies at (0, 0), or has no position, is looked up again on each call,
    // with the same result.
    if (held_.position == gfx::Point{})
        held_.position = positionPoint().value_or(gfx::Point{});
    return held_.position;
}

bool HVMapPOI::parseJSON(const fnd::Value& json, ImportOperation*, const HVMapPOIType::Dictionary& poiTypes,
                         unsigned version, std::optional<HVError>* error) {
    if (!json.isDictionary())
        return failParsing(entityName(), json, error);
    static const MapperOptionTable& options = *new MapperOptionTable{
        {"position", MapperOptions::transformer(transformers::point())},
        {"type", MapperOptions::ignored()},
    };
    if (!mapJSON(json, *this, &options, version, error))
        return false;
    // The type identifier names a type of this module import; one that names none leaves the point without.
    if (const fnd::Value& type = json["type"];
        !type.isArray() && !type.isDictionary() && json.contains("type")) {
        // Stays null for a value that is no number or an unknown identifier, and setType then
        // clears the type. A missing key, an array or a dictionary does not get here and keeps the
        // stored type.
        std::shared_ptr<HVMapPOIType> found;
        if (type.isNumber()) {
            if (auto entry = poiTypes.find(type.asInt()); entry != poiTypes.end())
                found = entry->second;
        }
        setType(found);
    }
    return true;
}
