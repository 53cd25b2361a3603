// The demo event imported into an in-memory store, services that write down what screens ask of them, and a
// headless driver: the fixture of the screen tests.
#pragma once

#include "Base/Model/EventModel.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVMenuModule.h"
#include "Base/Model/ImportOperation.h"
#include "Base/UI/HVButton.h"
#include "Base/UI/HVScreenRegistry.h"
#include "Base/UI/HVScreenServices.h"
#include "Base/UI/HVViewController.h"
#include "Platform/Foundation/JSON.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Coordinator.h"
#include "Platform/UI/Driver.h"
#include "Platform/UI/Window.h"
#include "tests/Platform/Foundation/EmptyDefaults.h"
#include "tests/Platform/UI/ShownAlerts.h"
#include "tools/demoevent/Bzip2.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

// Services of a running demo event; every call the screens make is written to `log`.
class RecordingServices : public HVScreenServices {
public:
    // Entries stand in call order and begin with a word for the call, which is what take() selects
    // by.
    std::vector<std::string> log;
    // While this is null the services report no event manager and no event id.
    std::shared_ptr<HVEvent> runningEvent;
    std::shared_ptr<store::Context> context;
    // Left empty, there is no ads manager; once set, the same ads are given for every module name.
    std::optional<HVAdSet> ads;
    std::shared_ptr<HVNotification> pending;
    std::function<void()> urlHandler;
    bool camera = true;

    bool hasEventManager() const override { return runningEvent != nullptr; }
    const void* eventManagerObject() const override { return this; }
    std::optional<std::int64_t> eventId() const override {
        return runningEvent ? std::optional<std::int64_t>(runningEvent->idValue()) : std::nullopt;
    }
    std::shared_ptr<HVEvent> event() const override { return runningEvent; }
    std::shared_ptr<store::Context> managedObjectContext() const override { return context; }
    void checkUpdateWithThreshold(bool threshold) override {
        log.push_back(threshold ? "checkUpdate(threshold)" : "checkUpdate");
    }
    bool applyUpdate() override {
        log.push_back("applyUpdate");
        return false;
    }
    void saveContext() override { log.push_back("saveContext"); }
    std::shared_ptr<HVNotification> notification() const override { return pending; }
    void setNotification(std::shared_ptr<HVNotification> n) override { pending = std::move(n); }
    // Data is added after a space only when present: code "A" gives "stat A", and with data "x" it
    // gives "stat A x".
    void addStatCode(const std::string& code, const std::optional<std::string>& data) override {
        log.push_back("stat " + code + (data ? " " + *data : ""));
    }
    // The subsite comes before the categories, so name "Home", subsite 2 and categories a and b
    // give "page Home 2 a b".
    void sendPage(const std::string& name, std::uint64_t subsite,
                  const std::vector<std::string>& categories) override {
        std::string line = "page " + name + " " + std::to_string(subsite);
        for (const auto& c : categories)
            line += " " + c;
        log.push_back(line);
    }
    void sendClick(const std::string& name, int type, std::uint64_t subsite,
                   const std::vector<std::string>& categories) override {
        std::string line = "click " + name + " " + std::to_string(type) + " " + std::to_string(subsite);
        for (const auto& c : categories)
            line += " " + c;
        log.push_back(line);
    }
    // The flag is not logged, so a test cannot tell from the entry which value was passed.
    void sendAdvertisement(const HVAdInfo& ad, bool, const std::string& moduleName) override {
        log.push_back("advert " + ad.name + " " + moduleName);
    }
    bool hasAdsManager() const override { return ads.has_value(); }
    std::optional<HVAdSet> adsForModuleNamed(const std::string&) const override { return ads; }
    void downloadAds() override { log.push_back("downloadAds"); }
    void registerForRemoteNotification() override { log.push_back("registerForRemoteNotification"); }
    void sendRemoteNotificationToken() override { log.push_back("sendRemoteNotificationToken"); }
    // Hands the handler over once: the exchange leaves an empty function behind, which a second
    // call returns.
    std::function<void()> takeUrlHandler() override { return std::exchange(urlHandler, {}); }
    void launchEventId(std::int64_t id) override { log.push_back("launch " + std::to_string(id)); }
    void startBeaconMonitoringIfNeeded() override {}
    bool isCameraAvailable() const override { return camera; }

    // The entries of the log that start with the prefix, taken out of it.
    std::vector<std::string> take(const std::string& prefix = "") {
        // Searching backwards from position 0 can match only at the start of the line, so this is
        // a prefix test. The empty default matches every entry and empties the log; "checkUpdate"
        // also takes "checkUpdate(threshold)". Both parts keep their order.
        std::vector<std::string> taken, kept;
        for (auto& line : log)
            (line.rfind(prefix, 0) == 0 ? taken : kept).push_back(line);
        log = kept;
        return taken;
    }
};

// Gives each test its own store, event, services and registry. A derived fixture that overrides
// SetUp has to call this one first, because the shared services and registry are put in place
// here.
class ScreenTest : public ::testing::Test {
protected:
    // The driver is built with the fixture, before SetUp, so a derived class picks the device
    // through this constructor. options() is static because it runs before the members exist.
    explicit ScreenTest(ui::Device device = ui::Device::iPhone()) : driver(options(device)) {}

    static ui::Driver::Options options(ui::Device device) {
        ui::Driver::Options o;
        o.device = std::move(device);
        return o;
    }

    void SetUp() override {
        const char* tmp = std::getenv("SARVIK_TEST_TMP");
        // Named after the running test and emptied first, so files left by an earlier run cannot
        // show up in this one.
        folder = std::filesystem::path(tmp ? tmp : "/tmp") /
                 ("screens-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        static bool defaultsPlaced = false;
        if (!defaultsPlaced) {
            // Set once per process, with the process id in the name so that test programs running
            // side by side do not share defaults. The file lies beside the test folders because
            // those are deleted and made anew.
            fnd::UserDefaults::setStandardPath(
                (folder.parent_path() / ("screens-defaults-" + std::to_string(::getpid()) + ".plist"))
                    .string());
            defaultsPlaced = true;
        }
        // Needed for every test, since the tests of one process share the defaults file.
        emptyStandardDefaults();

        // Each step needs the one before: model, coordinator, store, context, event. A failed
        // ASSERT leaves this function at once, and googletest then skips the test body.
        ASSERT_TRUE(eventModel());
        coordinator = store::Coordinator::create(eventModel());
        ASSERT_TRUE(coordinator->addInMemoryStore());
        context = store::Context::create(coordinator);
        event = HVEvent::insertInManagedObjectContext(*context);
        // The parser is given the event before either file is read, and the same parser then
        // serves both.
        parser.setEvent(event);
        std::optional<HVError> error;
        ASSERT_TRUE(event->parseJSON(shipped("Event.json"), &parser, 3, &error));
        ASSERT_TRUE(event->parseModulesJSON(shipped("Modules.json"), &parser, 4, &error));
        ASSERT_TRUE(context->save());
        services = std::make_shared<RecordingServices>();
        services->runningEvent = event;
        services->context = context;
        HVScreenServices::setShared(services);
        // Each test starts with no screen registered.
        registry = std::make_shared<HVScreenRegistry>();
        HVScreenRegistry::setShared(registry);
    }

    // Alerts are dismissed while the services and the registry are still in place, because what an
    // answer sets going may ask for them. Only then are the shared pointers cleared, so that the
    // next test cannot reach this one's objects.
    void TearDown() override {
        // What an answer sets going (a form closing, its animation) ends before the test does.
        if (dismissShownAlerts() > 0)
            driver.wait(1);
        HVScreenServices::setShared(nullptr);
        HVScreenRegistry::setShared(nullptr);
    }

    // A shipped file of the demo event, unpacked and parsed once per test program: every screen test imports
    // the event's two files, and a copy shares the parsed value (a change to it copies it first).
    static fnd::Value shipped(const char* name) {
        // Keyed by file name; the transparent comparison allows the lookup by string_view without
        // building a string.
        static std::map<std::string, fnd::Value, std::less<>> parsed;
        if (auto found = parsed.find(std::string_view(name)); found != parsed.end())
            return found->second;
        auto text = demoevent::readBzip2File(std::string(SARVIK_SOURCE_DIR "/Resources/Event42/") + name);
        EXPECT_TRUE(text) << name;
        // The check above is an EXPECT because ASSERT cannot be used in a function that returns a
        // value. A failed read is not stored, so the next call tries the file again.
        if (!text)
            return fnd::Value();
        return parsed.emplace(name, fnd::parseJSON(*text)).first->second;
    }

    // Null when the event has no module of that name or when it is of another class.
    std::shared_ptr<HVMenuModule> menuModule() const {
        return std::dynamic_pointer_cast<HVMenuModule>(event->moduleWithName("menu"));
    }

    // Shows the controller as the window's root and lets it settle.
    void show(const std::shared_ptr<ui::ViewController>& root) {
        ui::ViewController::setRootViewController(driver.mainWindow(), root);
        driver.settle();
    }

    // Taps the menu's entry button of that title and lets what it opens run for `seconds`; false when no
    // button shows the title.
    bool tapMenuEntry(const std::string& title, double seconds = 1) {
        // Several views can show the title, for example a label; the first HVButton among them
        // decides, and if its tap fails no other is tried. Passing 0 seconds skips the wait, so a
        // test can look at the state right after the tap.
        for (const auto& view : driver.findAll(title))
            if (auto button = std::dynamic_pointer_cast<HVButton>(view)) {
                if (!driver.tap(*button))
                    return false;
                if (seconds > 0)
                    driver.wait(seconds);
                return true;
            }
        return false;
    }

    // Declared first, so it is destroyed last, after the event, the services and the registry
    // below.
    ui::Driver driver;
    std::filesystem::path folder;
    std::shared_ptr<store::Coordinator> coordinator;
    std::shared_ptr<store::Context> context;
    std::shared_ptr<HVEvent> event;
    ImportOperation parser;
    std::shared_ptr<RecordingServices> services;
    std::shared_ptr<HVScreenRegistry> registry;
};
