/*
 * Keeps one process-wide flag and one observer behind a mutex, and reports only real changes of
 * the flag.
 */
#include "Platform/Net/NetworkActivity.h"

#include <mutex>

namespace net {

namespace {
std::mutex& activityMutex() {
    static std::mutex mutex;
    return mutex;
}
bool& visibleFlag() {
    static bool visible = false;
    return visible;
}
std::function<void(bool)>& observerSlot() {
    static std::function<void(bool)> observer;
    return observer;
}
} // namespace

void setNetworkActivityIndicatorVisible(bool visible) {
    std::function<void(bool)> observer;
    {
        std::lock_guard lock(activityMutex());
        if (visibleFlag() == visible)
            return;
        visibleFlag() = visible;
        // Copied under the lock but called after its release: the mutex is not recursive, so an
        // observer calling back into these functions would otherwise deadlock.
        observer = observerSlot();
    }
    if (observer)
        observer(visible);
}

bool isNetworkActivityIndicatorVisible() {
    std::lock_guard lock(activityMutex());
    return visibleFlag();
}

// A new observer is not told the current state, only later changes.
void setNetworkActivityObserver(std::function<void(bool visible)> observer) {
    std::lock_guard lock(activityMutex());
    observerSlot() = std::move(observer);
}

} // namespace net
