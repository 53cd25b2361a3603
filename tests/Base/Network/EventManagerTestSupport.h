// An event manager of event 42 against the organiser-server stand-in, with its own caches, shipped-data
// folder and user defaults, recording what it tells its delegate, its statistics and its loading windows.
#pragma once

#include "NetworkTestSupport.h"

#include "Base/App/UIApplicationServices.h"
#include "Base/Model/HVEvent.h"
#include "Base/Network/HVEventManager.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Directories.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Store/Context.h"
#include "tools/demoevent/Bzip2.h"

#include <filesystem>
#include <fstream>

// Writes down the manager's callbacks as short words in the order they arrive. Each callback adds
// one entry, which is what waitForDelegate counts.
struct RecordingManagerDelegate : HVEventManagerDelegate {
    std::vector<std::string> calls;
    std::function<void(HVEventManager&)> onStart;
    void eventManagerDidStart(HVEventManager& manager) override {
        calls.push_back("start");
        // Runs inside the callback, after "start" is recorded, so a test can act on the manager at
        // that very moment. Calling an empty function would throw, hence the check.
        if (onStart)
            onStart(manager);
    }
    void eventManagerFailedToStart(HVEventManager&) override { calls.push_back("failed"); }
    void eventManagerUpdateFailedNoNetwork(HVEventManager&) override { calls.push_back("noNetwork"); }
    void eventManagerUpdateFailed(HVEventManager&) override { calls.push_back("updateFailed"); }
};

// Keeps codes and counts sends without sending anything; sendStats reports 0 in every case.
struct RecordingStats : HVStatsManaging {
    std::vector<std::pair<std::string, std::optional<std::string>>> stats;
    int sends = 0;
    void addStatCode(const std::string& code, const std::optional<std::string>& data) override {
        stats.emplace_back(code, data);
    }
    std::size_t sendStats() override {
        ++sends;
        return 0;
    }
};

// Builds a closed world for one manager: folders, defaults, clock and factories are in place
// before a test calls makeManager or startManager, and they outlast the manager on the way down.
class EventManagerTest : public NetworkTest {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Suite and test name make the folder unique. It is emptied here and not in TearDown, so a
        // test's files stay on disk until that test runs again.
        root = std::filesystem::path(std::getenv("SARVIK_TEST_TMP")) / "eventmanager" /
               (std::string(info->test_suite_name()) + "." + info->name());
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "bundle");
        fnd::setCachesDirectory((root / "Caches").string());
        fnd::Bundle::setMainPath((root / "bundle").string());
        // A local static is initialised once per process, so the path of the defaults is set by
        // the first test only. Later tests share that file, which is why the keys below are
        // removed each time.
        static bool defaultsSet = [] {
            fnd::UserDefaults::setStandardPath(
                (std::filesystem::path(std::getenv("SARVIK_TEST_TMP")) / "eventmanager-defaults.plist")
                    .string());
            return true;
        }();
        (void)defaultsSet;
        auto& defaults = fnd::UserDefaults::standard();
        defaults.removeObjectForKey("HVEventManagerLastUpdateKey.42");
        defaults.removeObjectForKey(HVEventManagerDoNotShowNetworkAlertView);
        NetworkTest::SetUp();
        fnd::Clock::setCurrent(clock);
        runningEventId = 42;

        stats = std::make_shared<RecordingStats>();
        // The store's coordinator is ignored and the same recorder returned each time, so a test
        // finds the statistics in one place. Both factories capture the fixture and must be
        // cleared before it goes.
        HVEventManager::setStatsManagerFactory([this](std::shared_ptr<store::Coordinator>) { return stats; });
        HVLoadingWindowInterface::setFactory([this] {
            auto window = std::make_shared<HVHeadlessLoadingWindow>();
            windows.push_back(window);
            return window;
        });
        delegate = std::make_shared<RecordingManagerDelegate>();
    }

    // The order matters: the manager is cancelled and released, then drain lets remaining work end
    // while recorders, factories and folders still exist. Only after that are the factories
    // cleared and the paths reset.
    void TearDown() override {
        if (manager)
            manager->cancel();
        manager.reset();
        drain();
        HVEventManager::setStatsManagerFactory({});
        HVLoadingWindowInterface::setFactory({});
        NetworkTest::TearDown();
        fnd::Clock::setCurrent(nullptr);
        fnd::Bundle::setMainPath("");
        fnd::setCachesDirectory("");
    }

    // Returns a manager that is not started yet, so a test can still adjust it. Event and delegate
    // are set here because waitForDelegate sees nothing without the delegate.
    std::shared_ptr<HVEventManager> makeManager() {
        auto made = HVEventManager::create(uiApplicationServices());
        made->setEventId(42);
        made->setDelegate(delegate);
        return made;
    }

    // Starts a new manager and runs the main loop until it started or failed.
    void startManager() {
        // Stored in the member before the start, so TearDown can cancel it even if the test ends
        // early.
        manager = makeManager();
        manager->start();
        waitForDelegate();
    }

    // Counts all callbacks since SetUp, not new ones: after "start", waiting for an update result
    // takes calls = 2. Returns false if 30 seconds pass first.
    bool waitForDelegate(std::size_t calls = 1) {
        return fnd::RunLoop::main().runUntil([&] { return delegate->calls.size() >= calls; }, 30);
    }

    // Runs the main loop until no import, download or other work is left anywhere in the process.
    void drain() { EXPECT_TRUE(settled()); }

    // Writes a shipped file of event 42 (bzip2 unless raw bytes are given).
    void ship(const std::string& name, const std::string& text) {
        auto folder = root / "bundle" / "Event42";
        std::filesystem::create_directories(folder);
        // The temporary stream closes at the end of the statement, so the file is complete when
        // the function returns.
        std::ofstream(folder / name, std::ios::binary) << demoevent::compressBzip2(text).value();
    }
    // Writes the bytes untouched, so a test can also ship content that is not valid bzip2.
    void shipRaw(const std::string& name, const std::string& bytes) {
        auto folder = root / "bundle" / "Event42";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / name, std::ios::binary) << bytes;
    }

    std::string storePath() const { return (root / "Caches" / "Sarvik" / "42" / "event.sqlite").string(); }

    // Request paths the stand-in saw, error reports left out unless asked.
    std::vector<std::string> paths(bool withReports = false) const {
        std::vector<std::string> out;
        // Entries read like "GET /path", in the order the server lists them. Error reports are
        // matched by their exact path.
        for (const auto& request : server->requests())
            if (withReports || request.path != "/api/error/mail")
                out.push_back(request.method + " " + request.path);
        return out;
    }

    // Fills in the event and the modules only; the other content fields keep their defaults.
    void publish(const std::string& event, const std::string& modules) {
        eventserver::EventContent content;
        content.eventJSON = event;
        content.modulesJSON = modules;
        server->publish(42, content);
    }

    // The version appears at both levels: ("Fair", 3) gives
    // {"event":{"version":3,"data":{"id":42,"name":"Fair","version":3}}}. The name is pasted in
    // unescaped, so it must not contain quotes or backslashes.
    static std::string eventJSON(const std::string& name, int version = 3) {
        return R"({"event":{"version":)" + std::to_string(version) + R"(,"data":{"id":42,"name":")" + name +
               R"(","version":)" + std::to_string(version) + "}}}";
    }

    std::filesystem::path root;
    std::shared_ptr<RecordingStats> stats;
    std::vector<std::shared_ptr<HVHeadlessLoadingWindow>> windows;
    std::shared_ptr<RecordingManagerDelegate> delegate;
    std::shared_ptr<HVEventManager> manager;
};
