/*
 * Reads the comma-separated texts that place a map image on the globe, and converts between image
 * points and coordinates. Number fields are read leniently, with zero for what cannot be read,
 * while the parsers check the number of fields. LatLonTransform builds its matrix from the box
 * once and inverts it, and both conversions then need just one row-by-matrix product. Points are
 * fractions of the image, with (0, 0) at the north-west corner when there is no rotation.
 */
#include "Base/Model/MapGeometry/GeoReference.h"

#include <charconv>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

// The longest decimal prefix after leading blanks and an optional '+'; 0 when there is none or it is not
// finite.
template <typename Number> Number readNumber(std::string_view field) {
    std::size_t at = 0;
    while (at < field.size() &&
           (field[at] == ' ' || field[at] == '\t' || field[at] == '\n' || field[at] == '\r'))
        ++at;
    // from_chars takes no plus sign, so it is stepped over here. Before a minus it stays, which
    // makes "+-5" fail and read as 0 rather than -5.
    if (at < field.size() && field[at] == '+' && (at + 1 == field.size() || field[at + 1] != '-'))
        ++at;
    Number value{};
    const char* begin = field.data() + at;
    const char* end = field.data() + field.size();
    std::from_chars_result result;
    if constexpr (std::is_floating_point_v<Number>)
        result = std::from_chars(begin, end, value, std::chars_format::general);
    else
        result = std::from_chars(begin, end, value);
    // Text after the number is ignored, so "12abc" reads as 12; a number out of range fails and
    // gives 0.
    if (result.ec != std::errc())
        return Number{};
    if constexpr (std::is_floating_point_v<Number>) {
        // from_chars also accepts "inf" and "nan", which must not reach the geometry.
        if (!std::isfinite(value))
            return Number{};
    }
    return value;
}

bool allFinite(const LatLonTransform::Matrix& m) {
    for (double v : m) {
        if (!std::isfinite(v))
            return false;
    }
    return true;
}

// (x, y, 1) x m as a row vector.
std::optional<std::array<double, 2>> transformRow(const LatLonTransform::Matrix& m, double x, double y) {
    const double in[3] = {x, y, 1};
    double out[2] = {0, 0};
    // The third input is 1, so elements 6 and 7 of the matrix are added as the translation.
    for (int column = 0; column < 2; ++column)
        for (int k = 0; k < 3; ++k)
            out[column] += in[k] * m[k * 3 + column];
    if (!std::isfinite(out[0]) || !std::isfinite(out[1]))
        return std::nullopt;
    return std::array<double, 2>{out[0], out[1]};
}

// a x b, row-major 3x3.
LatLonTransform::Matrix multiply(const LatLonTransform::Matrix& a, const LatLonTransform::Matrix& b) {
    // With row vectors, the product applies a first and b second.
    LatLonTransform::Matrix product{};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            for (int k = 0; k < 3; ++k)
                product[row * 3 + column] += a[row * 3 + k] * b[k * 3 + column];
    return product;
}

// The inverse by Gauss-Jordan elimination with partial pivoting; nothing when a pivot is exactly zero.
std::optional<LatLonTransform::Matrix> inverse(LatLonTransform::Matrix m) {
    LatLonTransform::Matrix result = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int column = 0; column < 3; ++column) {
        int pivot = column;
        // Dividing by the largest entry left in the column keeps rounding errors small.
        for (int row = column + 1; row < 3; ++row)
            if (std::fabs(m[row * 3 + column]) > std::fabs(m[pivot * 3 + column]))
                pivot = row;
        if (m[pivot * 3 + column] == 0)
            return std::nullopt;
        if (pivot != column)
            for (int k = 0; k < 3; ++k) {
                std::swap(m[pivot * 3 + k], m[column * 3 + k]);
                std::swap(result[pivot * 3 + k], result[column * 3 + k]);
            }
        const double scale = 1 / m[column * 3 + column];
        for (int k = 0; k < 3; ++k) {
            m[column * 3 + k] *= scale;
            result[column * 3 + k] *= scale;
        }
        for (int row = 0; row < 3; ++row) {
            if (row == column)
                continue;
            // Must be read before the loop, which clears this very element when k reaches the
            // column.
            const double factor = m[row * 3 + column];
            for (int k = 0; k < 3; ++k) {
                m[row * 3 + k] -= factor * m[column * 3 + k];
                // Each step on m is repeated on result, which started as the identity; once m has
                // become the identity, result is the inverse.
                result[row * 3 + k] -= factor * result[column * 3 + k];
            }
        }
    }
    return result;
}

} // namespace

std::vector<std::string_view> splitMapText(std::string_view text, char separator) {
    std::vector<std::string_view> fields;
    for (std::size_t begin = 0;;) {
        std::size_t at = text.find(separator, begin);
        // Empty fields are kept, so "a,,b" gives three and an empty text gives one. The fields are
        // views into the text, which must outlive them.
        fields.push_back(
            text.substr(begin, at == std::string_view::npos ? std::string_view::npos : at - begin));
        if (at == std::string_view::npos)
            return fields;
        begin = at + 1;
    }
}

double readMapNumber(std::string_view field) {
    return readNumber<double>(field);
}

float readMapFloat(std::string_view field) {
    return readNumber<float>(field);
}

std::int64_t readMapInteger(std::string_view field) {
    return readNumber<std::int64_t>(field);
}

std::optional<LatLonBoxFields> parseLatLonBoxText(std::string_view text) {
    std::vector<std::string_view> fields = splitMapText(text, ',');
    if (fields.size() < 4)
        return std::nullopt;
    LatLonBoxFields box;
    box.north = readMapNumber(fields[0]);
    box.south = readMapNumber(fields[1]);
    box.east = readMapNumber(fields[2]);
    box.west = readMapNumber(fields[3]);
    // Rotation and altitude are optional and keep their defaults when absent; fields after the
    // sixth are ignored.
    if (fields.size() >= 5)
        box.rotation = readMapNumber(fields[4]);
    if (fields.size() >= 6)
        box.altitude = readMapNumber(fields[5]);
    return box;
}

std::optional<MapLocationFields> parseMapLocationText(std::string_view text) {
    std::vector<std::string_view> fields = splitMapText(text, ',');
    if (fields.size() != 3)
        return std::nullopt;
    return MapLocationFields{static_cast<std::int32_t>(readMapInteger(fields[0])), readMapFloat(fields[1]),
                             readMapFloat(fields[2])};
}

LatLonTransform::LatLonTransform(double north, double south, double east, double west, double rotation) {
    const double r = rotation * std::numbers::pi / 180;
    const double centreLon = west + (east - west) / 2;
    const double centreLat = north + (south - north) / 2;
    // A degree of longitude shrinks with the cosine of the latitude: at 60 degrees it covers about
    // half the ground it does at the equator.
    const double g = std::fabs(std::cos(centreLat * std::numbers::pi / 180));

    // The height factor is south minus north, negative for a north-up box, because image y grows
    // downwards while latitude grows upwards.
    const Matrix scale = {east - west, 0, 0, 0, south - north, 0, 0, 0, 1};
    // The factor g makes the turn a true rotation on the ground; rotating plain degrees would skew
    // the image away from the equator.
    const Matrix rotate = {std::cos(r), g * std::sin(r), 0, -std::sin(r) / g, std::cos(r), 0, 0, 0, 1};
    Matrix frame = multiply(scale, rotate);
    frame[6] = centreLon;
    frame[7] = centreLat;
    frame[8] = 1;

    // Moves the image's middle to the origin first, so the box turns about its centre. For north
    // 50, south 40, east 20, west 10 without rotation, (0.25, 0.5) becomes (-0.25, 0), then (-2.5,
    // 0), and lands on longitude 12.5, latitude 45.
    const Matrix centre = {1, 0, 0, 0, 1, 0, -0.5, -0.5, 1};
    toWorld_ = multiply(centre, frame);
    if (!allFinite(toWorld_))
        return;
    // A box without width or height leaves a row of zeros, which has no inverse.
    auto inverted = inverse(toWorld_);
    if (!inverted)
        return;
    toImage_ = *inverted;
    invertible_ = allFinite(toImage_);
}

std::optional<GeoCoordinate> LatLonTransform::coordFromPoint(gfx::Point point) const {
    // The forward matrix alone would do here, but a box that cannot be inverted answers in neither
    // direction.
    if (!invertible_)
        return std::nullopt;
    auto world = transformRow(toWorld_, point.x, point.y);
    if (!world)
        return std::nullopt;
    // The row holds longitude first, as x, while GeoCoordinate is filled with latitude first.
    return GeoCoordinate{(*world)[1], (*world)[0]};
}

std::optional<gfx::Point> LatLonTransform::pointFromCoord(GeoCoordinate coordinate) const {
    if (!invertible_)
        return std::nullopt;
    auto image = transformRow(toImage_, coordinate.longitude, coordinate.latitude);
    if (!image)
        return std::nullopt;
    return gfx::Point{(*image)[0], (*image)[1]};
}
