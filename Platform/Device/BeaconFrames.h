// iBeacon advertisements as Bluetooth LE carries them in manufacturer data, and the range that follows from
// their signal strength: what the desktop's beacon scanner reads before the location managers hear of it.
#pragma once

#include "Platform/Device/Beacons.h"

#include <cstdint>
#include <optional>
#include <span>

namespace device {

struct BeaconFrame {
    Beacon beacon;             // UUID, major and minor
    std::int8_t measuredPower; // the RSSI one metre away, in dBm
};

// The frame in one manufacturer's data (the company identifier and its bytes, as BlueZ gives them); nothing
// for another company, another kind of frame or a frame of the wrong length.
std::optional<BeaconFrame> parseBeaconFrame(std::uint16_t company, std::span<const std::uint8_t> data);

// Metres from a signal `rssi` dBm strong whose strength one metre away is `measuredPower` (negative when
// either is unknown), and the proximity that distance falls in.
double beaconAccuracy(double rssi, double measuredPower);
Proximity proximityForAccuracy(double metres);

// A beacon's signal strength smoothed over its readings (an exponential average), so that a proximity does
// not jump with every advertisement.
class SignalSmoother {
public:
    void add(double rssi);
    double value() const { return value_; }
    bool empty() const { return !has_; }

private:
    double value_ = 0;
    bool has_ = false;
};

} // namespace device
