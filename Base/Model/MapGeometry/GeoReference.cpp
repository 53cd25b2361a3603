#include "Base/Model/MapGeometry/GeoReference.h"

#include <cblas.h>
#include <lapack.h>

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
    if (result.ec != std::errc())
        return Number{};
    if constexpr (std::is_floating_point_v<Number>) {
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

// (x, y, 1) x m as a row vector, through the transposed matrix-vector product.
std::optional<std::array<double, 2>> transformRow(const LatLonTransform::Matrix& m, double x, double y) {
    const double in[3] = {x, y, 1};
    double out[3] = {0, 0, 0};
    cblas_dgemv(CblasRowMajor, CblasTrans, 3, 3, 1.0, m.data(), 3, in, 1, 0.0, out, 1);
    if (!std::isfinite(out[0]) || !std::isfinite(out[1]))
        return std::nullopt;
    return std::array<double, 2>{out[0], out[1]};
}

} // namespace

std::vector<std::string_view> splitMapText(std::string_view text, char separator) {
    std::vector<std::string_view> fields;
    for (std::size_t begin = 0;;) {
        std::size_t at = text.find(separator, begin);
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
    const double g = std::fabs(std::cos(centreLat * std::numbers::pi / 180));

    const Matrix scale = {east - west, 0, 0, 0, south - north, 0, 0, 0, 1};
    const Matrix rotate = {std::cos(r), g * std::sin(r), 0, -std::sin(r) / g, std::cos(r), 0, 0, 0, 1};
    Matrix frame{};
    cblas_dgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, 3, 3, 3, 1.0, scale.data(), 3, rotate.data(), 3,
                0.0, frame.data(), 3);
    frame[6] = centreLon;
    frame[7] = centreLat;
    frame[8] = 1;

    const Matrix centre = {1, 0, 0, 0, 1, 0, -0.5, -0.5, 1};
    cblas_dgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, 3, 3, 3, 1.0, centre.data(), 3, frame.data(), 3,
                0.0, toWorld_.data(), 3);
    if (!allFinite(toWorld_))
        return;

    // LU with partial pivoting, then the inverse from the factors; column-major routines on a row-major
    // matrix invert its transpose, which read row-major again is the inverse.
    toImage_ = toWorld_;
    lapack_int n = 3, lda = 3, lwork = 9, info = 0;
    lapack_int pivots[3] = {0, 0, 0};
    double work[9];
    LAPACK_dgetrf(&n, &n, toImage_.data(), &lda, pivots, &info);
    if (info != 0)
        return; // an exactly singular factor: no inverse
    LAPACK_dgetri(&n, toImage_.data(), &lda, pivots, work, &lwork, &info);
    invertible_ = info == 0 && allFinite(toImage_);
}

std::optional<GeoCoordinate> LatLonTransform::coordFromPoint(gfx::Point point) const {
    if (!invertible_)
        return std::nullopt;
    auto world = transformRow(toWorld_, point.x, point.y);
    if (!world)
        return std::nullopt;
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
