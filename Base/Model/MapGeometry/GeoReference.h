// The geographic frame of a map (latitude/longitude of its edges and a rotation) and the texts of the map
// places of the catalogue.
#pragma once

#include "Platform/Graphics/Geometry.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

struct GeoCoordinate {
    double latitude = 0;
    double longitude = 0;
};

// Reading map texts: fields between separators (empty ones kept), and numbers as the longest decimal prefix
// after leading blanks (0 when there is none or it is not finite).
std::vector<std::string_view> splitMapText(std::string_view text, char separator);
double readMapNumber(std::string_view field);
float readMapFloat(std::string_view field);
std::int64_t readMapInteger(std::string_view field);

// The fields of a "latLonBox" text: north,south,east,west[,rotation[,altitude]].
struct LatLonBoxFields {
    double north = 0, south = 0, east = 0, west = 0;
    std::optional<double> rotation;
    std::optional<double> altitude;
};
// nullopt when there are fewer than four fields; a field that is no number reads 0.
std::optional<LatLonBoxFields> parseLatLonBoxText(std::string_view text);

// A "mapId,x,y" text of a map location.
struct MapLocationFields {
    std::int32_t mapId = 0;
    float x = 0, y = 0;
};
// nullopt unless there are exactly three fields.
std::optional<MapLocationFields> parseMapLocationText(std::string_view text);

// The affine transform between normalised map points ((0, 0) top-left, (1, 1) bottom-right of the image)
// and geographic coordinates, and its inverse.
class LatLonTransform {
public:
    using Matrix = std::array<double, 9>; // 3 x 3, row-major; row vectors are multiplied from the left

    // Rotation in degrees, counter-clockwise positive.
    LatLonTransform(double north, double south, double east, double west, double rotation);

    // nullopt when the box has no inverse (north equal to south, east equal to west, a centre on a pole,
    // values that are not finite): such a map places nothing.
    std::optional<GeoCoordinate> coordFromPoint(gfx::Point point) const;
    std::optional<gfx::Point> pointFromCoord(GeoCoordinate coordinate) const;

    bool isInvertible() const { return invertible_; }
    const Matrix& matrixToWorld() const { return toWorld_; }
    const Matrix& matrixToImage() const { return toImage_; }

private:
    Matrix toWorld_{};
    Matrix toImage_{};
    bool invertible_ = false;
};
