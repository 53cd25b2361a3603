// The short system sounds the application plays. A desktop has no vibrator: the vibration is only counted,
// so that tests can tell it was asked for.
#pragma once

#include <cstddef>

namespace device {

// The vibration a phone makes on an accepted code.
void playVibration();
// How many vibrations were asked for since the process started.
std::size_t vibrationCount();

} // namespace device
