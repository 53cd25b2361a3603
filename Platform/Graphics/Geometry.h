// Points, sizes and rectangles in points (double precision), as views and drawing use them.
#pragma once

#include <algorithm>
#include <cmath>

namespace gfx {

// Plain value types for positions, extents and rectangles, whose operations return new values and
// leave the object as it was. Rect is built from a Point and a Size, and its overlap and union
// work on the edge accessors, while Size::isEmpty decides what counts as having no area. Equality
// compares the doubles exactly, with no tolerance for rounding.
struct Point {
    double x = 0;
    double y = 0;

    constexpr Point() = default;
    constexpr Point(double x, double y) : x(x), y(y) {}

    constexpr Point operator+(Point other) const { return {x + other.x, y + other.y}; }
    constexpr Point operator-(Point other) const { return {x - other.x, y - other.y}; }
    constexpr Point operator*(double factor) const { return {x * factor, y * factor}; }
    constexpr bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;

    constexpr Size() = default;
    constexpr Size(double width, double height) : width(width), height(height) {}

    constexpr Size operator*(double factor) const { return {width * factor, height * factor}; }
    // One side of zero or less is enough: 0 x 10 and -5 x 10 are both empty.
    constexpr bool isEmpty() const { return width <= 0 || height <= 0; }
    constexpr bool operator==(const Size&) const = default;
};

struct Rect {
    Point origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(Point origin, Size size) : origin(origin), size(size) {}
    constexpr Rect(double x, double y, double width, double height) : origin(x, y), size(width, height) {}

    constexpr double x() const { return origin.x; }
    constexpr double y() const { return origin.y; }
    constexpr double width() const { return size.width; }
    constexpr double height() const { return size.height; }
    // The edges are put in order, so a negative width still gives minX <= maxX: x 10 with width -4
    // spans 6 to 10, while x() stays 10.
    constexpr double minX() const { return std::min(origin.x, origin.x + size.width); }
    constexpr double minY() const { return std::min(origin.y, origin.y + size.height); }
    constexpr double maxX() const { return std::max(origin.x, origin.x + size.width); }
    constexpr double maxY() const { return std::max(origin.y, origin.y + size.height); }
    constexpr double midX() const { return origin.x + size.width / 2; }
    constexpr double midY() const { return origin.y + size.height / 2; }
    constexpr Point center() const { return {midX(), midY()}; }
    constexpr bool isEmpty() const { return size.isEmpty(); }

    // Half-open like the platform's: the maximum edges are outside.
    constexpr bool contains(Point p) const {
        return !isEmpty() && p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
    }
    // Rectangles that only touch do not intersect: 0 to 10 and 10 to 20 share an edge but no area.
    constexpr bool intersects(const Rect& other) const { return !intersection(other).isEmpty(); }

    // The shared area, or an empty rectangle at the origin when there is none.
    constexpr Rect intersection(const Rect& other) const {
        double x1 = std::max(minX(), other.minX());
        double y1 = std::max(minY(), other.minY());
        double x2 = std::min(maxX(), other.maxX());
        double y2 = std::min(maxY(), other.maxY());
        // Equal edges count as no overlap, so a result other than the empty one has a positive
        // width and height.
        if (x2 <= x1 || y2 <= y1)
            return {};
        return {x1, y1, x2 - x1, y2 - y1};
    }
    constexpr Rect unite(const Rect& other) const {
        // An empty rectangle adds nothing, not even its origin, so a default Rect can start off a
        // running union.
        if (isEmpty())
            return other;
        if (other.isEmpty())
            return *this;
        double x1 = std::min(minX(), other.minX());
        double y1 = std::min(minY(), other.minY());
        return {x1, y1, std::max(maxX(), other.maxX()) - x1, std::max(maxY(), other.maxY()) - y1};
    }
    constexpr Rect insetBy(double dx, double dy) const {
        // Both sides move, hence twice the inset: width 10 inset by 2 leaves 6, by 6 leaves -2,
        // which isEmpty reports. Negative insets enlarge the rectangle.
        return {origin.x + dx, origin.y + dy, size.width - 2 * dx, size.height - 2 * dy};
    }
    constexpr Rect offsetBy(double dx, double dy) const {
        return {origin.x + dx, origin.y + dy, size.width, size.height};
    }
    constexpr bool operator==(const Rect&) const = default;
};

} // namespace gfx
