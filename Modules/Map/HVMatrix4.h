// The 4 x 4 float matrix of the map engine, column-major as OpenGL loads it (m<column><row>, translation in
// m30 m31 m32), with the operations the drawables use and its inversion.
#pragma once

#include "Modules/Map/HVVector.h"

#include <cmath>
#include <cstdint>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"

union _HVMatrix4 {
    struct {
        float m00, m01, m02, m03;
        float m10, m11, m12, m13;
        float m20, m21, m22, m23;
        float m30, m31, m32, m33;
    };
    float m[16];
};

#pragma GCC diagnostic pop

inline _HVMatrix4 HVMatrix4Identity() {
    _HVMatrix4 r{};
    r.m00 = r.m11 = r.m22 = r.m33 = 1;
    return r;
}

// a * b: column j of the result is a applied to column j of b.
inline _HVMatrix4 HVMatrix4Multiply(const _HVMatrix4& a, const _HVMatrix4& b) {
    _HVMatrix4 r;
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row)
            r.m[col * 4 + row] = a.m[row] * b.m[col * 4] + a.m[4 + row] * b.m[col * 4 + 1] +
                                 a.m[8 + row] * b.m[col * 4 + 2] + a.m[12 + row] * b.m[col * 4 + 3];
    return r;
}

inline _HVMatrix4 operator*(const _HVMatrix4& a, const _HVMatrix4& b) {
    return HVMatrix4Multiply(a, b);
}

// m * T(tx, ty, tz): only the fourth column changes.
inline _HVMatrix4 HVMatrix4Translate(_HVMatrix4 m, float tx, float ty, float tz) {
    for (int row = 0; row < 4; ++row)
        m.m[12 + row] += tx * m.m[row] + ty * m.m[4 + row] + tz * m.m[8 + row];
    return m;
}

inline _HVMatrix4 HVMatrix4MakeTranslation(float tx, float ty, float tz) {
    return HVMatrix4Translate(HVMatrix4Identity(), tx, ty, tz);
}

// m * S(sx, sy, sz).
inline _HVMatrix4 HVMatrix4Scale(_HVMatrix4 m, float sx, float sy, float sz) {
    for (int row = 0; row < 4; ++row) {
        m.m[row] *= sx;
        m.m[4 + row] *= sy;
        m.m[8 + row] *= sz;
    }
    return m;
}

// The rotation about z by the angle (radians): columns (c, s, 0, 0), (-s, c, 0, 0), (0, 0, 1, 0), (0, 0, 0,
// 1).
inline _HVMatrix4 HVMatrix4MakeRotationZ(float angle) {
    _HVMatrix4 r = HVMatrix4Identity();
    float c = std::cos(angle), s = std::sin(angle);
    r.m00 = c;
    r.m01 = s;
    r.m10 = -s;
    r.m11 = c;
    return r;
}

// m * Rz(angle).
inline _HVMatrix4 HVMatrix4RotateZ(const _HVMatrix4& m, float angle) {
    return m * HVMatrix4MakeRotationZ(angle);
}

// (x, y, z, 1) through m, x, y and z divided by the resulting w.
inline _HVVector3 HVMatrix4TransformPoint(const _HVMatrix4& m, const _HVVector3& p) {
    float x = m.m00 * p.x + m.m10 * p.y + m.m20 * p.z + m.m30;
    float y = m.m01 * p.x + m.m11 * p.y + m.m21 * p.z + m.m31;
    float z = m.m02 * p.x + m.m12 * p.y + m.m22 * p.z + m.m32;
    float w = m.m03 * p.x + m.m13 * p.y + m.m23 * p.z + m.m33;
    return HVVector3Make(x / w, y / w, z / w);
}

// (x, y, z, w) through m, without division.
inline _HVVector4 HVMatrix4TransformVector4(const _HVMatrix4& m, const _HVVector4& p) {
    _HVVector4 r;
    for (int row = 0; row < 4; ++row)
        r.v[row] = m.m[row] * p.x + m.m[4 + row] * p.y + m.m[8 + row] * p.z + m.m[12 + row] * p.w;
    return r;
}

// The inverse by LU factorisation with partial pivoting, in single precision. `*success` becomes 1, or 0 for
// a singular matrix (the result is then no inverse; no caller relies on it).
_HVMatrix4 invertMatrix4x4(_HVMatrix4 matrix, std::uint8_t* success);
