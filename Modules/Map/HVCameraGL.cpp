/*
 * Derives zoom and heading from the matrix on demand, both setters marking the cached values
 * stale.
 */
#include "Modules/Map/HVCameraGL.h"

#include <cmath>

void HVCameraGL::setMatrix(const _HVMatrix4& matrix) {
    HVObjectGL::setMatrix(matrix);
    changed();
}

void HVCameraGL::setInvMatrix(const _HVMatrix4& invMatrix) {
    HVObjectGL::setInvMatrix(invMatrix);
    changed();
}

void HVCameraGL::changed() {
    scaleDirty_ = true;
    rotationZDirty_ = true;
    updated_ = true;
}

float HVCameraGL::scale() const {
    if (scaleDirty_) {
        const _HVMatrix4& m = matrix();
        // An x axis of length 2 gives a scale of 0.5.
        scale_ = 1 / std::sqrt(m.m00 * m.m00 + m.m01 * m.m01 + m.m02 * m.m02);
        scaleDirty_ = false;
    }
    return scale_;
}

float HVCameraGL::rotationZ() const {
    if (rotationZDirty_) {
        const _HVMatrix4& m = matrix();
        float a = m.m20, b = m.m21;
        float c = std::sqrt(a * a + b * b);
        double angle = 0;
        if (c != 0) {
            angle = std::acos(b / c);
            // acos covers 0 to pi, so the sign of a picks the half turn: a = 1, b = 0 gives 4.712,
            // while a = -1, b = 0 gives 1.571.
            if (a >= 0)
                angle = 6.283185307179586 - angle;
        }
        rotationZ_ = float(angle);
        rotationZDirty_ = false;
    }
    return rotationZ_;
}
