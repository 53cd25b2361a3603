/*
 * Supplies real time and manually advanced time, with a mutex-guarded slot for the clock the
 * process currently uses. An empty slot stands for the real clock, so current() does not return
 * null. A virtual clock stores its monotonic time and an offset to wall time. Both advance calls
 * take the observers' mutex, then moveTo() stores the new time and runs the observers on the same
 * thread.
 */
#include "Platform/Foundation/Clock.h"

#include <chrono>
#include <map>
#include <mutex>

namespace fnd {

namespace {
std::mutex& currentMutex() {
    static std::mutex mutex;
    return mutex;
}
std::shared_ptr<Clock>& currentSlot() {
    static std::shared_ptr<Clock> clock;
    return clock;
}
} // namespace

double RealClock::now() const {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double RealClock::wallTime() const {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

std::shared_ptr<Clock> Clock::real() {
    static const std::shared_ptr<Clock> clock = std::make_shared<RealClock>();
    return clock;
}

std::shared_ptr<Clock> Clock::current() {
    std::lock_guard lock(currentMutex());
    return currentSlot() ? currentSlot() : real();
}

void Clock::setCurrent(std::shared_ptr<Clock> clock) {
    std::lock_guard lock(currentMutex());
    currentSlot() = std::move(clock);
}

struct VirtualClock::Observers {
    std::mutex mutex;
    std::map<ObserverId, std::function<void()>> list;
    ObserverId next = 1;
};

VirtualClock::VirtualClock(double wallStart)
    : wallOffset_(wallStart), observers_(std::make_unique<Observers>()) {}

VirtualClock::~VirtualClock() = default;

void VirtualClock::advance(double seconds) {
    std::lock_guard lock(observers_->mutex);
    moveTo(now_.load() + seconds);
}

void VirtualClock::advanceTo(double time) {
    std::lock_guard lock(observers_->mutex);
    moveTo(time);
}

void VirtualClock::moveTo(double time) {
    // Negated so that NaN is refused along with equal or earlier times.
    if (!(time > now_.load()))
        return;
    // Stored before the observers run, so that now() read inside one gives the new time.
    now_.store(time);
    for (auto& [id, observer] : observers_->list)
        observer();
}

void VirtualClock::setWallTime(double secondsSince1970) {
    std::lock_guard lock(observers_->mutex);
    // wallTime() adds now_ back: with now_ at 50, setting 1000 stores 950, and after advancing by
    // 10 the wall clock reads 1010.
    wallOffset_.store(secondsSince1970 - now_.load());
}

VirtualClock::ObserverId VirtualClock::addAdvanceObserver(std::function<void()> observer) {
    std::lock_guard lock(observers_->mutex);
    ObserverId id = observers_->next++;
    observers_->list.emplace(id, std::move(observer));
    return id;
}

void VirtualClock::removeAdvanceObserver(ObserverId id) {
    std::lock_guard lock(observers_->mutex);
    observers_->list.erase(id);
}

} // namespace fnd
