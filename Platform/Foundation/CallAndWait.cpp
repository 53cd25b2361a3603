#include "Platform/Foundation/CallAndWait.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace fnd::detail {

namespace {
struct Waiter {
    std::mutex mutex;
    std::condition_variable condition;
    bool done = false;
    bool ran = false;
    bool started = false;
    bool dropped = false; // the caller gave up before the call started
};

// Releases the waiter when the wrapper that holds it goes away, whether or not the call ran.
struct Signal {
    std::shared_ptr<Waiter> waiter;
    bool ran = false;
    ~Signal() {
        std::lock_guard lock(waiter->mutex);
        waiter->done = true;
        waiter->ran = ran;
        waiter->condition.notify_all();
    }
};
} // namespace

bool callAndWait(const std::function<void(std::function<void()>)>& submit, std::function<void()> fn,
                 const std::function<bool()>& giveUp) {
    auto waiter = std::make_shared<Waiter>();
    auto signal = std::make_shared<Signal>();
    signal->waiter = waiter;
    submit([fn = std::move(fn), signal = std::move(signal)]() mutable {
        {
            std::lock_guard lock(signal->waiter->mutex);
            if (signal->waiter->dropped)
                return;
            signal->waiter->started = true;
        }
        fn();
        signal->ran = true;
        signal.reset();
    });
    std::unique_lock lock(waiter->mutex);
    if (!giveUp) {
        waiter->condition.wait(lock, [&] { return waiter->done; });
        return waiter->ran;
    }
    // What may make the caller give up is not signalled: it is looked at a few times a second.
    while (!waiter->done) {
        if (!waiter->started && giveUp()) {
            waiter->dropped = true;
            return false;
        }
        waiter->condition.wait_for(lock, std::chrono::milliseconds(50));
    }
    return waiter->ran;
}

} // namespace fnd::detail
