#include "Platform/Foundation/RunLoop.h"

#include "Platform/Foundation/CallAndWait.h"
#include "Platform/Foundation/Clock.h"

#include <chrono>
#include <climits>
#include <cmath>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace fnd {

namespace {
// Repeating timers fire at most this often, so that a zero interval cannot spin the loop.
constexpr double kMinimumRepeatInterval = 0.0001;
} // namespace

namespace detail {

struct RunLoopImpl : std::enable_shared_from_this<RunLoopImpl> {
    using WatchId = RunLoop::WatchId;
    struct Watch {
        int fd;
        unsigned events;
        std::shared_ptr<std::function<void(int, unsigned)>> callback;
    };

    mutable std::mutex mutex;
    std::shared_ptr<Clock> fixedClock; // null: follow Clock::current()
    std::shared_ptr<Clock> activeClock;
    VirtualClock::ObserverId clockObserver = 0;
    std::deque<std::function<void()>> posted;
    std::map<std::pair<double, std::uint64_t>, std::shared_ptr<Timer>> timers;
    std::uint64_t nextSequence = 1;
    std::map<WatchId, Watch> watches;
    std::map<WatchId, std::shared_ptr<std::function<double()>>> hooks;
    WatchId nextWatch = 1;
    int wakeFd = -1;
    std::atomic<bool> stopRequested{false};
    std::atomic<std::thread::id> owner{std::this_thread::get_id()};

    RunLoopImpl() : wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~RunLoopImpl() {
        if (wakeFd >= 0)
            ::close(wakeFd);
    }

    // Set by a pass of the loop before it reads what is due and cleared once its wait is over: only then can
    // the loop be asleep. Whatever a wake-up announces (posted work, a timer, a watch, a stop) is recorded
    // before wake() is called, so a loop not in that stretch finds it on its next pass by itself.
    std::atomic<bool> mayBlock{false};

    void wake() const {
        if (mayBlock.load())
            wakeAlways();
    }

    // For what a pass does not read before its wait: a virtual clock's time.
    void wakeAlways() const {
        std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(wakeFd, &one, sizeof one);
    }

    void drainWake() const {
        std::uint64_t value;
        [[maybe_unused]] auto read = ::read(wakeFd, &value, sizeof value);
    }

    // The clock the timers are on; follows Clock::current() when no clock was fixed, moving pending timers
    // over with their remaining time.
    Clock& clockLocked() {
        auto wanted = fixedClock ? fixedClock : Clock::current();
        if (wanted != activeClock)
            switchClockLocked(std::move(wanted));
        return *activeClock;
    }

    void switchClockLocked(std::shared_ptr<Clock> wanted) {
        if (activeClock) {
            double shift = wanted->now() - activeClock->now();
            std::vector<std::shared_ptr<Timer>> pending;
            for (auto& [key, timer] : timers)
                pending.push_back(timer);
            timers.clear();
            for (auto& timer : pending)
                scheduleLocked(timer, timer->fireTime_ + shift);
            if (auto old = std::dynamic_pointer_cast<VirtualClock>(activeClock))
                old->removeAdvanceObserver(clockObserver);
        }
        clockObserver = 0;
        if (auto virtualClock = std::dynamic_pointer_cast<VirtualClock>(wanted))
            clockObserver = virtualClock->addAdvanceObserver([this] { wakeAlways(); });
        activeClock = std::move(wanted);
    }

    void scheduleLocked(const std::shared_ptr<Timer>& timer, double fireTime) {
        timer->fireTime_ = fireTime;
        timer->sequence_ = nextSequence++;
        timer->scheduled_ = true;
        timers.emplace(std::make_pair(fireTime, timer->sequence_), timer);
    }

    std::shared_ptr<Timer> addTimer(double interval, bool repeats, const void* target,
                                    std::function<void(Timer&)> callback) {
        if (repeats && !(interval >= kMinimumRepeatInterval))
            interval = kMinimumRepeatInterval;
        std::shared_ptr<Timer> timer(
            new Timer(weak_from_this(), interval, repeats, target, std::move(callback)));
        {
            std::lock_guard lock(mutex);
            scheduleLocked(timer, clockLocked().now() + (interval > 0 ? interval : 0));
        }
        wake();
        return timer;
    }

    void post(std::function<void()> fn) {
        {
            std::lock_guard lock(mutex);
            posted.push_back(std::move(fn));
        }
        wake();
    }

    std::size_t runPosted() {
        std::deque<std::function<void()>> batch;
        {
            std::lock_guard lock(mutex);
            batch.swap(posted);
        }
        std::size_t count = 0;
        for (auto& fn : batch) {
            fn();
            fn = nullptr; // release captures (and waiters) as soon as the call is over
            ++count;
        }
        return count;
    }

    // Fires every timer due when the pass starts, in time order, plus those added due meanwhile.
    std::size_t fireDueTimers() {
        std::size_t fired = 0;
        std::unique_lock lock(mutex);
        const double passTime = clockLocked().now();
        while (!timers.empty() && timers.begin()->first.first <= passTime) {
            auto timer = timers.begin()->second;
            timers.erase(timers.begin());
            timer->scheduled_ = false;
            timer->firing_ = true;
            lock.unlock();
            timer->callback_(*timer);
            ++fired;
            lock.lock();
            timer->firing_ = false;
            std::function<void(Timer&)> finished;
            if (timer->valid_ && timer->repeats_) {
                const double now = clockLocked().now();
                double next = timer->fireTime_ + timer->interval_;
                if (next <= now) // missed intervals fire once; the phase is kept
                    next += std::floor((now - next) / timer->interval_ + 1) * timer->interval_;
                if (next <= now)
                    next = now + timer->interval_;
                scheduleLocked(timer, next);
            } else {
                timer->valid_ = false;
                finished = std::move(timer->callback_);
            }
            if (finished) {
                lock.unlock();
                finished = nullptr;
                lock.lock();
            }
        }
        return fired;
    }

    // Calls the poll hooks; returns the shortest sleep they allow, or a negative value for no limit.
    double callHooks() {
        std::vector<std::shared_ptr<std::function<double()>>> snapshot;
        {
            std::lock_guard lock(mutex);
            for (auto& [id, hook] : hooks)
                snapshot.push_back(hook);
        }
        double limit = -1;
        for (auto& hook : snapshot) {
            double allowed = (*hook)();
            if (allowed >= 0 && (limit < 0 || allowed < limit))
                limit = allowed;
        }
        return limit;
    }

    // How long the loop may sleep, in seconds (negative: until woken).
    double sleepTime(double hookLimit) {
        std::lock_guard lock(mutex);
        if (!posted.empty() || stopRequested)
            return 0;
        double sleep = hookLimit;
        Clock& clock = clockLocked();
        if (!timers.empty() && timers.begin()->first.first <= clock.now())
            return 0;
        if (!timers.empty() && !dynamic_cast<VirtualClock*>(&clock)) {
            // A virtual clock wakes the loop when it advances, so only real time bounds the sleep.
            double untilTimer = std::max(0.0, timers.begin()->first.first - clock.now());
            if (sleep < 0 || untilTimer < sleep)
                sleep = untilTimer;
        }
        return sleep;
    }

    // Waits up to `seconds` (negative: indefinitely) for a wake-up or a watched descriptor, then dispatches
    // the ready descriptors.
    void pollSources(double seconds) {
        std::vector<pollfd> fds;
        std::vector<WatchId> ids;
        fds.push_back({wakeFd, POLLIN, 0});
        ids.push_back(0);
        {
            std::lock_guard lock(mutex);
            for (auto& [id, watch] : watches) {
                short events = 0;
                if (watch.events & FdRead)
                    events |= POLLIN;
                if (watch.events & FdWrite)
                    events |= POLLOUT;
                fds.push_back({watch.fd, events, 0});
                ids.push_back(id);
            }
        }
        int timeout = -1;
        if (seconds >= 0)
            timeout = static_cast<int>(std::min(std::ceil(seconds * 1000.0), double(INT_MAX)));
        // A pass that waits for nothing and watches nothing has nothing to ask the system: a pending wake-up
        // stays readable for the next wait.
        if (timeout == 0 && fds.size() == 1)
            return;
        int ready = ::poll(fds.data(), fds.size(), timeout);
        if (ready <= 0)
            return;
        if (fds[0].revents)
            drainWake();
        for (std::size_t i = 1; i < fds.size(); ++i) {
            if (!fds[i].revents)
                continue;
            std::shared_ptr<std::function<void(int, unsigned)>> callback;
            {
                std::lock_guard lock(mutex);
                auto found = watches.find(ids[i]);
                if (found == watches.end() || found->second.fd != fds[i].fd)
                    continue; // removed by an earlier callback of this pass
                callback = found->second.callback;
            }
            unsigned events = 0;
            if (fds[i].revents & (POLLIN | POLLPRI))
                events |= FdRead;
            if (fds[i].revents & POLLOUT)
                events |= FdWrite;
            if (fds[i].revents & (POLLERR | POLLHUP | POLLNVAL))
                events |= FdError;
            (*callback)(fds[i].fd, events);
        }
    }

    // One pass of the loop: hooks, a wait of at most `maxWait` seconds (negative: as long as nothing is due),
    // descriptors, posted work, due timers.
    void iterate(double maxWait) {
        mayBlock = true;
        double sleep = sleepTime(callHooks());
        if (maxWait >= 0 && (sleep < 0 || maxWait < sleep))
            sleep = maxWait;
        pollSources(sleep);
        mayBlock = false;
        runPosted();
        if (!stopRequested)
            fireDueTimers();
    }

    std::optional<double> nextTimerTime() {
        std::lock_guard lock(mutex);
        if (timers.empty())
            return std::nullopt;
        return timers.begin()->first.first;
    }

    void shutdown() {
        std::deque<std::function<void()>> droppedPosts;
        std::vector<std::function<void(Timer&)>> droppedTimers;
        std::map<WatchId, Watch> droppedWatches;
        std::map<WatchId, std::shared_ptr<std::function<double()>>> droppedHooks;
        {
            std::lock_guard lock(mutex);
            for (auto& [key, timer] : timers) {
                timer->valid_ = false;
                timer->scheduled_ = false;
                droppedTimers.push_back(std::move(timer->callback_));
            }
            timers.clear();
            droppedPosts.swap(posted);
            droppedWatches.swap(watches);
            droppedHooks.swap(hooks);
            if (auto virtualClock = std::dynamic_pointer_cast<VirtualClock>(activeClock))
                virtualClock->removeAdvanceObserver(clockObserver);
            activeClock = nullptr;
        }
    }
};

} // namespace detail

Timer::Timer(std::weak_ptr<detail::RunLoopImpl> loop, double interval, bool repeats, const void* target,
             std::function<void(Timer&)> callback)
    : loop_(std::move(loop)), interval_(interval), repeats_(repeats), target_(target),
      callback_(std::move(callback)) {}

Timer::~Timer() = default;

void Timer::invalidate() {
    std::function<void(Timer&)> released; // destroyed after the lock is let go
    if (auto loop = loop_.lock()) {
        std::lock_guard lock(loop->mutex);
        valid_ = false;
        if (scheduled_) {
            loop->timers.erase({fireTime_, sequence_});
            scheduled_ = false;
        }
        if (!firing_)
            released = std::move(callback_);
    } else {
        valid_ = false;
    }
}

double Timer::fireTime() const {
    if (auto loop = loop_.lock()) {
        std::lock_guard lock(loop->mutex);
        return fireTime_;
    }
    return fireTime_;
}

RunLoop::RunLoop(std::shared_ptr<Clock> clock) : impl_(std::make_shared<detail::RunLoopImpl>()) {
    impl_->fixedClock = std::move(clock);
}

RunLoop::~RunLoop() {
    impl_->shutdown();
}

RunLoop& RunLoop::main() {
    // Never destroyed: workers may still post to it while the process exits. It belongs to the process's main
    // thread even when a worker happens to be the first to ask for it; until the main thread shows up (or
    // runs it), no thread counts as its own, so a worker's postAndWait() waits instead of running inline.
    static RunLoop* loop = [] {
        auto* created = new RunLoop();
        created->impl_->owner = std::thread::id();
        return created;
    }();
    if (loop->impl_->owner.load() == std::thread::id() && ::gettid() == ::getpid())
        loop->impl_->owner = std::this_thread::get_id();
    return *loop;
}

std::shared_ptr<Clock> RunLoop::clock() const {
    std::lock_guard lock(impl_->mutex);
    impl_->clockLocked();
    return impl_->activeClock;
}

void RunLoop::setClock(std::shared_ptr<Clock> clock) {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->fixedClock = std::move(clock);
        impl_->clockLocked();
    }
    impl_->wakeAlways();
}

double RunLoop::now() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->clockLocked().now();
}

bool RunLoop::isCurrentThread() const {
    return impl_->owner.load() == std::this_thread::get_id();
}

std::shared_ptr<Timer> RunLoop::addTimer(double interval, bool repeats,
                                         std::function<void(Timer&)> callback) {
    return impl_->addTimer(interval, repeats, nullptr, std::move(callback));
}

std::shared_ptr<Timer> RunLoop::performAfterDelay(double delay, const void* target,
                                                  std::function<void()> fn) {
    return impl_->addTimer(delay, false, target, [fn = std::move(fn)](Timer&) { fn(); });
}

void RunLoop::cancelPreviousPerformRequests(const void* target) {
    std::vector<std::shared_ptr<Timer>> matching;
    {
        std::lock_guard lock(impl_->mutex);
        for (auto& [key, timer] : impl_->timers)
            if (timer->target() == target && !timer->repeats())
                matching.push_back(timer);
    }
    for (auto& timer : matching)
        timer->invalidate();
}

void RunLoop::post(std::function<void()> fn) {
    impl_->post(std::move(fn));
}

bool RunLoop::postAndWait(std::function<void()> fn, const std::function<bool()>& giveUp) {
    if (isCurrentThread()) {
        fn();
        return true;
    }
    return detail::callAndWait([this](std::function<void()> wrapper) { impl_->post(std::move(wrapper)); },
                               std::move(fn), giveUp);
}

RunLoop::WatchId RunLoop::addFileDescriptorWatch(int fd, unsigned events,
                                                 std::function<void(int fd, unsigned events)> callback) {
    WatchId id;
    {
        std::lock_guard lock(impl_->mutex);
        id = impl_->nextWatch++;
        impl_->watches.emplace(
            id, detail::RunLoopImpl::Watch{
                    fd, events, std::make_shared<std::function<void(int, unsigned)>>(std::move(callback))});
    }
    impl_->wake();
    return id;
}

void RunLoop::updateFileDescriptorWatch(WatchId id, unsigned events) {
    {
        std::lock_guard lock(impl_->mutex);
        auto found = impl_->watches.find(id);
        if (found != impl_->watches.end())
            found->second.events = events;
    }
    impl_->wake();
}

void RunLoop::removeFileDescriptorWatch(WatchId id) {
    std::shared_ptr<std::function<void(int, unsigned)>> released;
    {
        std::lock_guard lock(impl_->mutex);
        auto found = impl_->watches.find(id);
        if (found == impl_->watches.end())
            return;
        released = std::move(found->second.callback);
        impl_->watches.erase(found);
    }
    impl_->wake();
}

RunLoop::WatchId RunLoop::addPollHook(std::function<double()> hook) {
    WatchId id;
    {
        std::lock_guard lock(impl_->mutex);
        id = impl_->nextWatch++;
        impl_->hooks.emplace(id, std::make_shared<std::function<double()>>(std::move(hook)));
    }
    impl_->wake();
    return id;
}

void RunLoop::removePollHook(WatchId id) {
    std::shared_ptr<std::function<double()>> released;
    std::lock_guard lock(impl_->mutex);
    auto found = impl_->hooks.find(id);
    if (found == impl_->hooks.end())
        return;
    released = std::move(found->second);
    impl_->hooks.erase(found);
}

void RunLoop::wakeUp() {
    // For a change the loop cannot see by itself (its caller's own state, which a condition of runUntil may
    // read before the pass begins).
    impl_->wakeAlways();
}

void RunLoop::run() {
    impl_->owner = std::this_thread::get_id();
    impl_->stopRequested = false;
    while (!impl_->stopRequested)
        impl_->iterate(-1);
}

void RunLoop::stop() {
    impl_->stopRequested = true;
    impl_->wake();
}

std::size_t RunLoop::runUntilIdle() {
    impl_->owner = std::this_thread::get_id();
    std::size_t total = 0;
    for (;;) {
        impl_->callHooks();
        impl_->pollSources(0);
        std::size_t ran = impl_->runPosted() + impl_->fireDueTimers();
        if (ran == 0)
            return total;
        total += ran;
    }
}

bool RunLoop::runUntil(const std::function<bool()>& done, double timeoutSeconds) {
    impl_->owner = std::this_thread::get_id();
    using namespace std::chrono;
    const auto deadline =
        steady_clock::now() + duration_cast<steady_clock::duration>(duration<double>(timeoutSeconds));
    while (!done()) {
        double remaining = duration<double>(deadline - steady_clock::now()).count();
        if (remaining <= 0)
            return done();
        impl_->iterate(remaining);
    }
    return true;
}

void RunLoop::advance(double seconds) {
    auto virtualClock = std::dynamic_pointer_cast<VirtualClock>(clock());
    runUntilIdle();
    if (!virtualClock)
        return;
    const double target = virtualClock->now() + seconds;
    for (auto next = impl_->nextTimerTime(); next && *next <= target; next = impl_->nextTimerTime()) {
        if (*next <= virtualClock->now())
            break; // cannot happen after runUntilIdle(); guards against spinning
        virtualClock->advanceTo(*next);
        runUntilIdle();
    }
    virtualClock->advanceTo(target);
    runUntilIdle();
}

} // namespace fnd
