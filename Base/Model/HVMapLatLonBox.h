// Places a map on the earth: the latitudes and longitudes of its image's edges and a rotation.
#pragma once

#include "Base/Core/HVError.h"
#include "Base/Model/MapGeometry/GeoReference.h"
#include "Base/Model/_HVMapLatLonBox.h"

#include <optional>

class ImportOperation;

class HVMapLatLonBox : public _HVMapLatLonBox {
public:
    // "north,south,east,west[,rotation[,altitude]]"; fewer than four fields fail.
    bool parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                   std::optional<HVError>* error);

    // Computes both matrices from the attributes.
    void updateMatrices();
    bool matricesUpdated() const { return transform_.has_value(); }
    // Normalised map points ((0, 0) top-left, (1, 1) bottom-right) and coordinates; nullopt means "not on the
    // map", also for a box that has no inverse.
    std::optional<GeoCoordinate> coordFromPoint(gfx::Point point);
    std::optional<gfx::Point> pointFromCoord(GeoCoordinate coordinate);

private:
    std::optional<LatLonTransform> transform_;
};
