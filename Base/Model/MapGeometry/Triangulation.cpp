#include "Base/Model/MapGeometry/Triangulation.h"

#include "Base/Core/PolygonHelpers.h"

#include <cfloat>
#include <cstring>

static_assert(sizeof(double) == 8, "packed point lists hold 64-bit floats");

std::vector<gfx::Point> unpackPoints(std::span<const std::uint8_t> data) {
    std::vector<gfx::Point> points(data.size() / 16);
    for (std::size_t i = 0; i < points.size(); ++i) {
        std::memcpy(&points[i].x, data.data() + 16 * i, 8);
        std::memcpy(&points[i].y, data.data() + 16 * i + 8, 8);
    }
    return points;
}

fnd::Bytes packPoints(std::span<const gfx::Point> points) {
    fnd::Bytes data(points.size() * 16);
    for (std::size_t i = 0; i < points.size(); ++i) {
        std::memcpy(data.data() + 16 * i, &points[i].x, 8);
        std::memcpy(data.data() + 16 * i + 8, &points[i].y, 8);
    }
    return data;
}

gfx::Rect outlineBoundingBox(std::span<const gfx::Point> points) {
    double minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX;
    for (const gfx::Point& p : points) {
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

double outlineSignedArea(std::span<const gfx::Point> points) {
    double area = 0;
    const std::size_t n = points.size();
    for (std::size_t i = 0; i < n; ++i) {
        const gfx::Point& before = points[i == 0 ? n - 1 : i - 1];
        area += before.x * points[i].y - points[i].x * before.y;
    }
    return area;
}

namespace {

// Whether any of the points [begin, end) lies inside or on the triangle a, b, c (positive orientation).
bool anyPointInTriangle(const float* xs, const float* ys, std::size_t begin, std::size_t end, float ax,
                        float ay, float bx, float by, float cx, float cy) {
    bool inside = false;
    // No early exit: the branch-free loop over the compact arrays is faster than stopping at the first hit.
    for (std::size_t p = begin; p < end; ++p) {
        const float px = xs[p], py = ys[p];
        inside |= ((cx - bx) * (py - by) - (cy - by) * (px - bx) >= 0) &
                  ((ax - cx) * (py - cy) - (ay - cy) * (px - cx) >= 0) &
                  ((bx - ax) * (py - ay) - (by - ay) * (px - ax) >= 0);
    }
    return inside;
}

} // namespace

bool triangulatePolygon(std::span<const gfx::Point> points, std::vector<std::uint32_t>& indices) {
    const std::size_t n = points.size();
    indices.clear();
    indices.reserve(3 * n);
    if (n < 3)
        return false;

    float area = 0;
    for (std::size_t p = 0, q = n - 1; p < n; q = p++)
        area = static_cast<float>(area + (points[q].x * points[p].y - points[p].x * points[q].y));
    const bool forward = area * 0.5f > 0;

    // The working list V with the single-precision coordinates of its entries kept alongside, compacted as
    // ears are removed, so that the inner test reads contiguous memory.
    std::vector<std::uint32_t> v(n);
    std::vector<float> xs(n), ys(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t vertex = forward ? i : n - 1 - i;
        v[i] = static_cast<std::uint32_t>(vertex);
        xs[i] = static_cast<float>(points[vertex].x);
        ys[i] = static_cast<float>(points[vertex].y);
    }

    std::size_t m = n;
    std::size_t attempts = 2 * m;
    std::size_t vi = m - 1;
    while (m > 2) {
        if (attempts == 0)
            return false;
        --attempts;

        const std::size_t u = vi < m ? vi : 0;
        vi = u + 1 < m ? u + 1 : 0;
        const std::size_t w = vi + 1 < m ? vi + 1 : 0;

        const float ax = xs[u], ay = ys[u];
        const float bx = xs[vi], by = ys[vi];
        const float cx = xs[w], cy = ys[w];
        if ((bx - ax) * (cy - ay) - (by - ay) * (cx - ax) < 1e-10f)
            continue;

        // u, v, w are consecutive (cyclically): every other entry lies after w and before u.
        bool inside;
        if (w > u) {
            inside = anyPointInTriangle(xs.data(), ys.data(), w + 1, m, ax, ay, bx, by, cx, cy) ||
                     anyPointInTriangle(xs.data(), ys.data(), 0, u, ax, ay, bx, by, cx, cy);
        } else {
            inside = anyPointInTriangle(xs.data(), ys.data(), w + 1, u, ax, ay, bx, by, cx, cy);
        }
        if (inside)
            continue;

        indices.push_back(v[u]);
        indices.push_back(v[vi]);
        indices.push_back(v[w]);
        const auto at = static_cast<std::ptrdiff_t>(vi);
        v.erase(v.begin() + at);
        xs.erase(xs.begin() + at);
        ys.erase(ys.begin() + at);
        --m;
        attempts = 2 * m;
    }
    return true;
}

OutlineTriangulation triangulateOutline(fnd::Bytes& packedPoints, std::optional<fnd::Bytes>& indices) {
    const std::size_t n = packedPoints.size() / 16;
    if (n < 3) {
        indices.reset();
        return OutlineTriangulation::TooFewPoints;
    }
    if (n > kMaxOutlinePoints) {
        indices.reset();
        return OutlineTriangulation::TooManyPoints;
    }

    std::vector<gfx::Point> points = unpackPoints(packedPoints);
    if (outlineSignedArea(points) < 0) {
        std::reverse(points.begin(), points.end());
        packedPoints = packPoints(points);
    }

    std::vector<std::uint32_t> vertices;
    if (!triangulatePolygon(points, vertices)) {
        indices.reset();
        return OutlineTriangulation::Failed;
    }
    fnd::Bytes packed(vertices.size() * 2);
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        auto vertex = static_cast<std::uint16_t>(vertices[i]);
        std::memcpy(packed.data() + 2 * i, &vertex, 2);
    }
    indices = std::move(packed);
    return OutlineTriangulation::Triangulated;
}

bool outlineContainsPoint(std::span<const gfx::Point> points, const gfx::Rect& boundingBox,
                          gfx::Point point) {
    if (point.x < boundingBox.x() || point.y < boundingBox.y() ||
        point.x >= boundingBox.x() + boundingBox.width() || point.y >= boundingBox.y() + boundingBox.height())
        return false;
    return polygonContainsPoint(points, point);
}
