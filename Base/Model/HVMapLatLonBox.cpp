/*
 * Reads the edges of a map image from one text and converts between map points and coordinates.
 * The conversions share a transform that is built from the attributes on first use and kept until
 * the next successful parse.
 */
#include "Base/Model/HVMapLatLonBox.h"

#include "Base/Model/JSONVersioning.h"
#include "Platform/Foundation/Value.h"

bool HVMapLatLonBox::parseJSON(const fnd::Value& json, ImportOperation*, unsigned,
                               std::optional<HVError>* error) {
    if (!json.isText())
        return failParsing(entityName(), json, error);
    auto fields = parseLatLonBoxText(json.asText());
    if (!fields)
        return failParsing(entityName(), json, error);
    setNorthValue(fields->north);
    setSouthValue(fields->south);
    setEastValue(fields->east);
    setWestValue(fields->west);
    // Rotation and altitude are optional in the text; when one is absent, the stored value stays
    // as it was.
    if (fields->rotation)
        setRotationValue(*fields->rotation);
    if (fields->altitude)
        setAltitudeValue(*fields->altitude);
    // The held transform was computed from the old edges, so it is dropped here and the next
    // conversion rebuilds it.
    transform_.reset();
    return true;
}

void HVMapLatLonBox::updateMatrices() {
    transform_.emplace(northValue(), southValue(), eastValue(), westValue(), rotationValue());
}

std::optional<GeoCoordinate> HVMapLatLonBox::coordFromPoint(gfx::Point point) {
    if (!transform_)
        updateMatrices();
    return transform_->coordFromPoint(point);
}

std::optional<gfx::Point> HVMapLatLonBox::pointFromCoord(GeoCoordinate coordinate) {
    if (!transform_)
        updateMatrices();
    return transform_->pointFromCoord(coordinate);
}
