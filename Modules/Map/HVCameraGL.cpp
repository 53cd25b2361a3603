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
    m_scaleDirty = true;
    m_rotationZDirty = true;
    m_updated = true;
}

float HVCameraGL::scale() const {
    if (m_scaleDirty) {
        const _HVMatrix4& m = matrix();
        m_scale = 1 / std::sqrt(m.m00 * m.m00 + m.m01 * m.m01 + m.m02 * m.m02);
        m_scaleDirty = false;
    }
    return m_scale;
}

float HVCameraGL::rotationZ() const {
    if (m_rotationZDirty) {
        const _HVMatrix4& m = matrix();
        float a = m.m20, b = m.m21;
        float c = std::sqrt(a * a + b * b);
        double angle = 0;
        if (c != 0) {
            angle = std::acos(b / c);
            if (a >= 0)
                angle = 6.283185307179586 - angle;
        }
        m_rotationZ = float(angle);
        m_rotationZDirty = false;
    }
    return m_rotationZ;
}
