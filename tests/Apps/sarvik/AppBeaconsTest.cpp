/*
 * Drives the running application with simulated beacons and checks what its beacon triggers do:
 * open links, count their firings, report them as statistics and keep their counters over a
 * restart. The fixture attaches the simulated source, launches with beacons switched on and walks
 * to the menu, whose appearance starts the monitoring. From there a test feeds text commands to
 * the source, lets the application run for a moment, then reads the stored counters, the location
 * manager or the windows. The source is shared by the whole process, so its state outlives a
 * runner and has to be reset after each test.
 */
#include "Apps/sarvik/SarvikScreens.h"
#include "Base/App/HVSponsorWindow.h"
#include "Base/Model/HVBeaconModule.h"
#include "Base/Model/HVBeaconTriggerEvaluator.h"
#include "Base/Model/HVEvent.h"
#include "Base/Network/HVEventManager.h"
#include "Base/UI/HVScreenServices.h"
#include "Modules/Menu/HVMenuViewController.h"
#include "Platform/Device/Beacons.h"
#include "Platform/Store/Context.h"
#include "tests/Base/App/AppTestSupport.h"

#include <map>

namespace {

// Has to match the region the demo event monitors: the first test compares the two, and id()
// builds the ranged beacons from it.
constexpr const char* kAppBeaconUUID = "76C3D322-3ADD-4CBB-87E5-5E587F9CBA52";

class AppBeaconsTest : public AppTest {
protected:
    void TearDown() override {
        // The application goes down first, then the source it was using. Without the reset, a
        // source attached here would still be there for the test that needs none.
        AppTest::TearDown();
        device::SimulatedBeaconSource::shared().reset();
    }

    // The demo event published and the application launched with beacons on, up to its menu.
    void launchWithBeacons() {
        auto demo = eventserver::EventServer::loadEventFolder(resources() / "Event42", nullptr);
        ASSERT_TRUE(demo);
        server->publish(42, *demo);
        sarvik::installScreens();
        // Attached before the launch, because an application that finds no source makes neither a
        // beacon manager nor a location manager.
        device::SimulatedBeaconSource::shared().attach();
        launchWithBeaconsConfigured();
        ASSERT_TRUE(untilMenu());
    }
    // Through the splash, the sponsor and the disclaimer (accepted) to the event's menu.
    bool untilMenu() {
        return waitFor([&] {
            // The condition acts as well as checks: each poll taps the last button of an alert
            // that is showing, so the walk moves on until nothing is presented over the menu.
            if (auto alert = shownAlert(); alert && alert->numberOfButtons() > 0)
                driver().tap(alert->buttonTitleAtIndex(alert->numberOfButtons() - 1));
            auto menu = std::dynamic_pointer_cast<HVMenuViewController>(topScreen());
            return menu && !app().navigationController()->presentedViewController();
        });
    }
    // The shipped configuration with beacons on.
    void launchWithBeaconsConfigured() {
        auto plist = info(true, server->baseURL());
        auto sarvik = plist["Sarvik"];
        auto beacons = sarvik["beacons"];
        beacons.set("enabled", true);
        sarvik.set("beacons", beacons);
        plist.set("Sarvik", sarvik);
        // Set before the runner is made. The restart in the first test sets no configuration again
        // and runs on this one.
        HVAppConfig::setCurrent(std::make_shared<HVAppConfig>(plist));
        runner = std::make_unique<HVHeadlessRunner>(HVHeadlessRunner::Options{ui::Device::iPhone(), 60});
        runner->launch();
    }
    void beacon(const std::string& command) {
        // A command the source refuses fails at once with its text; an accepted one gets half a
        // second of run time to take effect.
        ASSERT_TRUE(device::SimulatedBeaconSource::shared().apply(command)) << command;
        runner->wait(0.5);
    }
    // The same text names a beacon in a range command and in the monitor's beaconIds(): id(3) is
    // the UUID followed by "_1_3".
    std::string id(int minor) const { return std::string(kAppBeaconUUID) + "_1_" + std::to_string(minor); }
    // The stored counters of the demo event's triggers.
    std::map<std::string, std::int64_t> counts() {
        // Empty when nothing is stored for event 42. Triggers that never fired are listed with 0,
        // so comparing the whole map also proves that they exist, whereas counts()["b2"] gives 0
        // for a missing trigger too.
        std::map<std::string, std::int64_t> found;
        auto dictionary = HVBeaconModule::decodeTriggersDictionary();
        if (const auto* set = dictionary ? dictionary->find("42") : nullptr)
            for (const auto& evaluator : set->objectsAs<HVBeaconTriggerEvaluator>())
                found[evaluator->triggerId] = evaluator->count;
        return found;
    }
    std::shared_ptr<HVSponsorWindow> sponsorWindow() {
        // Hidden sponsor windows are passed over, so null means that none is visible, not that
        // none exists.
        for (auto* window : ui::Application::shared().windowsByLevel())
            if (auto* sponsor = dynamic_cast<HVSponsorWindow*>(window); sponsor && !sponsor->isHidden())
                return std::static_pointer_cast<HVSponsorWindow>(sponsor->shared_from_this());
        return nullptr;
    }
};

} // namespace

TEST_F(AppBeaconsTest, AFiringOpensItsLinkRecordsItAndTheCountersSurviveARestart) {
    launchWithBeacons();
    auto monitor = app().beaconLocationManager();
    auto location = app().locationManager();
    ASSERT_TRUE(monitor && location);
    EXPECT_FALSE(location->pausesLocationUpdatesAutomatically());
    // The menu started monitoring on its appearance.
    ASSERT_EQ(location->monitoredRegions().size(), 1u);
    EXPECT_EQ(location->monitoredRegions()[0].proximityUUID, kAppBeaconUUID);

    beacon("enter");
    beacon("range " + id(1));
    // The entrance's trigger fired: its splash link shows the sponsor window.
    EXPECT_TRUE(sponsorWindow());
    EXPECT_EQ(counts(), (std::map<std::string, std::int64_t>{{"b1", 1}, {"b2", 0}, {"b3", 0}}));
    // Long enough for the sponsor window to close by itself.
    runner->wait(6);
    EXPECT_FALSE(sponsorWindow());

    // The hall: counted twice, then the desk fires the welcome alert.
    beacon("range " + id(2));
    // Beacon 2 was already in range, yet b2 goes from 1 to 2 with this changed set; beacon 3 alone
    // then takes it to 3.
    beacon("range " + id(2) + " " + id(1));
    EXPECT_EQ(counts()["b2"], 2);
    EXPECT_EQ(counts()["b1"], 1) << "countE(0) is false after the first firing";
    EXPECT_FALSE(shownAlert());
    beacon("range " + id(3));
    auto alert = shownAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Product hall");
    alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
    EXPECT_EQ(counts()["b2"], 3);

    // The firings reach the stand-in with the other statistics.
    server->clearRequests();
    // The requests were cleared just before, so the first upload found below is one sent since
    // then.
    ui::Application::shared().enterBackground();
    ASSERT_TRUE(waitFor([&] { return !server->requests("/api/send/stats").empty(); }, 20));
    std::string lines = server->requests("/api/send/stats")[0].formValues()["stats"];
    EXPECT_NE(lines.find("code:BEACON,data:b1,"), std::string::npos) << lines;
    EXPECT_NE(lines.find("code:BEACON,data:b2,"), std::string::npos) << lines;
    ui::Application::shared().enterForeground();

    // A restart inside the region keeps the counters and the set: the same beacons report nothing.
    app().applicationWillTerminate();
    // Destroyed before the next one is made: assigning directly would build the new runner while
    // the old one still lived. The source is left as it is, still inside the region with beacon 3
    // in range.
    runner.reset();
    runner = std::make_unique<HVHeadlessRunner>(HVHeadlessRunner::Options{ui::Device::iPhone(), 60});
    runner->launch();
    ASSERT_TRUE(untilMenu());
    EXPECT_EQ(app().beaconLocationManager()->beaconIds(), (std::set<std::string>{id(3)}));
    EXPECT_EQ(counts(), (std::map<std::string, std::int64_t>{{"b1", 1}, {"b2", 3}, {"b3", 0}}));
    // Had the set been lost, beacon 3 would look new, as it did when it took b2 from 2 to 3, and
    // the count would go up again.
    beacon("range " + id(3));
    EXPECT_EQ(counts()["b2"], 3);
}

TEST_F(AppBeaconsTest, TheScreensStopStartAndResetTheMonitor) {
    launchWithBeacons();
    auto monitor = app().beaconLocationManager();
    auto location = app().locationManager();
    ASSERT_TRUE(monitor && location);
    auto services = HVScreenServices::shared();
    beacon("enter");
    beacon("range " + id(2));
    ASSERT_EQ(counts()["b2"], 1);

    // The options panel's keyboard.
    services->stopBeaconMonitoring();
    // Stopping ends location updates, region monitoring and ranging together; the start below
    // brings them back without another "enter" command.
    EXPECT_FALSE(location->isUpdatingLocation());
    EXPECT_TRUE(location->monitoredRegions().empty());
    EXPECT_TRUE(location->rangedRegions().empty());
    services->startBeaconMonitoring();
    runner->wait(0.5);
    EXPECT_TRUE(location->isUpdatingLocation());
    EXPECT_EQ(location->rangedRegions().size(), 1u) << "still inside: ranging again";

    // The global search's service text.
    services->resetBeaconMonitoring();
    // A reset forgets both the beacons in range and the counts of their triggers.
    EXPECT_TRUE(monitor->beaconIds().empty());
    EXPECT_EQ(counts()["b2"], 0);

    // Without a beacon module, the menu's appearance starts nothing.
    services->stopBeaconMonitoring();
    auto event = app().eventManager()->event();
    auto module = event->moduleWithName("beacon");
    ASSERT_TRUE(module);
    // Monitoring is already stopped here, so an empty region list shows that the call started
    // nothing. Putting the same module back makes the same call start it.
    event->removeModulesObject(module);
    services->startBeaconMonitoringIfNeeded();
    EXPECT_TRUE(location->monitoredRegions().empty());
    event->addModulesObject(module);
    services->startBeaconMonitoringIfNeeded();
    EXPECT_EQ(location->monitoredRegions().size(), 1u);
}

TEST_F(AppBeaconsTest, WithoutBeaconSupportNothingIsMade) {
    // Beacons on in the configuration, but no source: as a device without beacon support.
    launchWithBeaconsConfigured();
    EXPECT_FALSE(app().beaconLocationManager());
    EXPECT_FALSE(app().locationManager());
    // With no manager to forward to, both calls must simply return; reaching the end of the test
    // is the check.
    HVScreenServices::shared()->startBeaconMonitoring();
    HVScreenServices::shared()->resetBeaconMonitoring();
}
