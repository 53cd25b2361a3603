/*
 * Passes button taps on to the window's delegate, if it still exists, and builds windows through
 * one process-wide factory guarded by a mutex.
 */
#include "Base/Network/HVLoadingWindowInterface.h"

#include <mutex>

namespace {

std::mutex& factoryMutex() {
    static std::mutex mutex;
    return mutex;
}

HVLoadingWindowInterface::Factory& installedFactory() {
    static HVLoadingWindowInterface::Factory factory;
    return factory;
}

} // namespace

void HVLoadingWindowInterface::cancel() {
    if (auto d = delegate())
        d->loadingWindowCanceled(*this);
}

void HVLoadingWindowInterface::skip() {
    if (auto d = delegate())
        d->loadingWindowSkipped(*this);
}

void HVLoadingWindowInterface::setFactory(Factory factory) {
    std::lock_guard lock(factoryMutex());
    installedFactory() = std::move(factory);
}

std::shared_ptr<HVLoadingWindowInterface> HVLoadingWindowInterface::make() {
    Factory factory;
    {
        std::lock_guard lock(factoryMutex());
        // Copied under the lock but called after its release, so a factory that itself calls
        // setFactory() or make() does not deadlock.
        factory = installedFactory();
    }
    std::shared_ptr<HVLoadingWindowInterface> window = factory ? factory() : nullptr;
    // Also covers an installed factory that returns null.
    if (!window)
        window = std::make_shared<HVHeadlessLoadingWindow>();
    return window;
}
