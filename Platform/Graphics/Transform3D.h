// A 4x4 transform of space for layers: translations, rotations about any axis, scaling and perspective
// (the m34 entry), composed and applied in the row-vector convention of the platform.
#pragma once

#include "Platform/Graphics/Affine.h"
#include "Platform/Graphics/Geometry.h"

#include <array>
#include <cmath>
#include <optional>

namespace gfx {

// Maps the row (x, y, z, 1) to (x, y, z, 1) x M. Entries are named mRC, row R and column C from 1.
struct Transform3D {
    double m11 = 1, m12 = 0, m13 = 0, m14 = 0;
    double m21 = 0, m22 = 1, m23 = 0, m24 = 0;
    double m31 = 0, m32 = 0, m33 = 1, m34 = 0;
    double m41 = 0, m42 = 0, m43 = 0, m44 = 1;

    static constexpr Transform3D identity() { return {}; }
    static constexpr Transform3D translation(double x, double y, double z) {
        Transform3D t;
        t.m41 = x;
        t.m42 = y;
        t.m43 = z;
        return t;
    }
    static constexpr Transform3D scaling(double sx, double sy, double sz) {
        Transform3D t;
        t.m11 = sx;
        t.m22 = sy;
        t.m33 = sz;
        return t;
    }
    // A rotation by the angle (radians) about the axis (x, y, z), which need not be of unit length: seen
    // from the axis' tip, counter-clockwise in a right-handed space. A null axis gives the identity.
    static Transform3D rotation(double angle, double x, double y, double z) {
        double length = std::sqrt(x * x + y * y + z * z);
        if (length == 0)
            return {};
        x /= length;
        y /= length;
        z /= length;
        double s = std::sin(angle), c = std::cos(angle), t = 1 - c;
        Transform3D r;
        r.m11 = t * x * x + c;
        r.m12 = t * x * y + z * s;
        r.m13 = t * x * z - y * s;
        r.m21 = t * x * y - z * s;
        r.m22 = t * y * y + c;
        r.m23 = t * y * z + x * s;
        r.m31 = t * x * z + y * s;
        r.m32 = t * y * z - x * s;
        r.m33 = t * z * z + c;
        return r;
    }
    static constexpr Transform3D fromAffine(const AffineTransform& a) {
        Transform3D t;
        t.m11 = a.a;
        t.m12 = a.b;
        t.m21 = a.c;
        t.m22 = a.d;
        t.m41 = a.tx;
        t.m42 = a.ty;
        return t;
    }

    constexpr std::array<double, 16> entries() const {
        return {m11, m12, m13, m14, m21, m22, m23, m24, m31, m32, m33, m34, m41, m42, m43, m44};
    }
    static constexpr Transform3D fromEntries(const std::array<double, 16>& e) {
        return {e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8], e[9], e[10], e[11], e[12], e[13], e[14], e[15]};
    }

    constexpr bool isIdentity() const { return *this == Transform3D(); }
    // Whether it keeps the plane z = 0 flat and free of perspective, so an affine transform says all of it.
    constexpr bool isAffine() const {
        return m13 == 0 && m14 == 0 && m23 == 0 && m24 == 0 && m31 == 0 && m32 == 0 && m33 == 1 && m34 == 0 &&
               m43 == 0 && m44 == 1;
    }
    constexpr AffineTransform affine() const { return {m11, m12, m21, m22, m41, m42}; }

    // This followed by other.
    constexpr Transform3D concat(const Transform3D& o) const {
        auto a = entries(), b = o.entries();
        std::array<double, 16> r{};
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                for (int k = 0; k < 4; ++k)
                    r[i * 4 + j] += a[i * 4 + k] * b[k * 4 + j];
        return fromEntries(r);
    }
    // The platform's builders: the new step acts first.
    constexpr Transform3D translated(double x, double y, double z) const { return translation(x, y, z).concat(*this); }
    Transform3D rotated(double angle, double x, double y, double z) const {
        return rotation(angle, x, y, z).concat(*this);
    }
    constexpr Transform3D scaled(double sx, double sy, double sz) const { return scaling(sx, sy, sz).concat(*this); }

    // The point of the plane z = 0 after the transform and the perspective division; none when it lands
    // at or behind the eye (w not above 0).
    std::optional<Point> project(Point p) const {
        double w = p.x * m14 + p.y * m24 + m44;
        if (!(w > 1e-9))
            return std::nullopt;
        return Point{(p.x * m11 + p.y * m21 + m41) / w, (p.x * m12 + p.y * m22 + m42) / w};
    }

    constexpr bool operator==(const Transform3D&) const = default;
};

// The plane-to-plane map (x, y) -> (X / W, Y / W) of a transform restricted to z = 0, as a 3x3 matrix in
// column-vector form: [X, Y, W] = h x [x, y, 1].
struct Homography {
    std::array<double, 9> h{1, 0, 0, 0, 1, 0, 0, 0, 1};

    static Homography of(const Transform3D& t) {
        return {{t.m11, t.m21, t.m41, t.m12, t.m22, t.m42, t.m14, t.m24, t.m44}};
    }
    static Homography of(const AffineTransform& a) { return {{a.a, a.c, a.tx, a.b, a.d, a.ty, 0, 0, 1}}; }

    // This applied after other.
    Homography after(const Homography& other) const {
        Homography r;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                double sum = 0;
                for (int k = 0; k < 3; ++k)
                    sum += h[i * 3 + k] * other.h[k * 3 + j];
                r.h[i * 3 + j] = sum;
            }
        return r;
    }
    std::optional<Homography> inverted() const {
        const auto& m = h;
        double a = m[4] * m[8] - m[5] * m[7], b = m[5] * m[6] - m[3] * m[8], c = m[3] * m[7] - m[4] * m[6];
        double det = m[0] * a + m[1] * b + m[2] * c;
        if (std::abs(det) < 1e-12)
            return std::nullopt;
        Homography r{{a, m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4], b, m[0] * m[8] - m[2] * m[6],
                      m[2] * m[3] - m[0] * m[5], c, m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3]}};
        for (double& v : r.h)
            v /= det;
        return r;
    }
    // None when the point lands at or behind the eye.
    std::optional<Point> apply(Point p) const {
        double w = h[6] * p.x + h[7] * p.y + h[8];
        if (!(w > 1e-9))
            return std::nullopt;
        return Point{(h[0] * p.x + h[1] * p.y + h[2]) / w, (h[3] * p.x + h[4] * p.y + h[5]) / w};
    }
};

} // namespace gfx
