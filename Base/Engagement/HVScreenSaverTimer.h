// The idle timer of the screen saver: started again on every touch, it calls its owner once the idle time
// has passed without one (on the run loop's clock).
#pragma once

#include <functional>
#include <memory>

namespace fnd {
class Timer;
}

class HVScreenSaverTimer {
public:
    HVScreenSaverTimer() = default;
    ~HVScreenSaverTimer();
    HVScreenSaverTimer(const HVScreenSaverTimer&) = delete;
    HVScreenSaverTimer& operator=(const HVScreenSaverTimer&) = delete;

    // Called once when the idle time has passed.
    std::function<void()> onIdle;

    // Starts counting `seconds` of idleness again; no time (0 or less) only stops the count.
    void reset(double seconds);
    void invalidate();

private:
    std::shared_ptr<fnd::Timer> timer_;
};
