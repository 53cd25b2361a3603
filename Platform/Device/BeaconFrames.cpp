#include "Platform/Device/BeaconFrames.h"

#include <cmath>
#include <cstdio>

namespace device {

namespace {

constexpr std::uint16_t AppleCompany = 0x004C;
constexpr std::uint8_t ProximityFrame = 0x02;
constexpr std::uint8_t ProximityFrameLength = 0x15; // 21 bytes: UUID, major, minor, measured power

} // namespace

std::optional<BeaconFrame> parseBeaconFrame(std::uint16_t company, std::span<const std::uint8_t> data) {
    if (company != AppleCompany || data.size() != 2u + ProximityFrameLength || data[0] != ProximityFrame ||
        data[1] != ProximityFrameLength)
        return std::nullopt;
    const std::uint8_t* u = data.data() + 2;
    char uuid[37];
    std::snprintf(uuid, sizeof uuid, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                  u[0], u[1], u[2], u[3], u[4], u[5], u[6], u[7], u[8], u[9], u[10], u[11], u[12], u[13],
                  u[14], u[15]);
    BeaconFrame frame;
    frame.beacon.proximityUUID = uuid;
    frame.beacon.major = static_cast<std::uint16_t>(data[18] << 8 | data[19]);
    frame.beacon.minor = static_cast<std::uint16_t>(data[20] << 8 | data[21]);
    frame.measuredPower = static_cast<std::int8_t>(data[22]);
    return frame;
}

double beaconAccuracy(double rssi, double measuredPower) {
    if (rssi >= 0 || measuredPower >= 0)
        return -1;
    // The log-distance fit used by beacon ranging: below the one-metre strength a power law of the ratio,
    // beyond it the curve fitted to measured distances.
    const double ratio = rssi / measuredPower;
    if (ratio < 1)
        return std::pow(ratio, 10);
    return 0.89976 * std::pow(ratio, 7.7095) + 0.111;
}

Proximity proximityForAccuracy(double metres) {
    if (metres < 0)
        return Proximity::Unknown;
    if (metres < 0.5)
        return Proximity::Immediate;
    if (metres < 4)
        return Proximity::Near;
    return Proximity::Far;
}

void SignalSmoother::add(double rssi) {
    constexpr double Weight = 0.25; // of the newest reading
    value_ = has_ ? value_ + Weight * (rssi - value_) : rssi;
    has_ = true;
}

} // namespace device
