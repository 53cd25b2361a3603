// The main thread's event loop: timers, the main queue, delayed performs, and the file descriptors of other
// layers.
#pragma once

#include "Platform/Foundation/Weak.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace fnd {

class Clock;
class RunLoop;
namespace detail {
struct RunLoopImpl;
}

// A timer scheduled on a run loop. Fires on the loop's thread; repeating timers fire once for any number of
// missed intervals (after a clock jump) and then keep their phase.
class Timer {
public:
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Stops the timer for good and releases its callback; safe from any thread and from the timer's own
    // callback.
    void invalidate();
    bool isValid() const { return valid_.load(); }
    double interval() const { return interval_; }
    bool repeats() const { return repeats_; }
    const void* target() const { return target_; }
    // When the timer fires next, on its loop's clock.
    double fireTime() const;

private:
    friend struct detail::RunLoopImpl;
    Timer(std::weak_ptr<detail::RunLoopImpl> loop, double interval, bool repeats, const void* target,
          std::function<void(Timer&)> callback);

    std::weak_ptr<detail::RunLoopImpl> loop_;
    const double interval_;
    const bool repeats_;
    const void* const target_;
    std::atomic<bool> valid_{true};
    // The fields below belong to the loop and are guarded by its mutex.
    std::function<void(Timer&)> callback_;
    double fireTime_ = 0;
    std::uint64_t sequence_ = 0;
    bool scheduled_ = false;
    bool firing_ = false;
};

// File descriptor readiness, as watched and as reported.
enum FdEvent : unsigned { FdRead = 1u, FdWrite = 2u, FdError = 4u };

class RunLoop {
public:
    // A loop on `clock`; a null clock follows Clock::current(). The loop belongs to the thread that creates
    // it until another thread runs it.
    explicit RunLoop(std::shared_ptr<Clock> clock = nullptr);
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // The main thread's loop: one per process, following Clock::current(). It belongs to the process's main
    // thread, whichever thread asks for it first.
    static RunLoop& main();

    std::shared_ptr<Clock> clock() const;
    // Moves the loop onto another clock (null: follow Clock::current()); pending timers keep their remaining
    // time.
    void setClock(std::shared_ptr<Clock> clock);
    // Seconds on the loop's clock.
    double now() const;
    // True on the thread that owns (runs) this loop.
    bool isCurrentThread() const;

    // Timers. A timer added from inside a callback fires in the same pass when it is already due.
    std::shared_ptr<Timer> addTimer(double interval, bool repeats, std::function<void(Timer&)> callback);
    // Runs `fn` once after `delay` seconds; `target` names the requester for cancelPreviousPerformRequests().
    std::shared_ptr<Timer> performAfterDelay(double delay, const void* target, std::function<void()> fn);
    template <typename T>
    std::shared_ptr<Timer> performAfterDelay(double delay, const std::weak_ptr<T>& owner,
                                             std::function<void()> fn) {
        return performAfterDelay(delay, owner.lock().get(), bindWeak(owner, std::move(fn)));
    }
    // Cancels every pending performAfterDelay() of `target`.
    void cancelPreviousPerformRequests(const void* target);

    // The main queue: `fn` runs on the loop's thread, in posting order. Safe from any thread.
    void post(std::function<void()> fn);
    template <typename T> void post(const std::weak_ptr<T>& owner, std::function<void()> fn) {
        post(bindWeak(owner, std::move(fn)));
    }
    // Runs `fn` on the loop's thread and waits for it; runs it at once when called on that thread. The loop's
    // thread must be running the loop meanwhile (run, runUntil or runUntilIdle), not blocked waiting for the
    // caller. Returns false when the loop was destroyed before `fn` could run. With `giveUp` (looked at a few
    // times a second while `fn` has not started), the wait ends once it returns true and `fn` never runs: for
    // a worker whose wait the loop's thread may itself be waiting to see end.
    bool postAndWait(std::function<void()> fn, const std::function<bool()>& giveUp = nullptr);

    // File descriptors of other layers (sockets, pipes): `callback(fd, events)` runs on the loop's thread
    // when `fd` is ready for any of `events` (FdRead, FdWrite); FdError is always reported.
    using WatchId = std::uint64_t;
    WatchId addFileDescriptorWatch(int fd, unsigned events,
                                   std::function<void(int fd, unsigned events)> callback);
    void updateFileDescriptorWatch(WatchId id, unsigned events);
    void removeFileDescriptorWatch(WatchId id);
    // A hook called on every pass of the loop; it returns how many seconds the loop may sleep before calling
    // it again (0: poll continuously; a negative value: no limit).
    WatchId addPollHook(std::function<double()> hook);
    void removePollHook(WatchId id);
    // Interrupts a sleeping loop so that it looks at its sources again. Safe from any thread.
    void wakeUp();

    // Runs until stop(), sleeping while nothing is due.
    void run();
    // Makes run() return after the current callback. Safe from any thread.
    void stop();
    // Runs posted work and due timers (and ready file descriptors, without waiting) until nothing is due.
    // Returns the number of posted calls and timer firings run.
    std::size_t runUntilIdle();
    // Runs the loop, waiting for its sources, until `done()` is true or `timeoutSeconds` of real time passed.
    // Returns done().
    bool runUntil(const std::function<bool()>& done, double timeoutSeconds);
    // For tests on a VirtualClock: advances the clock by `seconds` in steps, stopping at each timer on the
    // way and running until idle there, so repeating timers fire once per interval.
    void advance(double seconds);

private:
    std::shared_ptr<detail::RunLoopImpl> impl_;
};

} // namespace fnd
