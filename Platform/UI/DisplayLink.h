// A timer at the screen's refresh (1/60 s on the Clock) that calls its action every frameInterval-th frame
// until it is invalidated; it can be paused. The driver's wait and advance tick it on the virtual clock.
#pragma once

#include <functional>
#include <memory>

namespace fnd {
class RunLoop;
class Timer;
} // namespace fnd

namespace ui {

class DisplayLink : public std::enable_shared_from_this<DisplayLink> {
public:
    static constexpr double RefreshInterval = 1.0 / 60;
    using Action = std::function<void(DisplayLink&)>;

    // `target` names who asked (for tests and logs); the action runs on the loop's thread.
    static std::shared_ptr<DisplayLink> make(const void* target, Action action);
    ~DisplayLink();
    DisplayLink(const DisplayLink&) = delete;
    DisplayLink& operator=(const DisplayLink&) = delete;

    // Starts ticking on the loop (the main one by default); a link runs on one loop only.
    void addToRunLoop(fnd::RunLoop& loop);
    void addToMainRunLoop();

    // Frames per call; values below 1 are ignored.
    int frameInterval() const { return m_frameInterval; }
    void setFrameInterval(int interval);
    bool isPaused() const { return m_paused; }
    void setPaused(bool paused);
    // Stops it for good and releases the action.
    void invalidate();
    bool isValid() const { return m_valid; }

    // The time of the last call on the loop's clock, and the time between two calls.
    double timestamp() const { return m_timestamp; }
    double duration() const { return RefreshInterval * m_frameInterval; }
    const void* target() const { return m_target; }

private:
    DisplayLink(const void* target, Action action) : m_target(target), m_action(std::move(action)) {}
    void schedule();
    void fire();

    const void* m_target;
    Action m_action;
    fnd::RunLoop* m_loop = nullptr;
    std::shared_ptr<fnd::Timer> m_timer;
    int m_frameInterval = 1;
    int m_framesSinceCall = 0;
    bool m_paused = false;
    bool m_valid = true;
    double m_timestamp = 0;
};

} // namespace ui
