/*
 * Builds a link from a text of five fields, resolving its two ends through a lookup of points by
 * identifier. A caller with many links passes that lookup in; otherwise it is fetched for the one
 * link.
 */
#include "Base/Model/HVMapPOILink.h"

#include "Base/Model/HVMapPOI.h"
#include "Base/Model/JSONVersioning.h"
#include "Base/Model/MapGeometry/GeoReference.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/FetchRequest.h"

HVMapPOILink::PointsById HVMapPOILink::pointsById(store::Context& context) {
    PointsById points;
    for (const auto& object : context.fetch(store::FetchRequest(std::string(HVMapPOI::entityName())))) {
        const fnd::Value id = object->attributeValue("id");
        if (auto poi = std::dynamic_pointer_cast<HVMapPOI>(object); poi && id.isNumber())
            points[id.asInt()] = std::move(poi);
    }
    return points;
}

bool HVMapPOILink::parseJSON(const fnd::Value& json, ImportOperation*, unsigned,
                             std::optional<HVError>* error, const PointsById* points) {
    if (!json.isText())
        return failParsing(entityName(), json, error);
    auto fields = splitMapText(json.asText(), ';');
    if (fields.size() != 5)
        return failParsing(entityName(), json, error);
    // Declared outside the if because points refers to it until the end of the method.
    PointsById own;
    if (!points) {
        own = pointsById(*context());
        points = &own;
    }
    auto find = [&](std::string_view field) {
        auto found = points->find(readMapInteger(field));
        return found == points->end() ? nullptr : found->second;
    };
    // In "1;12;2;30;4.5" the source is point 12, the destination point 30 and the distance 4.5;
    // the first and third fields are not read. An identifier without a point leaves that end
    // unchanged, and the parse still succeeds.
    if (auto source = find(fields[1]))
        setPoiSrc(source);
    if (auto destination = find(fields[3]))
        setPoiDst(destination);
    setDistanceValue(readMapFloat(fields[4]));
    return true;
}
