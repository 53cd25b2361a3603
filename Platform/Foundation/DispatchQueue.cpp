/*
 * Runs calls on queues with threads of their own, and builds delayed calls, blocking calls and a
 * parallel loop on the same async() path. QueueState holds the waiting calls and the threads; each
 * worker shares ownership of it, so it can outlive its DispatchQueue. Threads start on demand up
 * to the width, and shutdown refuses new calls but lets queued ones run. One DelayScheduler keeps
 * delayed calls in order of due time and queues them when their clock gets there, driven by a
 * waiting thread for real clocks and by an advance observer for virtual ones.
 */
#include "Platform/Foundation/DispatchQueue.h"

#include "Platform/Foundation/CallAndWait.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/PendingWork.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <sched.h>
#include <thread>
#include <vector>

namespace fnd {

namespace detail {

namespace {
// Set while a worker thread runs and null on threads outside the queues. isCurrent() only compares
// the pointer.
thread_local const QueueState* currentQueue = nullptr;
} // namespace

struct QueueState : std::enable_shared_from_this<QueueState> {
    // pending takes its name from label, because the parameter has been moved from by then; label
    // must stay declared before it.
    QueueState(std::string name, DispatchQueue::Kind queueKind, std::size_t threadCount)
        : label(std::move(name)), kind(queueKind), width(threadCount), pending("queue '" + label + "'") {}

    const std::string label;
    const DispatchQueue::Kind kind;
    const std::size_t width;
    // Calls queued or running, for settle().
    PendingWork pending;
    std::mutex mutex;
    std::condition_variable condition;
    std::deque<std::function<void()>> ready;
    std::vector<std::thread> threads;
    // Workers waiting for a call; read and changed under the mutex.
    std::size_t idle = 0;
    bool shuttingDown = false;

    void async(std::function<void()> fn) {
        std::unique_lock lock(mutex);
        if (shuttingDown) {
            lock.unlock(); // its captures may call back into the queue
            return;
        }
        ready.push_back(std::move(fn));
        // Counted before the mutex is released, so no worker can reach pending.end() for this call
        // first.
        pending.begin();
        if (idle == 0 && threads.size() < width)
            threads.emplace_back([self = shared_from_this()] { self->work(); });
        else
            condition.notify_one();
    }

    void work() {
        currentQueue = this;
        std::unique_lock lock(mutex);
        for (;;) {
            ++idle;
            // The condition is tested before sleeping, so a call queued before this thread got
            // here is not missed.
            condition.wait(lock, [&] { return !ready.empty() || shuttingDown; });
            --idle;
            if (ready.empty())
                break; // shutting down with nothing left
            auto fn = std::move(ready.front());
            ready.pop_front();
            // The call runs without the mutex, so it can queue more calls while other workers
            // carry on.
            lock.unlock();
            fn();
            fn = nullptr; // captures go on this thread, before the next call
            // Comes after the captures are gone, so work done by their destructors still counts as
            // part of the call.
            pending.end();
            lock.lock();
        }
        currentQueue = nullptr;
    }

    void shutdown() {
        std::vector<std::thread> joining;
        {
            std::lock_guard lock(mutex);
            shuttingDown = true;
            // Taken out under the mutex but joined without it, since the workers need it to run
            // the remaining calls and leave.
            joining.swap(threads);
        }
        condition.notify_all();
        for (auto& thread : joining) {
            if (thread.get_id() == std::this_thread::get_id())
                thread.detach(); // the queue's last owner let go inside one of its own calls
            else
                thread.join();
        }
    }
};

namespace {

// Turns delayed calls into queued calls when their time comes: a thread of its own for real clocks, the
// advance of a virtual clock for virtual ones.
class DelayScheduler {
public:
    static DelayScheduler& shared() {
        static DelayScheduler* scheduler = new DelayScheduler(); // never destroyed: its thread may still wait
        return *scheduler;
    }

    void add(std::shared_ptr<Clock> clock, double delay, std::weak_ptr<QueueState> queue,
             std::function<void()> fn) {
        auto virtualClock = std::dynamic_pointer_cast<VirtualClock>(clock);
        // Must come before mutex_ is taken. An advance holds the clock's lock and then takes
        // mutex_ in release(), so the opposite order here could deadlock.
        if (virtualClock)
            observe(virtualClock);
        {
            std::lock_guard lock(mutex_);
            // A negative delay counts as none. At clock time 100 a delay of 2.5 is due at 102.5;
            // the sequence number keeps calls with equal due times in the order they were added.
            double due = clock->now() + std::max(delay, 0.0);
            pending_.emplace(std::make_pair(due, nextSequence_++),
                             Entry{clock, std::move(queue), std::move(fn)});
            // One thread, started by the first call on a real clock, serves all later ones.
            if (!virtualClock && !thread_.joinable())
                thread_ = std::thread([this] { waitForRealTime(); });
        }
        condition_.notify_all();
        if (virtualClock)
            release(virtualClock.get()); // the clock may have moved while the call was being added
    }

private:
    // The clock is owned, so it lives as long as a call waits on it. The queue is held weakly, so
    // a waiting call does not keep it alive and is dropped if it has gone.
    struct Entry {
        std::shared_ptr<Clock> clock;
        std::weak_ptr<QueueState> queue;
        std::function<void()> fn;
    };

    // Hands every due call on `clock` to its queue.
    void release(const Clock* clock) {
        // Due calls are moved out under mutex_ and queued after it is released, because async()
        // takes the queue's mutex and may destroy a refused call, whose captures could come back
        // to add().
        std::vector<Entry> due;
        {
            std::lock_guard lock(mutex_);
            for (auto it = pending_.begin(); it != pending_.end();) {
                if (it->second.clock.get() == clock && it->first.first <= clock->now()) {
                    due.push_back(std::move(it->second));
                    it = pending_.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (auto& entry : due)
            if (auto queue = entry.queue.lock())
                queue->async(std::move(entry.fn));
    }

    void observe(const std::shared_ptr<VirtualClock>& clock) {
        std::lock_guard lock(observedMutex_);
        std::erase_if(observed_, [](const std::weak_ptr<VirtualClock>& c) { return c.expired(); });
        // One observer per clock is enough, since release() hands over every due call on it.
        for (auto& known : observed_)
            if (known.lock() == clock)
                return;
        // Remembered weakly, and the observer captures a raw pointer: a shared one, stored in the
        // clock's own list, would keep the clock alive for good.
        observed_.push_back(clock);
        // Called under the clock's lock; never call the clock while holding mutex_.
        clock->addAdvanceObserver([this, raw = clock.get()] { release(raw); });
    }

    void waitForRealTime() {
        std::unique_lock lock(mutex_);
        for (;;) {
            // Ends up as -1 when no call waits on a real clock, 0 when one is due, else the
            // seconds to the nearest: 3, 0.5 and 7 remaining give 0.5.
            double wait = -1;
            for (auto& [key, entry] : pending_) {
                if (dynamic_cast<VirtualClock*>(entry.clock.get()))
                    continue;
                double remaining = key.first - entry.clock->now();
                if (wait < 0 || remaining < wait)
                    wait = std::max(remaining, 0.0);
            }
            if (wait == 0) {
                std::vector<const Clock*> clocks;
                for (auto& [key, entry] : pending_)
                    if (!dynamic_cast<VirtualClock*>(entry.clock.get()) && key.first <= entry.clock->now())
                        clocks.push_back(entry.clock.get());
                // release() locks mutex_ itself. It follows the raw pointer only after matching an
                // entry that owns the same clock, so a clock that has gone meanwhile is not
                // touched.
                lock.unlock();
                for (auto* clock : clocks)
                    release(clock);
                lock.lock();
            } else if (wait < 0) {
                condition_.wait(lock);
            } else {
                // add() notifies, so a new call with an earlier due time cuts this wait short; any
                // wakeup just works out the wait again.
                condition_.wait_for(lock, std::chrono::duration<double>(wait));
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable condition_;
    std::multimap<std::pair<double, std::uint64_t>, Entry> pending_;
    std::uint64_t nextSequence_ = 0;
    std::thread thread_;
    std::mutex observedMutex_;
    std::vector<std::weak_ptr<VirtualClock>> observed_;
};

} // namespace
} // namespace detail

std::size_t availableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // Counts the processors this thread is allowed to run on, which can be fewer than the machine
    // has.
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<std::size_t>(CPU_COUNT(&set));
    // hardware_concurrency() may return 0 when the number is not known.
    return std::max(1u, std::thread::hardware_concurrency());
}

namespace {
std::size_t threadsFor(DispatchQueue::Kind kind, int width) {
    if (kind == DispatchQueue::Kind::Serial)
        return 1;
    // A concurrent queue with no positive width follows the hardware, with at least two threads.
    if (width <= 0)
        return std::max(2u, std::thread::hardware_concurrency());
    return static_cast<std::size_t>(width);
}
} // namespace

DispatchQueue::DispatchQueue(Kind kind, std::string label, int width)
    : state_(std::make_shared<detail::QueueState>(std::move(label), kind, threadsFor(kind, width))) {}

DispatchQueue::~DispatchQueue() {
    // Waits until the queued calls have run, except for a worker that is itself destroying the
    // queue, which is detached.
    state_->shutdown();
}

std::shared_ptr<DispatchQueue> DispatchQueue::serial(std::string label) {
    return std::make_shared<DispatchQueue>(Kind::Serial, std::move(label));
}

std::shared_ptr<DispatchQueue> DispatchQueue::concurrent(std::string label, int width) {
    return std::make_shared<DispatchQueue>(Kind::Concurrent, std::move(label), width);
}

void DispatchQueue::apply(std::size_t count, const std::function<void(std::size_t)>& fn,
                          std::size_t helpers) {
    struct Calls {
        std::atomic<std::size_t> next{0};
        std::size_t done = 0;
        std::mutex mutex;
        std::condition_variable finished;
    };
    // Shared because a queued helper may start after apply() has returned and still needs the
    // counter to see that nothing is left.
    auto calls = std::make_shared<Calls>();
    // A call's index is taken before fn is looked at: once every index is taken, a helper starting late
    // leaves without touching fn, which may then be gone.
    auto work = [count](Calls& c, const std::function<void(std::size_t)>* call) {
        std::size_t made = 0;
        for (std::size_t i; (i = c.next.fetch_add(1, std::memory_order_relaxed)) < count; ++made)
            (*call)(i);
        if (made == 0)
            return;
        std::lock_guard lock(c.mutex);
        // Each thread reports its calls in one sum. The counter only hands out indexes; this mutex
        // is what makes the helpers' writes visible to the caller.
        c.done += made;
        if (c.done == count)
            c.finished.notify_all();
    };
    // The calling thread works too, so count - 1 helpers are enough: count 3, width 8 and helpers
    // 10 queue two. The test for zero keeps count - 1 from wrapping around.
    helpers = std::min({helpers, state_->width, count > 0 ? count - 1 : 0});
    for (std::size_t h = 0; h < helpers; ++h)
        state_->async([calls, call = &fn, work] { work(*calls, call); });
    // Working here means the loop completes even if no helper gets a thread, as when apply() is
    // called on a serial queue's own thread.
    work(*calls, &fn);
    std::unique_lock lock(calls->mutex);
    // Helpers may still be inside calls they took, and they hold fn by address, so returning
    // earlier would leave them a dangling pointer. A count of 0 passes at once.
    calls->finished.wait(lock, [&] { return calls->done == count; });
}

DispatchQueue& DispatchQueue::global() {
    static DispatchQueue* queue =
        new DispatchQueue(Kind::Concurrent, "global"); // lives as long as the process
    return *queue;
}

const std::string& DispatchQueue::label() const {
    return state_->label;
}

DispatchQueue::Kind DispatchQueue::kind() const {
    return state_->kind;
}

bool DispatchQueue::isCurrent() const {
    return detail::currentQueue == state_.get();
}

void DispatchQueue::async(std::function<void()> fn) {
    state_->async(std::move(fn));
}

bool DispatchQueue::sync(std::function<void()> fn) {
    // On a serial queue, waiting for a call queued behind the running one would never end, so fn
    // runs right here.
    if (isCurrent()) {
        fn();
        return true;
    }
    return detail::callAndWait([this](std::function<void()> wrapper) { state_->async(std::move(wrapper)); },
                               std::move(fn));
}

void DispatchQueue::after(double delay, std::function<void()> fn, std::shared_ptr<Clock> clock) {
    // The clock is chosen now; a later setCurrent() does not move calls that already wait.
    if (!clock)
        clock = Clock::current();
    detail::DelayScheduler::shared().add(std::move(clock), delay, state_, std::move(fn));
}

} // namespace fnd
