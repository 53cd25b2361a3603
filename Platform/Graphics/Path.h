// A vector path (lines, curves, arcs, rectangles, rounded rectangles) for filling, stroking, clipping and hit
// tests.
#pragma once

#include "Platform/Graphics/Affine.h"
#include "Platform/Graphics/Geometry.h"

#include <vector>

namespace gfx {

// Radii of the four corners of a rounded rectangle.
struct CornerRadii {
    double topLeft = 0, topRight = 0, bottomRight = 0, bottomLeft = 0;
    static constexpr CornerRadii all(double r) { return {r, r, r, r}; }
    constexpr bool isZero() const {
        return topLeft <= 0 && topRight <= 0 && bottomRight <= 0 && bottomLeft <= 0;
    }
    constexpr bool operator==(const CornerRadii&) const = default;
};

// Coordinates are y-down, as views use them: a clockwise arc runs from the start angle towards larger angles.
// Every element is kept as lines and cubic curves, so that transforms and bounds stay exact.
class Path {
public:
    enum class Op { Move, Line, Curve, Close };
    struct Element {
        Op op;
        Point points[3];
    };

    static Path rect(const Rect& r);
    static Path roundedRect(const Rect& r, double radius);
    static Path roundedRect(const Rect& r, const CornerRadii& radii);
    static Path ellipse(const Rect& r);

    void moveTo(Point p);
    void lineTo(Point p);
    void quadCurveTo(Point control, Point end);
    void curveTo(Point control1, Point control2, Point end);
    // An arc of a circle; joined to the current point by a line, or starting a subpath when there is none.
    void arc(Point center, double radius, double startAngle, double endAngle, bool clockwise);
    // The arc of the given radius tangent to the lines current point -> p1 and p1 -> p2 (arc-to tangents).
    void arcTo(Point p1, Point p2, double radius);
    void addRect(const Rect& r);
    void addRoundedRect(const Rect& r, const CornerRadii& radii);
    void addEllipse(const Rect& r);
    void addPath(const Path& other, const AffineTransform& transform = {});
    void close();

    bool isEmpty() const { return elements_.empty(); }
    bool hasCurrentPoint() const { return hasCurrent_; }
    Point currentPoint() const { return current_; }
    const std::vector<Element>& elements() const { return elements_; }

    Path transformed(const AffineTransform& t) const;
    // The tight bounds of the path's geometry (curves included, control points not).
    Rect bounds() const;
    bool contains(Point p, bool evenOdd = false) const;
    // The path flattened to line segments within the tolerance, subpath by subpath.
    std::vector<std::vector<Point>> flattened(double tolerance = 0.1) const;

private:
    std::vector<Element> elements_;
    Point current_;
    Point subpathStart_;
    bool hasCurrent_ = false;
};

} // namespace gfx
