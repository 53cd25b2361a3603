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

    const _HVMatrix4& startMatrix() const { return startMatrix_; }
    const _HVMatrix4& endMatrix() const { return endMatrix_; }
    const _HVMatrix4& deltaMatrix() const { return deltaMatrix_; }
    double startTime() const { return startTime_; }
    void setStartTime(double time) { startTime_ = time; }
    double duration() const { return duration_; }
    void setDuration(double duration) { duration_ = duration; }
    const std::function<void()>& onAnimationDidEnd() const { return onAnimationDidEnd_; }
    void setOnAnimationDidEnd(std::function<void()> action) { onAnimationDidEnd_ = std::move(action); }

private:
    _HVMatrix4 startMatrix_;
    _HVMatrix4 endMatrix_;
    _HVMatrix4 deltaMatrix_;
    double startTime_;
    double duration_;
    std::function<void()> onAnimationDidEnd_;
};
