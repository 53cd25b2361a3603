/*
 * Counts vibration requests in an atomic that several threads may use without a lock.
 */
#include "Platform/Device/SystemSound.h"

#include <atomic>

namespace device {

namespace {
std::atomic<std::size_t> vibrations{0};
}

void playVibration() {
    ++vibrations;
}

std::size_t vibrationCount() {
    return vibrations.load();
}

} // namespace device
