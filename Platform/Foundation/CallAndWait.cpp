#include "Platform/Foundation/CallAndWait.h"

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

bool callAndWait(const std::function<void(std::function<void()>)>& submit, std::function<void()> fn) {
    auto waiter = std::make_shared<Waiter>();
    auto signal = std::make_shared<Signal>();
    signal->waiter = waiter;
    submit([fn = std::move(fn), signal = std::move(signal)]() mutable {
        fn();
        signal->ran = true;
        signal.reset();
    });
    std::unique_lock lock(waiter->mutex);
    waiter->condition.wait(lock, [&] { return waiter->done; });
    return waiter->ran;
}

} // namespace fnd::detail
