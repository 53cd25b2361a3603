/*
 * Builds advertisement bytes by hand and checks the path from them to a range: parseBeaconFrame
 * turns bytes into a beacon and its measured power, beaconAccuracy turns signal and power into
 * metres, and proximityForAccuracy sorts the metres into a zone. SignalSmoother, which steadies
 * the readings, is tested by itself.
 */
#include "Platform/Device/BeaconFrames.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace device;

namespace {

// An iBeacon frame of the given UUID bytes (0x00..0x0F), major, minor and measured power.
std::vector<std::uint8_t> beaconFrame(std::uint16_t major, std::uint16_t minor, std::int8_t power) {
    // The second byte, 0x15, is the 21 bytes that follow: 16 of UUID, 2 of major, 2 of minor and 1
    // of power, 23 in all.
    std::vector<std::uint8_t> data{0x02, 0x15};
    for (std::uint8_t i = 0; i < 16; ++i)
        data.push_back(static_cast<std::uint8_t>(0xA0 + i));
    // Major and minor go high byte first: 513 is sent as 02 01, and reading it the wrong way round
    // would give 258.
    data.push_back(major >> 8);
    data.push_back(major & 0xFF);
    data.push_back(minor >> 8);
    data.push_back(minor & 0xFF);
    // The power is signed: -59 travels as 0xC5 and must not come back as 197.
    data.push_back(static_cast<std::uint8_t>(power));
    return data;
}

} // namespace

TEST(BeaconFrames, ReadsTheBeaconOfAnAppleProximityFrame) {
    const auto frame = parseBeaconFrame(0x004C, beaconFrame(513, 65535, -59));
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->beacon.id(), "A0A1A2A3-A4A5-A6A7-A8A9-AAABACADAEAF_513_65535");
    EXPECT_EQ(frame->measuredPower, -59);
}

TEST(BeaconFrames, IgnoresWhatIsNotAProximityFrame) {
    // Each variant changes one thing in a valid frame, so a failing case points at the check that
    // is missing.
    auto shortened = beaconFrame(1, 1, -59);
    shortened.pop_back();
    auto lengthened = beaconFrame(1, 1, -59);
    lengthened.push_back(0);
    auto otherType = beaconFrame(1, 1, -59);
    otherType[0] = 0x10;
    auto otherLength = beaconFrame(1, 1, -59);
    otherLength[1] = 0x16;
    const struct {
        const char* what;
        std::uint16_t company;
        std::vector<std::uint8_t> data;
    } cases[] = {
        {"another company", 0x0075, beaconFrame(1, 1, -59)},
        {"a byte short", 0x004C, shortened},
        {"a byte long", 0x004C, lengthened},
        {"another frame type", 0x004C, otherType},
        {"a wrong length byte", 0x004C, otherLength},
        {"nothing", 0x004C, {}},
        {"the header alone", 0x004C, {0x02, 0x15}},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(parseBeaconFrame(c.company, c.data)) << c.what;
}

TEST(BeaconFrames, RangesFollowTheSignalAgainstItsOneMetreStrength) {
    const struct {
        double rssi, power;
        double metres; // negative: unknown
        Proximity proximity;
    } cases[] = {
        {-59, -59, 1.0, Proximity::Near},         // at the measured strength: a metre
        {-40, -59, 0.0205, Proximity::Immediate}, // stronger than at a metre
        {-75, -59, 5.83, Proximity::Far},         {0, -59, -1, Proximity::Unknown}, // no reading
        {-60, 0, -1, Proximity::Unknown},                                           // no calibration
    };
    for (const auto& c : cases) {
        // A negative distance means unknown, and the zone has to follow from it. Known distances
        // may be off by a tenth: 5.83 m accepts about 5.25 to 6.41.
        const double metres = beaconAccuracy(c.rssi, c.power);
        if (c.metres < 0)
            EXPECT_LT(metres, 0) << c.rssi;
        else
            EXPECT_NEAR(metres, c.metres, c.metres * 0.1) << c.rssi;
        EXPECT_EQ(proximityForAccuracy(metres), c.proximity) << c.rssi;
    }
}

TEST(BeaconFrames, ASmoothedSignalFollowsReadingsWithoutJumping) {
    SignalSmoother signal;
    EXPECT_TRUE(signal.empty());
    signal.add(-60);
    EXPECT_EQ(signal.value(), -60);
    // One stray reading moves the value a quarter of the way; steady readings bring it there.
    signal.add(-100);
    // -60 plus a quarter of the 40 between the two readings is -70. Each further reading leaves
    // three quarters of the gap, so after 30 of them the remaining 30 has shrunk to about 0.005.
    EXPECT_EQ(signal.value(), -70);
    for (int i = 0; i < 30; ++i)
        signal.add(-100);
    EXPECT_NEAR(signal.value(), -100, 0.1);
}
