/*
 * Reads a map identifier and a position from one text. The attributes are set only after the whole
 * text has been parsed, so a failure leaves the stored place as it was.
 */
#include "Base/Model/HVMapLocation.h"

#include "Base/Model/JSONVersioning.h"
#include "Base/Model/MapGeometry/GeoReference.h"
#include "Platform/Store/Model.h"

bool HVMapLocation::parseJSON(const fnd::Value& json, ImportOperation*, unsigned,
                              std::optional<HVError>* error) {
    if (!json.isText())
        return failParsing(entity().name(), json, error);
    auto fields = parseMapLocationText(json.asText());
    if (!fields)
        return failParsing(entity().name(), json, error);
    setMapIdValue(fields->mapId);
    setXValue(fields->x);
    setYValue(fields->y);
    return true;
}
