// The whole application headless for tests: its own home folders, a configuration pointing at the
// organiser-server stand-in on loopback, an application bundle (the shipped one, or a copy with a changed
// demo event) and the runner that drives it.
#pragma once

#include "Base/App/HVAppDelegate.h"
#include "Base/App/HVHeadlessRunner.h"
#include "Base/Core/HVAppConfig.h"
#include "Base/Core/LinkURL.h"
#include "Platform/Crypto/Crypto.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Directories.h"
#include "Platform/Foundation/JSON.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/Uuid.h"
#include "Platform/UI/AlertView.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Window.h"
#include "tests/Platform/Foundation/EmptyDefaults.h"
#include "tools/demoevent/Bzip2.h"
#include "tools/eventserver/EventServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

class AppTest : public ::testing::Test {
public:
    static std::filesystem::path resources() {
        return std::filesystem::path(SARVIK_SOURCE_DIR) / "Resources";
    }

protected:
    void SetUp() override {
        home = std::filesystem::path(std::getenv("SARVIK_TEST_TMP")) / ("app-" + fnd::makeUuidString());
        std::filesystem::create_directories(home);
        fnd::setDocumentsDirectory((home / "Documents").string());
        fnd::setCachesDirectory((home / "Caches").string());
        // One defaults file serves the whole test program: emptied before each test.
        static bool pathSet = [] {
            fnd::UserDefaults::setStandardPath((std::filesystem::path(std::getenv("SARVIK_TEST_TMP")) /
                                                ("app-defaults-" + fnd::makeUuidString() + ".plist"))
                                                   .string());
            return true;
        }();
        (void)pathSet;
        emptyStandardDefaults();

        eventserver::Options options;
        HVAppConfig keys(info(true, "http://127.0.0.1:1"));
        options.apiKey3 = keys.apiKey3();
        options.apiKey4 = keys.apiKey4();
        options.timestamp = 1'700'000'123;
        server = std::make_unique<eventserver::EventServer>(options);
        ASSERT_TRUE(server->start());
    }

    void TearDown() override {
        // An alert still up holds itself through its window, and would be reported as leaked: one that came
        // in real time at the end of a test (an event failing to start) is put away first.
        for (int i = 0; i < 10 && runner; ++i) {
            auto alert = shownAlert();
            if (!alert)
                break;
            alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
        }
        runner.reset();
        server.reset();
        HVAppConfig::setCurrent(nullptr);
        fnd::Bundle::setMainPath("");
        fnd::setDocumentsDirectory("");
        fnd::setCachesDirectory("");
        fnd::RunLoop::main().runUntilIdle();
        std::error_code error;
        std::filesystem::remove_all(home, error);
    }

    // The shipped configuration's keys and colours, pointing at `base`, single-event (event 42) or not.
    static fnd::Value info(bool singleEvent, const std::string& base) {
        fnd::Value plist = fnd::readPropertyList(resources() / "Info.plist");
        fnd::Value sarvik = plist["Sarvik"];
        if (!singleEvent)
            sarvik.remove("eventId");
        sarvik.set("server", fnd::Value::dictionary({{"3", base}, {"4", base}}));
        plist.set("Sarvik", sarvik);
        return plist;
    }

    // A copy of the application bundle whose shipped demo event has its event data changed by `edit`.
    void useBundleWithDemoEvent(const std::function<void(fnd::Value& data)>& edit) {
        auto bundle = home / "Bundle";
        std::filesystem::create_directories(bundle / "Event42");
        std::filesystem::copy(resources() / "Settings.bundle", bundle / "Settings.bundle",
                              std::filesystem::copy_options::recursive);
        for (const auto& entry : std::filesystem::directory_iterator(resources() / "Event42"))
            if (entry.path().filename() != "Event.json")
                std::filesystem::copy(entry.path(), bundle / "Event42" / entry.path().filename());
        auto text = demoevent::readBzip2File((resources() / "Event42" / "Event.json").string());
        ASSERT_TRUE(text);
        fnd::Value json = fnd::parseJSON(*text);
        fnd::Value event = json["event"];
        fnd::Value data = event["data"];
        edit(data);
        event.set("data", data);
        json.set("event", event);
        std::ofstream(bundle / "Event42" / "Event.json", std::ios::binary)
            << *demoevent::compressBzip2(json.toJSON());
        fnd::Bundle::setMainPath(bundle.string());
    }

    void launch(bool singleEvent, ui::Device device = ui::Device::iPhone()) {
        HVAppConfig::setCurrent(std::make_shared<HVAppConfig>(info(singleEvent, server->baseURL())));
        runner = std::make_unique<HVHeadlessRunner>(HVHeadlessRunner::Options{device, 60});
        runner->launch();
    }

    HVAppDelegate& app() { return *runner->delegate(); }
    ui::Driver& driver() { return runner->driver(); }
    // The alert on screen, if any.
    std::shared_ptr<ui::AlertView> shownAlert() {
        for (auto* window : ui::Application::shared().windowsByLevel())
            for (const auto& view : window->subviews())
                if (auto alert = std::dynamic_pointer_cast<ui::AlertView>(view); alert && alert->isVisible())
                    return alert;
        return nullptr;
    }
    // A link of the configured application whose "q" carries the JSON text under the configured key.
    std::string link(const std::string& path, const std::string& plain) {
        auto key = deepLinkKey(*app().config());
        EXPECT_TRUE(key);
        std::string escaped;
        for (char c : AES256EncryptedString(plain, key.value_or(std::vector<std::uint8_t>(32))))
            escaped += c == '+' ? std::string("%2B") : c == '/' ? std::string("%2F") : std::string(1, c);
        return "sarvik://open/" + path + "?q=" + escaped;
    }
    // The visible alert of that title, if any.
    std::shared_ptr<ui::AlertView> alertTitled(const std::string& title) {
        for (auto* window : ui::Application::shared().windowsByLevel())
            for (const auto& view : window->subviews())
                if (auto alert = std::dynamic_pointer_cast<ui::AlertView>(view);
                    alert && alert->isVisible() && alert->title() == title)
                    return alert;
        return nullptr;
    }
    bool waitFor(const std::function<bool()>& condition, double timeout = 120) {
        return runner->runUntil(condition, timeout);
    }
    std::shared_ptr<ui::ViewController> topScreen() {
        auto navigation = app().navigationController();
        return navigation ? navigation->topViewController() : nullptr;
    }
    // Lets the splash, the sponsor and the disclaimer pass (accepting it) until the menu is up.
    bool reachMenu() {
        for (int i = 0; i < 80; ++i) {
            auto navigation = app().navigationController();
            if (isMenu(topScreen()) && navigation && !navigation->presentedViewController())
                return true;
            if (auto alert = shownAlert(); alert && alert->numberOfButtons() > 0)
                driver().tap(alert->buttonTitleAtIndex(alert->numberOfButtons() - 1));
            runner->wait(0.25);
        }
        return false;
    }
    bool menuShown() { return driver().find("HVMenuViewController") != nullptr || isMenu(topScreen()); }
    static bool isMenu(const std::shared_ptr<ui::ViewController>& screen) {
        if (!screen)
            return false;
        auto view = screen->viewIfLoaded();
        return view && view->accessibilityIdentifier() == "HVMenuViewController";
    }

    std::filesystem::path home;
    std::unique_ptr<eventserver::EventServer> server;
    std::unique_ptr<HVHeadlessRunner> runner;
};
