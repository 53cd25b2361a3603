// A straight linear interpolation between two matrices over a duration on the Clock, with an end action run
// when it is read after its end.
#pragma once

#include "Modules/Map/HVMatrix4.h"

#include <functional>

class HVAnimationGL {
public:
    // Starts now, by fnd::Clock::current().
    HVAnimationGL(const _HVMatrix4& startMatrix, const _HVMatrix4& endMatrix, double duration);

    // The matrix at the current time; after the end, runs the end action (when set) and answers the end
    // matrix exactly. Progress is not clamped below.
    _HVMatrix4 matrix();

    const _HVMatrix4& startMatrix() const { return m_startMatrix; }
    const _HVMatrix4& endMatrix() const { return m_endMatrix; }
    const _HVMatrix4& deltaMatrix() const { return m_deltaMatrix; }
    double startTime() const { return m_startTime; }
    void setStartTime(double time) { m_startTime = time; }
    double duration() const { return m_duration; }
    void setDuration(double duration) { m_duration = duration; }
    const std::function<void()>& onAnimationDidEnd() const { return m_onAnimationDidEnd; }
    void setOnAnimationDidEnd(std::function<void()> action) { m_onAnimationDidEnd = std::move(action); }

private:
    _HVMatrix4 m_startMatrix;
    _HVMatrix4 m_endMatrix;
    _HVMatrix4 m_deltaMatrix;
    double m_startTime;
    double m_duration;
    std::function<void()> m_onAnimationDidEnd;
};
