// The desktop backends against stand-ins of GeoClue and BlueZ on a private bus: what the services say reaches
// the location managers as the simulated sources' reports do.
#include "Platform/Device/DesktopServices.h"
#include "Platform/Device/Location.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/RunLoop.h"
#include "tests/Platform/Device/SystemBusStandIn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace device;

namespace {

constexpr const char* GeoClue = "org.freedesktop.GeoClue2";
constexpr const char* GeoClueManager = "/org/freedesktop/GeoClue2/Manager";
constexpr const char* GeoClueClient = "/org/freedesktop/GeoClue2/Client/1";
constexpr const char* GeoClueControl = "org.freedesktop.GeoClue2.Mock";
constexpr const char* BlueZ = "org.bluez";
// Spells the same 16 bytes as the default of frame() below; change both together, or the
// advertised beacon is no longer the region's.
constexpr const char* RegionUUID = "A0A1A2A3-A4A5-A6A7-A8A9-AAABACADAEAF";

// Every callback, in words.
class DesktopRecorder : public LocationManagerDelegate, public BluetoothCentralDelegate {
public:
    // The number is the enum's value: a refusal is heard as "status 2", which the refusal test
    // also checks as Denied.
    void didChangeAuthorizationStatus(LocationManager&, AuthorizationStatus status) override {
        lines.push_back("status " + std::to_string(int(status)));
    }
    // Writes down the last location of the batch, with four decimals and a rounded accuracy:
    // 48.832, 2.2875 and 12 become "at 48.8320,2.2875 ~12".
    void didUpdateLocations(LocationManager&, const std::vector<Location>& locations) override {
        char text[64];
        std::snprintf(text, sizeof text, "at %.4f,%.4f ~%.0f", locations.back().latitude,
                      locations.back().longitude, locations.back().horizontalAccuracy);
        lines.push_back(text);
    }
    void didUpdateHeading(LocationManager&, const Heading& heading) override {
        lines.push_back("heading " + std::to_string(int(heading.trueHeading)));
    }
    void didFailWithError(LocationManager&, const LocationError& error) override {
        lines.push_back("fail " + std::to_string(int(error.code)));
    }
    void didEnterRegion(LocationManager&, const BeaconRegion&) override { lines.push_back("enter"); }
    void didExitRegion(LocationManager&, const BeaconRegion&) override { lines.push_back("exit"); }
    // One line for a whole report, each beacon as minor:proximity. Minor 1 at proximity 2 gives
    // "range 1:2", and a report without beacons gives "range" alone.
    void didRangeBeacons(LocationManager&, const std::vector<Beacon>& beacons, const BeaconRegion&) override {
        std::string line = "range";
        for (const auto& beacon : beacons)
            line += " " + std::to_string(beacon.minor) + ":" + std::to_string(int(beacon.proximity));
        lines.push_back(line);
    }
    void rangingBeaconsDidFailForRegion(LocationManager&, const BeaconRegion&,
                                        const LocationError&) override {
        lines.push_back("ranging failed");
    }
    void centralManagerDidUpdateState(BluetoothCentral& central) override {
        lines.push_back("bluetooth " + std::to_string(int(central.state())));
    }

    // Runs the main loop until a line with `text` came (the bus thread posts what it hears there).
    bool heard(const std::string& text) {
        // Searches everything recorded so far, so a line that came earlier ends the wait at once.
        // A test that waits for the same text twice has to clear `lines` in between.
        return fnd::RunLoop::main().runUntil(
            [&] { return std::find(lines.begin(), lines.end(), text) != lines.end(); }, 20);
    }
    std::vector<std::string> lines;
};

// Gives each test a private bus and a fresh recorder. The device classes keep process-wide state
// (the simulated sources, the desktop switch, the bus address), which SetUp sets and TearDown puts
// back.
class DesktopServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps gtest from running the test's body.
        ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
        SimulatedLocationSource::shared().reset();
        SimulatedBeaconSource::shared().reset();
        desktop::setEnabled(true);
        desktop::useBus(bus.address());
    }
    void TearDown() override {
        // The manager goes while the test's bus is still the one in use.
        manager.reset();
        desktop::useBus("");
        desktop::setEnabled(false);
        // Runs what is still posted to the main loop, so that it does not spill into the next
        // test.
        fnd::RunLoop::main().runUntilIdle();
        SimulatedLocationSource::shared().reset();
        SimulatedBeaconSource::shared().reset();
    }

    void startGeoClue() {
        ASSERT_TRUE(bus.startService(SARVIK_SOURCE_DIR "/tests/Platform/Device/geoclue_standin.py", GeoClue));
    }
    // The parameters are doubles because "(dddd)" reads doubles from the variable arguments; a
    // whole number such as 12 is converted on the way in. A heading of -1 stands for none.
    void moveTo(double latitude, double longitude, double accuracy, double heading) {
        bus.send(GeoClue, GeoClueManager, GeoClueControl, "SetLocation",
                 g_variant_new("(dddd)", latitude, longitude, accuracy, heading));
    }
    // A property that cannot be read counts as inactive. The value returned by property() is owned
    // here and has to be released.
    bool clientActive() {
        GVariant* active = bus.property(GeoClue, GeoClueClient, "org.freedesktop.GeoClue2.Client", "Active");
        const bool on = active && g_variant_get_boolean(active);
        if (active)
            g_variant_unref(active);
        return on;
    }
    // Replaces the manager of an earlier call, so a test can call it again for a new start. The
    // delegate is set before the updates start, so that no early callback is missed.
    void updatingManager(double accuracy = kLocationAccuracyNearestTenMeters) {
        manager = LocationManager::create();
        manager->setDelegate(recorder);
        manager->setDesiredAccuracy(accuracy);
        manager->startUpdatingLocation();
        manager->startUpdatingHeading();
    }

    testsupport::SystemBusStandIn bus;
    std::shared_ptr<DesktopRecorder> recorder = std::make_shared<DesktopRecorder>();
    std::shared_ptr<LocationManager> manager;
};

} // namespace

TEST_F(DesktopServicesTest, PositionsFromGeoClueReachTheUpdatingManagers) {
    startGeoClue();
    const auto before = bus.connections();
    // Nothing reaches the bus before a manager updates.
    manager = LocationManager::create();
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_EQ(bus.connections(), before);
    manager.reset();

    updatingManager();
    moveTo(48.8320, 2.2875, 12, 90);
    ASSERT_TRUE(recorder->heard("at 48.8320,2.2875 ~12"));
    EXPECT_TRUE(recorder->heard("heading 90"));
    // Location and heading updates share one connection.
    EXPECT_EQ(bus.connections(), before + 1);
    // The client asked for what the map needs, under the application's name.
    GVariant* level =
        bus.property(GeoClue, GeoClueClient, "org.freedesktop.GeoClue2.Client", "RequestedAccuracyLevel");
    GVariant* id = bus.property(GeoClue, GeoClueClient, "org.freedesktop.GeoClue2.Client", "DesktopId");
    // Fatal, as both values are read and released below.
    ASSERT_TRUE(level && id);
    EXPECT_EQ(g_variant_get_uint32(level), 8u);
    EXPECT_STREQ(g_variant_get_string(id, nullptr), "sarvik");
    g_variant_unref(level);
    g_variant_unref(id);
    ASSERT_TRUE(manager->location());
    EXPECT_DOUBLE_EQ(manager->location()->longitude, 2.2875);

    // A position without a heading (GeoClue's -1) turns nothing.
    moveTo(48.8300, 2.2880, 30, -1);
    // Waits for the new position first; by then the one heading line counted below is still the
    // one from the first move.
    ASSERT_TRUE(recorder->heard("at 48.8300,2.2880 ~30"));
    EXPECT_EQ(std::count_if(recorder->lines.begin(), recorder->lines.end(),
                            [](const std::string& line) { return line.rfind("heading", 0) == 0; }),
              1);

    // The last manager to stop stops the client.
    manager->stopUpdatingLocation();
    // The stop is carried out on the bus thread; read too early, the client could still be active.
    // The heading updates, still started, do not keep it running.
    desktop::waitForBus();
    EXPECT_FALSE(clientActive());
}

TEST_F(DesktopServicesTest, GeoClueRefusalsAndLocationOffReachTheManagers) {
    startGeoClue();
    // Has to be set before the manager starts, as the refusal answers the start.
    bus.send(GeoClue, GeoClueManager, GeoClueControl, "SetDenied", g_variant_new("(b)", true));
    updatingManager();
    ASSERT_TRUE(recorder->heard("status 2"));
    EXPECT_TRUE(recorder->heard("fail 1"));
    EXPECT_EQ(LocationManager::authorizationStatus(), AuthorizationStatus::Denied);

    // Granted on the next start; taken back while the client runs.
    bus.send(GeoClue, GeoClueManager, GeoClueControl, "SetDenied", g_variant_new("(b)", false));
    // Removes the "status 2" of the refusal, which would otherwise satisfy the wait after Revoke.
    recorder->lines.clear();
    updatingManager();
    ASSERT_TRUE(recorder->heard("status 3"));
    bus.send(GeoClue, GeoClueManager, GeoClueControl, "Revoke");
    ASSERT_TRUE(recorder->heard("status 2"));

    // Location services switched off on the desktop.
    bus.send(GeoClue, GeoClueManager, GeoClueControl, "SetDenied", g_variant_new("(b)", false));
    bus.send(GeoClue, GeoClueManager, GeoClueControl, "SetAvailableAccuracyLevel", g_variant_new("(u)", 0u));
    updatingManager();
    EXPECT_TRUE(
        fnd::RunLoop::main().runUntil([] { return !LocationManager::locationServicesEnabled(); }, 20));
}

TEST_F(DesktopServicesTest, WithoutTheServicesTheManagersAreQuietlyUnavailable) {
    // A bus with neither GeoClue nor BlueZ on it.
    updatingManager();
    // Polled, because the answer changes once the bus thread has found no service to ask.
    ASSERT_TRUE(
        fnd::RunLoop::main().runUntil([] { return !LocationManager::locationServicesEnabled(); }, 20));
    // The same code as for a refusal in the test before.
    EXPECT_TRUE(recorder->heard("fail 1"));
    EXPECT_FALSE(manager->location());
    EXPECT_FALSE(LocationManager::isRangingAvailable());
    EXPECT_FALSE(LocationManager::isMonitoringAvailableForBeaconRegions());
}

namespace {

class DesktopBeaconsTest : public DesktopServicesTest {
protected:
    void SetUp() override {
        DesktopServicesTest::SetUp();
        fnd::Clock::setCurrent(clock);
        ASSERT_TRUE(bus.startService("bluez5", BlueZ));
    }
    void TearDown() override {
        // The central goes before the base class takes the bus away. The clock is put back last,
        // as the base class still runs the main loop.
        central.reset();
        DesktopServicesTest::TearDown();
        fnd::Clock::setCurrent(nullptr);
    }

    void addAdapter() {
        bus.send(BlueZ, "/", "org.bluez.Mock", "AddAdapter", g_variant_new("(ss)", "hci0", "desk"));
    }
    // Returns the object path that advertise() needs, or an empty string when the call gave no
    // reply.
    std::string addDevice(const char* address) {
        GVariant* reply = bus.call(BlueZ, "/", "org.bluez.Mock", "AddDevice",
                                   g_variant_new("(sss)", "hci0", address, "beacon"));
        std::string path;
        if (reply) {
            const gchar* p = nullptr;
            // "&s" lends a pointer into the reply, so the path is copied before the reply is
            // released.
            g_variant_get(reply, "(&s)", &p);
            path = p;
            g_variant_unref(reply);
        }
        return path;
    }
    // One advertisement of a device: its manufacturer data and the signal it came with, as BlueZ tells a
    // change of the device's properties.
    void advertise(const std::string& device, std::uint16_t company, std::vector<std::uint8_t> data,
                   int rssi) {
        // Builds the signal from the inside out: company number to bytes, then the changed
        // properties, then the signal's arguments. Each finished value is handed to the next
        // builder, which takes it over, so nothing is released here.
        GVariantBuilder manufacturer;
        g_variant_builder_init(&manufacturer, G_VARIANT_TYPE("a{qv}"));
        g_variant_builder_add(&manufacturer, "{qv}", company,
                              g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, data.data(), data.size(), 1));
        GVariantBuilder properties;
        g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&properties, "{sv}", "ManufacturerData", g_variant_builder_end(&manufacturer));
        // BlueZ declares RSSI as a signed 16-bit number, hence the narrowing from int.
        g_variant_builder_add(&properties, "{sv}", "RSSI", g_variant_new_int16(static_cast<gint16>(rssi)));
        // PropertiesChanged takes three arguments, "sa{sv}as": the interface, the changed
        // properties and the names of invalidated ones, of which there are none.
        GVariantBuilder args;
        g_variant_builder_init(&args, G_VARIANT_TYPE("av"));
        g_variant_builder_add(&args, "v", g_variant_new_string("org.bluez.Device1"));
        g_variant_builder_add(&args, "v", g_variant_builder_end(&properties));
        g_variant_builder_add(&args, "v", g_variant_new_strv(nullptr, 0));
        bus.send(BlueZ, device.c_str(), "org.freedesktop.DBus.Mock", "EmitSignal",
                 g_variant_new("(sssav)", "org.freedesktop.DBus.Properties", "PropertiesChanged", "sa{sv}as",
                               &args));
    }
    // An iBeacon frame of 23 bytes. 0x15 is 21, the length of what follows: 16 bytes of UUID, 2 of
    // major (7 here), 2 of minor and 1 of signal strength expected at one metre (-59). The minor
    // goes high byte first, so 258 becomes 01 02.
    static std::vector<std::uint8_t>
    frame(std::uint16_t minor,
          const char* uuidBytes = "\xA0\xA1\xA2\xA3\xA4\xA5\xA6\xA7\xA8\xA9\xAA\xAB\xAC\xAD\xAE\xAF") {
        std::vector<std::uint8_t> data{0x02, 0x15};
        // Copies 16 bytes by count, so a UUID may contain a zero byte.
        data.insert(data.end(), uuidBytes, uuidBytes + 16);
        for (std::uint8_t byte : {std::uint8_t(0), std::uint8_t(7), std::uint8_t(minor >> 8),
                                  std::uint8_t(minor & 0xFF), std::uint8_t(-59)})
            data.push_back(byte);
        return data;
    }
    // Needs an adapter on the bus, or the first check fails. The region names a UUID alone,
    // without major or minor. On return the discovery has been asked for, so advertisements sent
    // afterwards can be heard.
    void rangeTheRegion() {
        ASSERT_TRUE(LocationManager::isRangingAvailable());
        manager = LocationManager::create();
        manager->setDelegate(recorder);
        const BeaconRegion region{RegionUUID, "desk"};
        manager->startMonitoringForRegion(region);
        manager->startRangingBeaconsInRegion(region);
        central = BluetoothCentral::create(recorder);
        ASSERT_TRUE(recorder->heard("bluetooth 5"));
        // Discovery runs once the bus thread has asked for it.
        desktop::waitForBus();
    }
    // Runs the main loop until the ranging has taken in `count` advertisements in all.
    static bool advertisementsHeard(std::size_t count) {
        // The count is a running total, so callers pass the sum so far and not the number just
        // sent.
        return fnd::RunLoop::main().runUntil([&] { return desktop::beaconAdvertisementsHeard() >= count; },
                                             20);
    }

    std::shared_ptr<fnd::VirtualClock> clock = std::make_shared<fnd::VirtualClock>();
    std::shared_ptr<BluetoothCentral> central;
};

} // namespace

TEST_F(DesktopBeaconsTest, AdvertisementsOfAWatchedBeaconRangeAndCrossTheRegion) {
    addAdapter();
    const auto near = addDevice("AA:00:00:00:00:01");
    const auto other = addDevice("AA:00:00:00:00:02");
    rangeTheRegion();
    // Another company's data, a short frame and another UUID's beacon are not the region's.
    advertise(near, 0x0075, frame(1), -60);
    auto shortened = frame(1);
    shortened.pop_back();
    advertise(near, 0x004C, shortened, -60);
    advertise(other, 0x004C, frame(2, "\x11\x11\x11\x11\x11\x11\x11\x11\x11\x11\x11\x11\x11\x11\x11\x11"),
              -50);
    // ...and then the region's beacon, a metre away.
    advertise(near, 0x004C, frame(1), -59);
    ASSERT_TRUE(recorder->heard("enter"));
    // The two well-formed frames: the other UUID's and the region's. The later totals build on
    // this, 2 + 1 = 3 and 3 + 11 = 14.
    ASSERT_TRUE(advertisementsHeard(2));
    // The clock stands still until it is advanced; this second lets ranging make its report.
    fnd::RunLoop::main().advance(1);
    // Minor 1 alone: the other UUID's beacon, minor 2, was stronger but stays out of the report.
    EXPECT_EQ(recorder->lines.back(), "range 1:2");
    EXPECT_EQ(std::count(recorder->lines.begin(), recorder->lines.end(), "enter"), 1);

    // Walking away: one weaker reading moves the smoothed signal a little, steady ones until the beacon is
    // far.
    advertise(near, 0x004C, frame(1), -80);
    ASSERT_TRUE(advertisementsHeard(3));
    fnd::RunLoop::main().advance(1);
    // The signal fell from -59 to -80, yet a single reading leaves the proximity at 2.
    EXPECT_EQ(recorder->lines.back(), "range 1:2");
    for (int i = 0; i < 11; ++i)
        advertise(near, 0x004C, frame(1), -80);
    ASSERT_TRUE(advertisementsHeard(14));
    fnd::RunLoop::main().advance(1);
    // After twelve readings at -80, the single one and these eleven, the proximity has moved to 3.
    EXPECT_EQ(recorder->lines.back(), "range 1:3");

    // Unheard, the beacon leaves the report, and the region is left after half a minute.
    fnd::RunLoop::main().advance(6);
    // Seven seconds since the last advertisement, counting the one advanced before the report
    // above. The region itself is not left yet.
    EXPECT_EQ(recorder->lines.back(), "range");
    fnd::RunLoop::main().advance(25);
    // 1 + 6 + 25 = 32 seconds of silence, just past the half minute.
    EXPECT_TRUE(recorder->heard("exit"));
}

TEST_F(DesktopBeaconsTest, BluetoothOffAndAVanishedAdapterAreTold) {
    addAdapter();
    rangeTheRegion();
    // The path follows from the name "hci0" that addAdapter() gave. In the text form <false> is a
    // boolean wrapped in a variant, as property values have to be.
    bus.send(BlueZ, "/org/bluez/hci0", "org.freedesktop.DBus.Mock", "UpdateProperties",
             g_variant_new_parsed("('org.bluez.Adapter1', {'Powered': <false>})"));
    ASSERT_TRUE(recorder->heard("bluetooth 4"));
    EXPECT_EQ(central->state(), BluetoothState::PoweredOff);
    // Removing the adapter is told apart from switching it off: ranging fails and the state is
    // another than the 4 above.
    bus.send(BlueZ, "/", "org.bluez.Mock", "RemoveAdapter", g_variant_new("(s)", "hci0"));
    ASSERT_TRUE(recorder->heard("ranging failed"));
    EXPECT_TRUE(recorder->heard("bluetooth 2"));
}

TEST_F(DesktopBeaconsTest, WithoutAnAdapterThereIsNoRanging) {
    // Unlike the test on the empty bus, BlueZ does run here, as SetUp started it; what lacks is
    // the adapter.
    EXPECT_FALSE(LocationManager::isRangingAvailable());
}
