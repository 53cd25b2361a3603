#include "Base/Engagement/HVScreenSaverTimer.h"

#include "Platform/Foundation/RunLoop.h"

HVScreenSaverTimer::~HVScreenSaverTimer() {
    invalidate();
}

void HVScreenSaverTimer::invalidate() {
    if (auto timer = std::move(timer_))
        timer->invalidate();
}

void HVScreenSaverTimer::reset(double seconds) {
    invalidate();
    if (seconds <= 0)
        return;
    // The callback is read when the timer fires: the owner may change it meanwhile.
    timer_ = fnd::RunLoop::main().addTimer(seconds, false, [this](fnd::Timer&) {
        if (onIdle)
            onIdle();
    });
}
