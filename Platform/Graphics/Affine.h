// An affine transform of the plane (a b c d tx ty), composed and applied as views and drawing use it.
#pragma once

#include "Platform/Graphics/Geometry.h"

#include <cmath>

namespace gfx {

// Maps (x, y) to (a x + c y + tx, b x + d y + ty), the row-vector convention of the platform.
struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    constexpr AffineTransform() = default;
    constexpr AffineTransform(double a, double b, double c, double d, double tx, double ty)
        : a(a), b(b), c(c), d(d), tx(tx), ty(ty) {}

    static constexpr AffineTransform identity() { return {}; }
    static constexpr AffineTransform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static constexpr AffineTransform scaling(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static AffineTransform rotation(double angle) {
        double s = std::sin(angle), co = std::cos(angle);
        return {co, s, -s, co, 0, 0};
    }

    constexpr bool isIdentity() const { return *this == AffineTransform(); }

    // this followed by other (the platform's concat(this, other)).
    constexpr AffineTransform concat(const AffineTransform& o) const {
        return {a * o.a + b * o.c, a * o.b + b * o.d,          c * o.a + d * o.c,
                c * o.b + d * o.d, tx * o.a + ty * o.c + o.tx, tx * o.b + ty * o.d + o.ty};
    }
    // The transform that applies t first and then this one's own steps: t then this is t.concat(*this); the
    // platform's translate/scale/rotate prepend, so that the new step acts first.
    constexpr AffineTransform translated(double x, double y) const { return translation(x, y).concat(*this); }
    constexpr AffineTransform scaled(double sx, double sy) const { return scaling(sx, sy).concat(*this); }
    AffineTransform rotated(double angle) const { return rotation(angle).concat(*this); }

    constexpr double determinant() const { return a * d - b * c; }
    constexpr bool isInvertible() const { return determinant() != 0; }
    // The inverse, or this transform unchanged when it cannot be inverted (as the platform does).
    constexpr AffineTransform inverted() const {
        double det = determinant();
        if (det == 0)
            return *this;
        return {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
    }

    constexpr Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    constexpr Size apply(Size s) const { return {a * s.width + c * s.height, b * s.width + d * s.height}; }
    // The bounding box of the transformed rectangle.
    constexpr Rect apply(const Rect& r) const {
        Point p1 = apply(Point{r.minX(), r.minY()}), p2 = apply(Point{r.maxX(), r.minY()});
        Point p3 = apply(Point{r.minX(), r.maxY()}), p4 = apply(Point{r.maxX(), r.maxY()});
        double x1 = std::min(std::min(p1.x, p2.x), std::min(p3.x, p4.x));
        double x2 = std::max(std::max(p1.x, p2.x), std::max(p3.x, p4.x));
        double y1 = std::min(std::min(p1.y, p2.y), std::min(p3.y, p4.y));
        double y2 = std::max(std::max(p1.y, p2.y), std::max(p3.y, p4.y));
        return {x1, y1, x2 - x1, y2 - y1};
    }

    constexpr bool operator==(const AffineTransform&) const = default;
};

} // namespace gfx
