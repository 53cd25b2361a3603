// Objects that belong to one thread (a store context and its objects, a view) keep one of these. In debug builds
// the first thread that uses the object becomes its owner, and a use from any other thread stops the program
// with a line naming what was used; release builds check nothing.
#pragma once

#include <atomic>
#include <thread>

namespace fnd {

class ThreadChecker {
public:
#ifdef NDEBUG
    void check(const char*) const {}
    void detach() {}
#else
    void check(const char* what) const {
        std::thread::id owner;
        auto self = std::this_thread::get_id();
        if (owner_.compare_exchange_strong(owner, self, std::memory_order_relaxed) || owner == self)
            return;
        failed(what);
    }
    // The next thread that uses the object becomes its owner (an object handed to another thread on purpose).
    void detach() { owner_.store(std::thread::id(), std::memory_order_relaxed); }

private:
    [[noreturn]] static void failed(const char* what);
    mutable std::atomic<std::thread::id> owner_{};
#endif
};

} // namespace fnd
