/*
 * Holds the last server time and the Clock's reading at that moment as a pair under one mutex, so
 * that a reader never combines a new time with an old reading.
 */
#include "Base/Network/HVServerClock.h"

#include "Platform/Foundation/Clock.h"

#include <cmath>
#include <mutex>

namespace {

std::mutex clockMutex;
std::int64_t receivedSeconds = 0;
double receivedAt = 0;

} // namespace

namespace HVServerClock {

void setReceived(std::int64_t seconds) {
    std::lock_guard lock(clockMutex);
    receivedSeconds = seconds;
    receivedAt = fnd::Clock::current()->now();
}

std::int64_t now() {
    std::lock_guard lock(clockMutex);
    if (receivedSeconds == 0)
        return 0;
    // A Clock that now reads earlier than at receipt counts as no time passed; 2.9 seconds passed
    // add 2.
    double elapsed = std::max(0.0, fnd::Clock::current()->now() - receivedAt);
    return receivedSeconds + static_cast<std::int64_t>(std::floor(elapsed));
}

} // namespace HVServerClock
