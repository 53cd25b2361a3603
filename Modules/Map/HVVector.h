// The three- and four-component float vectors of the map engine, with their colour and texture overlays.
#pragma once

// The overlays are anonymous structs in unions, as OpenGL code reads them (a GNU extension g++ and clang
// accept); every overlay names the same floats.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"

union _HVVector3 {
    struct {
        float x, y, z;
    };
    struct {
        float r, g, b;
    };
    struct {
        float s, t, p;
    };
    float v[3];
};

union _HVVector4 {
    struct {
        float x, y, z, w;
    };
    struct {
        float r, g, b, a;
    };
    struct {
        float s, t, p, q;
    };
    float v[4];
};

#pragma GCC diagnostic pop

inline _HVVector3 HVVector3Make(float x, float y, float z) {
    _HVVector3 v;
    v.x = x;
    v.y = y;
    v.z = z;
    return v;
}

inline _HVVector4 HVVector4Make(float x, float y, float z, float w) {
    _HVVector4 v;
    v.x = x;
    v.y = y;
    v.z = z;
    v.w = w;
    return v;
}
