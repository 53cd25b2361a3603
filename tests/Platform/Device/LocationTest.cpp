/*
 * Drives location managers through the shared simulated source and compares the callbacks they
 * make with expected lines of text. A test delivers a position, heading, failure or status to the
 * source, then calls take(), which runs the main loop and hands over what the recorder wrote down.
 * The source is shared by the tests, so the fixture resets it before and after each one. Distances
 * and the text commands of the source are checked directly, without a recorder.
 */
#include "Platform/Device/Location.h"
#include "Platform/Foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace device;

namespace {

// Writes down every callback.
class Recorder : public LocationManagerDelegate {
public:
    void didChangeAuthorizationStatus(LocationManager&, AuthorizationStatus status) override {
        lines.push_back("status " + std::to_string(int(status)));
    }
    void didUpdateLocations(LocationManager&, const std::vector<Location>& locations) override {
        // Room enough for two coordinates in degrees with four decimals; snprintf would cut a
        // longer text rather than overrun.
        char text[64];
        std::snprintf(text, sizeof text, "at %.4f,%.4f", locations.back().latitude,
                      locations.back().longitude);
        lines.push_back(text);
    }
    void didUpdateHeading(LocationManager&, const Heading& heading) override {
        // The cast drops the fraction, so a heading of 90.7 would also read "heading 90".
        lines.push_back("heading " + std::to_string(int(heading.trueHeading)));
    }
    void didFailWithError(LocationManager&, const LocationError& error) override {
        lines.push_back("fail " + std::to_string(int(error.code)));
    }
    // Runs the main loop until it is idle, so that callbacks queued there are recorded, then
    // returns the lines and leaves the list empty. Each call therefore shows just what happened
    // since the one before.
    std::vector<std::string> take() {
        fnd::RunLoop::main().runUntilIdle();
        return std::exchange(lines, {});
    }
    std::vector<std::string> lines;
};

class LocationTest : public ::testing::Test {
protected:
    void SetUp() override { source().reset(); }
    void TearDown() override {
        // Work still queued runs before the reset, so that it does not spill over into the next
        // test.
        fnd::RunLoop::main().runUntilIdle();
        source().reset();
    }
    static SimulatedLocationSource& source() { return SimulatedLocationSource::shared(); }
};

} // namespace

TEST_F(LocationTest, DistancesFollowTheGreatCircle) {
    const Location paris{48.8566, 2.3522}, london{51.5074, -0.1278};
    // In metres: about 343.5 km, with 1.5 km of slack either way.
    EXPECT_NEAR(paris.distanceFromLocation(london), 343'500, 1'500);
    EXPECT_NEAR(london.distanceFromLocation(paris), paris.distanceFromLocation(london), 1e-6);
    EXPECT_EQ(paris.distanceFromLocation(paris), 0);
    // One thousandth of a degree of latitude is about 111 metres anywhere.
    EXPECT_NEAR((Location{10, 20}).distanceFromLocation({10.001, 20}), 111.2, 0.1);
    // Antipodes: half the circumference.
    EXPECT_NEAR((Location{0, 0}).distanceFromLocation({0, 180}), 6'371'008.8 * 3.14159265358979, 1);
}

TEST_F(LocationTest, ManagersHearPositionsOnlyWhileTheyUpdate) {
    auto recorder = std::make_shared<Recorder>();
    auto manager = LocationManager::create();
    manager->setDelegate(recorder);
    manager->setDesiredAccuracy(kLocationAccuracyNearestTenMeters);
    EXPECT_FALSE(manager->location());
    // Delivered before the manager starts: no callback comes, but the source keeps the position
    // and the start below reports it.
    source().deliverLocation(48.8320, 2.2875);
    EXPECT_TRUE(recorder->take().empty());
    // The position known at the start comes soon after it, and each new one while updating.
    manager->startUpdatingLocation();
    EXPECT_EQ(recorder->take(), std::vector<std::string>{"at 48.8320,2.2875"});
    source().deliverLocation(48.8300, 2.2880);
    EXPECT_EQ(recorder->take(), std::vector<std::string>{"at 48.8300,2.2880"});
    ASSERT_TRUE(manager->location());
    // The latest position, no longer the 48.8320 reported at the start.
    EXPECT_EQ(manager->location()->latitude, 48.83);
    manager->stopUpdatingLocation();
    source().deliverLocation(1, 2);
    source().fail();
    EXPECT_TRUE(recorder->take().empty());
    // Headings reach those that update them.
    manager->startUpdatingHeading();
    source().deliverHeading(90);
    EXPECT_EQ(recorder->take(), std::vector<std::string>{"heading 90"});
    // A manager gone hears nothing and is forgotten.
    manager.reset();
    source().deliverLocation(3, 4);
    EXPECT_TRUE(recorder->take().empty());
}

TEST_F(LocationTest, RefusalsAndFailuresReachTheManagers) {
    auto recorder = std::make_shared<Recorder>();
    auto manager = LocationManager::create();
    manager->setDelegate(recorder);
    manager->startUpdatingLocation();
    // Empties the recorder of anything the start produced, so that the next take holds the failure
    // alone.
    recorder->take();
    EXPECT_EQ(LocationManager::authorizationStatus(), AuthorizationStatus::Authorized);
    source().fail();
    EXPECT_EQ(recorder->take(), std::vector<std::string>{"fail 0"});

    source().setAuthorizationStatus(AuthorizationStatus::Denied);
    EXPECT_EQ(recorder->take(), std::vector<std::string>{"status 2"});
    // A refused device learns no position; one that starts then hears of the refusal.
    source().deliverLocation(5, 6);
    EXPECT_TRUE(recorder->take().empty());
    auto late = LocationManager::create();
    late->setDelegate(recorder);
    late->startUpdatingLocation();
    // Both managers share the recorder, so a single line also shows that the first one does not
    // report the refusal again.
    EXPECT_EQ(recorder->take(), std::vector<std::string>{"fail 1"});
}

TEST_F(LocationTest, CommandsAsTheCommandLineGivesThem) {
    std::string error;
    EXPECT_TRUE(source().apply("48.832,2.2875,135", &error)) << error;
    ASSERT_TRUE(source().location() && source().heading());
    EXPECT_EQ(source().location()->longitude, 2.2875);
    EXPECT_EQ(source().heading()->trueHeading, 135);
    EXPECT_TRUE(source().apply("denied"));
    EXPECT_EQ(LocationManager::authorizationStatus(), AuthorizationStatus::Denied);
    EXPECT_TRUE(source().apply("authorized"));
    EXPECT_TRUE(source().apply("off"));
    EXPECT_FALSE(LocationManager::locationServicesEnabled());
    EXPECT_TRUE(source().apply("on"));
    // Too few fields, letters, a latitude past 90, a longitude past 180, a field too many, an
    // empty field, and nan. The last parses as a number but compares false with either limit, so a
    // test for values beyond the limits would not catch it.
    for (const char* wrong : {"", "48.8", "a,b", "91,0", "0,181", "1,2,3,4", "1,,2", "nan,1"}) {
        error.clear();
        EXPECT_FALSE(source().apply(wrong, &error)) << wrong;
        EXPECT_FALSE(error.empty()) << wrong;
    }
    // Neither the refused commands nor the status and on/off commands disturbed the position set
    // first.
    EXPECT_EQ(source().location()->latitude, 48.832);
}
