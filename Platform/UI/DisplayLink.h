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
    int frameInterval() const { return frameInterval_; }
    void setFrameInterval(int interval);
    bool isPaused() const { return paused_; }
    void setPaused(bool paused);
    // Stops it for good and releases the action.
    void invalidate();
    bool isValid() const { return valid_; }

    // The time of the last call on the loop's clock, and the time between two calls.
    double timestamp() const { return timestamp_; }
    double duration() const { return RefreshInterval * frameInterval_; }
    const void* target() const { return target_; }

private:
    DisplayLink(const void* target, Action action) : target_(target), action_(std::move(action)) {}
    void schedule();
    void fire();

    const void* target_;
    Action action_;
    fnd::RunLoop* loop_ = nullptr;
    std::shared_ptr<fnd::Timer> timer_;
    int frameInterval_ = 1;
    int framesSinceCall_ = 0;
    bool paused_ = false;
    bool valid_ = true;
    double timestamp_ = 0;
};

} // namespace ui
