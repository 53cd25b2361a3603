// The one source of time that timers, delays, animations and thresholds read: real, or virtual in tests.
#pragma once

#include "Platform/Foundation/Date.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace fnd {

class Clock {
public:
    virtual ~Clock() = default;

    // Monotonic seconds from an arbitrary origin; never goes back.
    virtual double now() const = 0;
    // Wall-clock seconds since 1970-01-01 UTC; may jump when the date is changed.
    virtual double wallTime() const = 0;
    // The wall-clock time as a date.
    Date date() const { return Date(wallTime()); }

    // The process-wide real clock.
    static std::shared_ptr<Clock> real();
    // The clock the application reads; the real one unless a test installs another. RunLoop::main() follows
    // it.
    static std::shared_ptr<Clock> current();
    // Installs `clock` as the current one; null restores the real clock.
    static void setCurrent(std::shared_ptr<Clock> clock);
};

class RealClock final : public Clock {
public:
    double now() const override;
    double wallTime() const override;
};

// A clock that stands still until a test advances it. Thread-safe.
class VirtualClock final : public Clock {
public:
    // Starts at monotonic time 0 and at the given wall-clock time (2023-11-14 by default).
    explicit VirtualClock(double wallStart = 1'700'000'000.0);
    ~VirtualClock() override;

    double now() const override { return now_.load(); }
    double wallTime() const override { return wallOffset_.load() + now_.load(); }

    // Moves both times forward; a negative amount is ignored (monotonic time never goes back).
    void advance(double seconds);
    // Moves monotonic time to exactly `time` when that is later than now.
    void advanceTo(double time);
    // Sets the wall clock alone, as when the user changes the date; monotonic time does not move.
    void setWallTime(double secondsSince1970);

    // Observers are told after each advance (run loops and queues use it to wake up and look at their
    // timers). They are called on the advancing thread and must not call back into this clock's observer
    // list.
    using ObserverId = std::uint64_t;
    ObserverId addAdvanceObserver(std::function<void()> observer);
    void removeAdvanceObserver(ObserverId id);

private:
    void moveTo(double time);

    std::atomic<double> now_{0.0};
    std::atomic<double> wallOffset_;
    struct Observers;
    std::unique_ptr<Observers> observers_;
};

} // namespace fnd
