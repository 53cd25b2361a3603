// The organiser server's clock, for what must carry the server's time rather than the device's (signed
// requests to outside services): the value the server answered, moved on by the Clock since it arrived.
#pragma once

#include <cstdint>

namespace HVServerClock {

// The server's seconds since 1970, as just received; 0 forgets them.
void setReceived(std::int64_t seconds);
// The received time plus the Clock's seconds since then (whole seconds); 0 until a time has been received.
std::int64_t now();

} // namespace HVServerClock
