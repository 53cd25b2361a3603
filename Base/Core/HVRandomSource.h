// The random numbers of the screens (the first ad of a banner, the screen saver's speeds): seeded from the
// clock, so that runs differ, or by a test that wants the same run twice. Main thread only.
#pragma once

#include <cstdint>

namespace HVRandomSource {

std::uint32_t next();
// A number in [0, upTo).
double uniform(double upTo);
void seed(std::uint64_t seed);

} // namespace HVRandomSource
