/*
 * Blends two matrices entry by entry, computing the result afresh from the Clock at each matrix()
 * call.
 */
#include "Modules/Map/HVAnimationGL.h"

#include "Platform/Foundation/Clock.h"

HVAnimationGL::HVAnimationGL(const _HVMatrix4& startMatrix, const _HVMatrix4& endMatrix, double duration)
    : startMatrix_(startMatrix), endMatrix_(endMatrix), startTime_(fnd::Clock::current()->now()),
      duration_(duration) {
    for (int i = 0; i < 16; ++i)
        deltaMatrix_.m[i] = endMatrix.m[i] - startMatrix.m[i];
}

_HVMatrix4 HVAnimationGL::matrix() {
    float u = float((fnd::Clock::current()->now() - startTime_) / duration_);
    // At u of exactly 1 the blend below already gives the end matrix; past it, every read runs the
    // action again while it is set.
    if (u > 1) {
        if (onAnimationDidEnd_) {
            // The action may drop this animation's last owner: run a copy.
            std::function<void()> action = onAnimationDidEnd_;
            _HVMatrix4 end = endMatrix_;
            action();
            return end;
        }
        return endMatrix_;
    }
    _HVMatrix4 r;
    for (int i = 0; i < 16; ++i)
        r.m[i] = endMatrix_.m[i] - (1 - u) * deltaMatrix_.m[i];
    return r;
}
