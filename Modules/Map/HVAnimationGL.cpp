#include "Modules/Map/HVAnimationGL.h"

#include "Platform/Foundation/Clock.h"

HVAnimationGL::HVAnimationGL(const _HVMatrix4& startMatrix, const _HVMatrix4& endMatrix, double duration)
    : m_startMatrix(startMatrix), m_endMatrix(endMatrix), m_startTime(fnd::Clock::current()->now()),
      m_duration(duration) {
    for (int i = 0; i < 16; ++i)
        m_deltaMatrix.m[i] = endMatrix.m[i] - startMatrix.m[i];
}

_HVMatrix4 HVAnimationGL::matrix() {
    float u = float((fnd::Clock::current()->now() - m_startTime) / m_duration);
    if (u > 1) {
        if (m_onAnimationDidEnd) {
            // The action may drop this animation's last owner: run a copy.
            std::function<void()> action = m_onAnimationDidEnd;
            _HVMatrix4 end = m_endMatrix;
            action();
            return end;
        }
        return m_endMatrix;
    }
    _HVMatrix4 r;
    for (int i = 0; i < 16; ++i)
        r.m[i] = m_endMatrix.m[i] - (1 - u) * m_deltaMatrix.m[i];
    return r;
}
