/*
 * Drives the beacon monitor against simulated location and beacon sources and checks what it
 * reports, logs, stores and shows. The fixture replaces the process-wide defaults, clock, log sink
 * and configuration, then builds an in-memory event 42 with one trigger before creating a location
 * manager and the monitor that acts as its delegate. Text commands such as "enter" or "range ..."
 * go to the shared beacon source, travel through the location manager to the monitor, and reach
 * the recorder as sets of beacon identifiers. Delivery runs through the main run loop, so a test
 * has to drain the loop before it looks at results. Because the sources and settings are shared by
 * the process, teardown puts them back for the next test.
 */
#include "Base/App/HVBeaconLocationManager.h"
#include "Base/Core/HVAppConfig.h"
#include "Base/Model/EventModel.h"
#include "Base/Model/HVBeaconModule.h"
#include "Base/Model/HVBeaconTriggerEvaluator.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/ImportOperation.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/JSON.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Coordinator.h"
#include "Platform/UI/AlertView.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <unistd.h>

namespace {

// Upper case on purpose: the configuration below holds the same UUID in lower case, so comparing
// against this constant also checks that the monitor normalises it.
constexpr const char* kMonitorUUID = "76C3D322-3ADD-4CBB-87E5-5E587F9CBA52";

// Keeps one entry for each callback, empty sets included, so a test can tell "reported an empty
// set" from "reported nothing".
class MonitorRecorder : public HVBeaconLocationManagerDelegate {
public:
    void didRangeBeacons(HVBeaconLocationManager&, const std::set<std::string>& beacons) override {
        reports.push_back(beacons);
    }
    std::vector<std::set<std::string>> reports;
};

class BeaconMonitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An unset or empty variable falls back to /tmp.
        const char* root = std::getenv("SARVIK_TEST_TMP");
        auto folder = std::filesystem::path(root && *root ? root : "/tmp") / "BaseApp";
        std::filesystem::create_directories(folder);
        // The process id keeps test programs running side by side out of each other's defaults.
        // Tests within one process share the file, which is why the keys the monitor and module
        // use are removed next.
        fnd::UserDefaults::setStandardPath(
            (folder / ("monitor-" + std::to_string(::getpid()) + ".plist")).string());
        auto& defaults = fnd::UserDefaults::standard();
        for (const char* key :
             {HVBeaconModule::existKey, HVBeaconModule::beaconsKey, HVBeaconModule::triggersKey,
              HVBeaconLocationManager::didShowBeaconOffAlertKey})
            defaults.removeObjectForKey(key);
        // Time stands still unless a test advances it, so timed commands run at exact moments.
        fnd::Clock::setCurrent(clock);
        // The sink captures this fixture, so TearDown has to restore the previous one before the
        // fixture is destroyed.
        previousSink = fnd::setLogSink([this](std::string_view line) { logLines.emplace_back(line); });
        HVAppConfig::setCurrent(std::make_shared<HVAppConfig>(fnd::Value::dictionary(
            {{"CFBundleDisplayName", "Sarvik Demo"},
             {"Sarvik",
              fnd::Value::dictionary(
                  {{"eventId", 42},
                   {"beacons", fnd::Value::dictionary(
                                   {{"enabled", true},
                                    {"proximityUUID", "76c3d322-3add-4cbb-87e5-5e587f9cba52"}})}})}})));
        // Both sources are process-wide singletons: reset drops what an earlier test left, and
        // attach then makes ranging available, which a reset source does not offer.
        device::SimulatedLocationSource::shared().reset();
        source().reset();
        source().attach();

        auto coordinator = store::Coordinator::create(eventModel());
        ASSERT_TRUE(coordinator->addInMemoryStore());
        context = store::Context::create(coordinator);
        event = HVEvent::insertInManagedObjectContext(*context);
        // The same number as the configured eventId, and the key "42" under which the trigger
        // evaluators are looked up in the stored dictionary.
        event->setIdValue(42);
        module = HVBeaconModule::insertInManagedObjectContext(*context);
        module->setEvent(event);
        module->setName(fnd::Value("beacon"));
        ImportOperation parser;
        parser.setEvent(event);
        std::optional<HVError> error;
        // Parsing the list also stores an evaluator for trigger t1 under event 42; the counter
        // tests rely on finding it there.
        ASSERT_TRUE(
            module->parseJSON(fnd::parseJSON(R"({"elements":{"list":[{"_id":"t1","triggerAction":"1"}]}})"),
                              &parser, 4, &error));

        // The location manager must exist first, since makeMonitor sets the new monitor as its
        // delegate.
        location = device::LocationManager::create();
        monitor = makeMonitor();
    }

    // Alerts go first, while the monitor and the run loop still work. The unanimated dismissal
    // takes an alert out of view at once, so the next lookup finds another one or ends the loop.
    void TearDown() override {
        for (auto alert = shownAlert(); alert; alert = shownAlert())
            alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
        fnd::RunLoop::main().runUntilIdle();
        monitor.reset();
        location.reset();
        source().reset();
        device::SimulatedLocationSource::shared().reset();
        HVAppConfig::setCurrent(nullptr);
        fnd::setLogSink(previousSink);
        fnd::Clock::setCurrent(nullptr);
    }

    static device::SimulatedBeaconSource& source() { return device::SimulatedBeaconSource::shared(); }

    // Can be called again within a test to stand for a new launch: the fresh monitor takes over as
    // delegate of the current location manager and reports to the same recorder. The event is
    // looked up through the closure when the monitor asks, so a test that clears the member
    // changes what an existing monitor sees.
    std::shared_ptr<HVBeaconLocationManager> makeMonitor() {
        auto made = HVBeaconLocationManager::initWithDelegate(recorder, [this] { return event; });
        location->setDelegate(made);
        return made;
    }
    // Drains the main loop after the command, so its callbacks have arrived when this returns. A
    // refused command fails the test but leaves only this helper; the test body carries on.
    void apply(const std::string& command) {
        std::string error;
        ASSERT_TRUE(source().apply(command, &error)) << command << ": " << error;
        fnd::RunLoop::main().runUntilIdle();
    }
    // Matches a whole line exactly, not a part of one.
    bool logged(const std::string& line) const {
        return std::find(logLines.begin(), logLines.end(), line) != logLines.end();
    }
    std::shared_ptr<ui::AlertView> shownAlert() {
        for (auto* window : ui::Application::shared().windowsByLevel())
            for (const auto& view : window->subviews())
                if (auto alert = std::dynamic_pointer_cast<ui::AlertView>(view); alert && alert->isVisible())
                    return alert;
        return nullptr;
    }
    // Reads the counter back from the stored dictionary rather than from a live object. -1 means
    // that no evaluator is stored for event 42, which keeps that case apart from a counter of 0.
    std::int64_t storedCount() {
        auto dictionary = HVBeaconModule::decodeTriggersDictionary();
        const auto* set = dictionary ? dictionary->find("42") : nullptr;
        auto evaluators = set ? set->objectsAs<HVBeaconTriggerEvaluator>()
                              : std::vector<std::shared_ptr<HVBeaconTriggerEvaluator>>{};
        return evaluators.empty() ? -1 : evaluators.front()->count;
    }
    // Builds the identifier form used in reports, UUID_major_minor with major 1: beacon(2) ends in
    // "_1_2".
    std::string beacon(int minor) const { return std::string(kMonitorUUID) + "_1_" + std::to_string(minor); }

    std::shared_ptr<fnd::VirtualClock> clock = std::make_shared<fnd::VirtualClock>();
    fnd::LogSink previousSink;
    std::vector<std::string> logLines;
    std::shared_ptr<store::Context> context;
    std::shared_ptr<HVEvent> event;
    std::shared_ptr<HVBeaconModule> module;
    std::shared_ptr<MonitorRecorder> recorder = std::make_shared<MonitorRecorder>();
    std::shared_ptr<device::LocationManager> location;
    std::shared_ptr<HVBeaconLocationManager> monitor;
};

} // namespace

TEST_F(BeaconMonitorTest, RangesInsideTheConfiguredRegionAndReportsOnlyChanges) {
    monitor->startMonitoringWithLocationManager(location);
    fnd::RunLoop::main().runUntilIdle();
    ASSERT_TRUE(monitor->region());
    EXPECT_EQ(monitor->region()->proximityUUID, kMonitorUUID);
    EXPECT_NE(monitor->region()->identifier.find("Sarvik Demo"), std::string::npos);
    EXPECT_NE(monitor->region()->identifier.find(kMonitorUUID), std::string::npos);
    EXPECT_TRUE(monitor->region()->notifyEntryStateOnDisplay);
    EXPECT_TRUE(location->isUpdatingLocation());
    EXPECT_EQ(location->monitoredRegions().size(), 1u);
    EXPECT_TRUE(monitor->bluetoothManager());
    EXPECT_TRUE(logged("Did start monitoring for region '" + monitor->region()->identifier + "'."));

    apply("enter");
    EXPECT_TRUE(logged("Did enter region '" + monitor->region()->identifier + "'."));
    EXPECT_EQ(location->rangedRegions().size(), 1u);

    // Lower-case UUIDs, repeats, any order and other regions' beacons make one set.
    apply("range " + beacon(2) + " 76c3d322-3add-4cbb-87e5-5e587f9cba52_1_1 " + beacon(2) +
          " B9407F30-F5F8-466E-AFF9-25556B57FE6D_1_1");
    // The same two beacons in another order: the set is unchanged, so the count stays at one
    // report.
    apply("range " + beacon(1) + " " + beacon(2));
    ASSERT_EQ(recorder->reports.size(), 1u);
    EXPECT_EQ(recorder->reports[0], (std::set<std::string>{beacon(1), beacon(2)}));
    EXPECT_TRUE(logged("Beacon(s) in range: " + beacon(1) + ", " + beacon(2) + "."));
    apply("range");
    // The first empty range changes {1, 2} to {} and makes the second report; this repeat changes
    // nothing and makes none.
    apply("range");
    ASSERT_EQ(recorder->reports.size(), 2u);
    EXPECT_TRUE(recorder->reports[1].empty());
    EXPECT_TRUE(logged("There is no beacon in range."));
    // The set goes to the user defaults only when saved.
    EXPECT_TRUE(HVBeaconModule::decodeBeacons().empty());

    apply("unknown");
    EXPECT_TRUE(location->rangedRegions().empty());
    apply("range " + beacon(3));
    EXPECT_EQ(recorder->reports.size(), 2u) << "no ranging while the state is unknown";

    monitor->stopMonitoringWithLocationManager(location);
    EXPECT_FALSE(location->isUpdatingLocation());
    EXPECT_TRUE(location->monitoredRegions().empty());
    // With no location manager, stopping and starting only have to return; nothing is checked
    // afterwards.
    monitor->stopMonitoringWithLocationManager(nullptr);
    monitor->startMonitoringWithLocationManager(nullptr);
}

TEST_F(BeaconMonitorTest, LeavingTheRegionResetsTheSetAndTheCountersWithoutAReport) {
    monitor->startMonitoringWithLocationManager(location);
    apply("enter");
    apply("range " + beacon(1));
    ASSERT_EQ(recorder->reports.size(), 1u);
    // Writes 5 into the stored evaluators, so that the 0 expected after the exit can only come
    // from a reset. The lookup is dereferenced unchecked and depends on the evaluator stored in
    // SetUp.
    HVBeaconModule::updateTriggersDictionary([](fnd::Archived& dictionary) {
        for (const auto& evaluator : dictionary.find("42")->objectsAs<HVBeaconTriggerEvaluator>())
            evaluator->count = 5;
    });
    ASSERT_EQ(storedCount(), 5);

    apply("exit");
    EXPECT_TRUE(logged("Did exit region '" + monitor->region()->identifier + "'."));
    EXPECT_TRUE(monitor->beaconIds().empty());
    EXPECT_TRUE(HVBeaconModule::decodeBeacons().empty());
    EXPECT_EQ(storedCount(), 0);
    EXPECT_TRUE(location->rangedRegions().empty());
    // Still the one report from before the exit: leaving empties the set silently.
    EXPECT_EQ(recorder->reports.size(), 1u);

    // Without an open event with beacons, a reset changes nothing.
    apply("enter");
    apply("range " + beacon(1));
    // The monitor's closure now yields no event, so the reset below must leave {1} in place.
    event = nullptr;
    monitor->reset();
    EXPECT_EQ(monitor->beaconIds(), (std::set<std::string>{beacon(1)}));
}

TEST_F(BeaconMonitorTest, TheSavedSetMakesARestartReportOnlyRealChanges) {
    monitor->startMonitoringWithLocationManager(location);
    apply("enter");
    apply("range " + beacon(1));
    monitor->save();

    // The next launch, still inside the region: ranging starts as soon as monitoring does.
    location = device::LocationManager::create();
    // The new monitor reads the saved set while it is being built: beacon 1 is already known
    // below, before monitoring starts.
    monitor = makeMonitor();
    // The recorder outlives the replaced monitor, so its earlier report is dropped before counting
    // again.
    recorder->reports.clear();
    EXPECT_EQ(monitor->beaconIds(), (std::set<std::string>{beacon(1)}));
    monitor->startMonitoringWithLocationManager(location);
    fnd::RunLoop::main().runUntilIdle();
    // No second "enter" was sent; the source still counts as inside, and that alone starts
    // ranging.
    EXPECT_EQ(location->rangedRegions().size(), 1u);
    apply("range " + beacon(1));
    EXPECT_TRUE(recorder->reports.empty());
    // Going from {1} to {1, 4} is a real change and gives the single report.
    apply("range " + beacon(1) + " " + beacon(4));
    ASSERT_EQ(recorder->reports.size(), 1u);
}

TEST_F(BeaconMonitorTest, BluetoothOffWarnsOncePerInstallation) {
    apply("bluetooth off");
    monitor->startMonitoringWithLocationManager(location);
    fnd::RunLoop::main().runUntilIdle();
    auto alert = shownAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), fnd::localizedString("global_beacons"));
    EXPECT_EQ(alert->message(), fnd::localizedString("beacons_bluetooth_off_ios"));
    EXPECT_EQ(alert->buttonTitleAtIndex(alert->cancelButtonIndex()), fnd::localizedString("global_ok"));
    // Put away here so that an alert found later can only be a second one.
    alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
    fnd::RunLoop::main().runUntilIdle();

    // On and off again, a new start, and a new launch: no second alert.
    apply("bluetooth on");
    apply("bluetooth off");
    monitor->startMonitoringWithLocationManager(location);
    fnd::RunLoop::main().runUntilIdle();
    // A new monitor has no memory of the first alert except the flag in the user defaults, checked
    // at the end.
    monitor = makeMonitor();
    monitor->startMonitoringWithLocationManager(location);
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(shownAlert());
    EXPECT_TRUE(fnd::UserDefaults::standard().boolForKey(HVBeaconLocationManager::didShowBeaconOffAlertKey));
}

TEST_F(BeaconMonitorTest, AuthorisationAndFailuresAreOnlyLogged) {
    // Undoes the default permission so that starting has something to ask for; the simulated
    // source grants it.
    device::SimulatedLocationSource::shared().setAuthorizationStatus(
        device::AuthorizationStatus::NotDetermined);
    monitor->startMonitoringWithLocationManager(location);
    fnd::RunLoop::main().runUntilIdle();
    // Starting asked for authorisation at all times.
    EXPECT_EQ(device::LocationManager::authorizationStatus(), device::AuthorizationStatus::Authorized);
    EXPECT_TRUE(logged("Location manager authorization status: authorized always."));
    for (const auto& [command, line] : std::vector<std::pair<std::string, std::string>>{
             {"authorization notdetermined", "not determined"},
             {"authorization restricted", "restricted"},
             {"authorization denied", "denied"},
             {"authorization wheninuse", "authorized when in use"}}) {
        apply(command);
        EXPECT_TRUE(logged("Location manager authorization status: " + line + ".")) << command;
    }
    // Entering starts ranging, so the region is being ranged when the ranging failure arrives.
    apply("enter");
    apply("fail monitoring");
    apply("fail ranging");
    const auto& id = monitor->region()->identifier;
    EXPECT_TRUE(logged("Did fail monitoring for region '" + id + "' with error: region monitoring failed"));
    EXPECT_TRUE(logged("Ranging beacons did fail for region '" + id + "' with error: ranging failed"));
    EXPECT_TRUE(recorder->reports.empty());
}

TEST_F(BeaconMonitorTest, TheSourceReadsCommandsAndTimedFiles) {
    std::string error;
    // An empty command, an unknown one, malformed beacons, unknown states and a failure without
    // its kind. 70000 is above 65535, the largest value a 16-bit minor can hold.
    for (const char* bad : {"", "jump", "range nope", "range A_1", "range A_1_70000", "bluetooth dim",
                            "authorization maybe", "fail"})
        EXPECT_FALSE(source().apply(bad, &error)) << bad;
    EXPECT_FALSE(source().schedule("0 enter\nsoon exit\n", &error));
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    EXPECT_FALSE(source().schedule("1 enter\n2 teleport\n", &error));
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;

    // Undoes the attach from SetUp, so that the availability seen further down comes from the
    // schedule alone.
    source().reset();
    EXPECT_FALSE(device::LocationManager::isRangingAvailable());
    // The comment and the blank line are skipped. The times are seconds on the virtual clock:
    // enter at 0, range at 5, exit at 10.
    ASSERT_TRUE(source().schedule(
        "# a walk through the hall\n\n0 enter\n5 range " + beacon(1) + "\n10 exit\n", &error))
        << error;
    EXPECT_TRUE(device::LocationManager::isRangingAvailable());
    monitor->startMonitoringWithLocationManager(location);
    fnd::RunLoop::main().runUntilIdle();
    // The entry is due at 0, so draining the loop is enough and the clock need not move.
    EXPECT_EQ(source().regionState(), device::RegionState::Inside);
    EXPECT_TRUE(recorder->reports.empty());
    clock->advance(5);
    fnd::RunLoop::main().runUntilIdle();
    ASSERT_EQ(recorder->reports.size(), 1u);
    // The second step of 5 brings the total to 10, when the exit is due.
    clock->advance(5);
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_EQ(source().regionState(), device::RegionState::Outside);
}
