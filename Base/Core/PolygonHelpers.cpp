/*
 * Tests whether a point lies in a polygon by counting the edges crossed by a ray towards larger x;
 * both overloads share one template and differ only in how they read points.
 */
#include "Base/Core/PolygonHelpers.h"

#include <utility>

namespace {

template <typename PointAt> bool crossingTest(std::size_t count, double x, double y, PointAt pointAt) {
    bool inside = false;
    // With no points j wraps round, but the loop body never runs.
    for (std::size_t i = 0, j = count - 1; i < count; j = i++) {
        auto [xi, yi] = pointAt(i);
        auto [xj, yj] = pointAt(j);
        // Horizontal edges fail the first test, so the divisor is never zero.
        if ((yi > y) != (yj > y) && x < xi + (y - yi) * (xj - xi) / (yj - yi))
            inside = !inside;
    }
    return inside;
}

} // namespace

bool polygonContainsPoint(const double* points, std::size_t count, double x, double y) {
    return crossingTest(count, x, y,
                        [&](std::size_t i) { return std::pair(points[2 * i], points[2 * i + 1]); });
}

bool polygonContainsPoint(std::span<const gfx::Point> polygon, gfx::Point point) {
    return crossingTest(polygon.size(), point.x, point.y,
                        [&](std::size_t i) { return std::pair(polygon[i].x, polygon[i].y); });
}
