// Work queues on threads of their own: serial (one call at a time, in order) or concurrent.
#pragma once

#include "Platform/Foundation/Weak.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace fnd {

class Clock;
namespace detail {
struct QueueState;
}

// The processors this process may run on (its affinity, as `taskset` sets it), at least one: work split
// among helper threads takes no more than these, as further threads only wait for a turn and cost their
// switches.
std::size_t availableProcessors();

class DispatchQueue {
public:
    enum class Kind { Serial, Concurrent };

    // `width` bounds the threads of a concurrent queue (0: one per processor); a serial queue has one.
    DispatchQueue(Kind kind, std::string label, int width = 0);
    // Runs the calls already queued, drops delayed calls not yet due, and joins the queue's threads.
    ~DispatchQueue();
    DispatchQueue(const DispatchQueue&) = delete;
    DispatchQueue& operator=(const DispatchQueue&) = delete;

    static std::shared_ptr<DispatchQueue> serial(std::string label);
    static std::shared_ptr<DispatchQueue> concurrent(std::string label, int width = 0);
    // The process-wide concurrent queue.
    static DispatchQueue& global();

    const std::string& label() const;
    Kind kind() const;
    // True on one of this queue's threads.
    bool isCurrent() const;

    void async(std::function<void()> fn);
    template <typename T> void async(const std::weak_ptr<T>& owner, std::function<void()> fn) {
        async(bindWeak(owner, std::move(fn)));
    }
    // Runs `fn` on the queue and waits for it; runs it at once when called from the queue's own thread
    // (where waiting would deadlock). Returns false when the queue dropped it unrun.
    bool sync(std::function<void()> fn);
    // Calls fn(i) for every i below `count`, on the calling thread and on up to `helpers` of the queue's
    // threads beside it, and returns once every call is done. The calling thread never waits for a call
    // that no thread has started: when the queue's threads are busy (or the queue is the caller's own), it
    // makes all the calls itself. The calls must not depend on one another.
    void apply(std::size_t count, const std::function<void(std::size_t)>& fn, std::size_t helpers);
    // Queues `fn` once `delay` seconds have passed on `clock` (null: Clock::current()). With a VirtualClock
    // the call is queued by the advance that reaches its time. Dropped when the queue is gone by then.
    void after(double delay, std::function<void()> fn, std::shared_ptr<Clock> clock = nullptr);

private:
    std::shared_ptr<detail::QueueState> state_;
};

} // namespace fnd
