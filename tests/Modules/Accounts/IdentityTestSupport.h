// The screen fixture of the visit-account log-in and the identities: the demo event, the organiser-server
// stand-in with its "auth/login", a configuration and a device that name it, a credential store of the
// test's own, clean identity records in the user defaults, and a root navigation controller to present over.
#pragma once

#include "Base/Core/HVAppConfig.h"
#include "Base/Core/HVDevice.h"
#include "Base/Model/HVAccount.h"
#include "Base/Model/HVNetworkingModule.h"
#include "Base/Model/HVVisit.h"
#include "Base/Model/HVVisitModule.h"
#include "Base/Network/HVRequest.h"
#include "Base/UI/HVAuthenticationGate.h"
#include "Base/UI/HVNavigationController.h"
#include "Base/UI/HVSocialNetworkId.h"
#include "Base/UI/HVSocialSharing.h"
#include "Platform/Device/Keychain.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UI/AlertView.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/TextField.h"
#include "Platform/UI/Window.h"
#include "tests/Base/Network/NetworkTestSupport.h"
#include "tests/Base/UI/ScreenTestSupport.h"
#include "tools/eventserver/EventServer.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Writes down what the log-in form tells its delegate.
struct RecordingGateDelegate : HVAuthenticationViewControllerDelegate {
    std::vector<std::string> calls;
    std::shared_ptr<HVAccount> account;
    void didAuthenticate(ui::ViewController*, const std::shared_ptr<HVAccount>& authenticated) override {
        calls.push_back("didAuthenticate");
        account = authenticated;
    }
    void didFail(ui::ViewController*) override { calls.push_back("didFail"); }
};

class IdentityTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        static bool imagesFound = false;
        if (!std::exchange(imagesFound, true))
            ui::Application::shared().addImageSearchPath(SARVIK_SOURCE_DIR "/Resources");
        device::Keychain::setShared(device::Keychain::fileKeychain((folder / "credentials.json").string()));
        logSink = fnd::setLogSink([this](std::string_view line) {
            std::lock_guard lock(logMutex);
            log += std::string(line) + "\n";
        });
        forgetIdentities();

        config = std::make_shared<HVAppConfig>(configInfo("http://127.0.0.1:1"));
        eventserver::Options options;
        options.apiKey3 = config->apiKey3();
        options.apiKey4 = config->apiKey4();
        server = std::make_unique<eventserver::EventServer>(options);
        ASSERT_TRUE(server->start());
        config = std::make_shared<HVAppConfig>(configInfo(server->baseURL()));
        device = std::make_shared<HVDevice>(testDeviceSources("en", "GB"));
        HVRequestEnvironment environment;
        environment.config = [this] { return config; };
        environment.device = [this] { return device; };
        environment.runningEventId = [this] { return std::optional<std::int64_t>(event->idValue()); };
        HVRequestEnvironment::set(environment);

        visitModule = std::dynamic_pointer_cast<HVVisitModule>(event->moduleWithName("visit"));
        networkingModule = std::dynamic_pointer_cast<HVNetworkingModule>(event->moduleWithName("networking"));
        ASSERT_TRUE(visitModule && visitModule->account() && networkingModule);
        account = visitModule->account();

        root = std::make_shared<HVViewController>();
        nav = HVNavigationControllerIPhone::make(root);
        show(nav);
    }

    void TearDown() override {
        setAuthenticationPresenter({});
        setSocialNetworkSelectionFactory({});
        setTextEditFactory({});
        server.reset();
        fnd::RunLoop::main().runUntilIdle();
        HVRequestEnvironment::set({});
        fnd::setLogSink(logSink);
        device::Keychain::setShared(nullptr);
        forgetIdentities();
        ScreenTest::TearDown();
    }

    // The user defaults outlive a test: each starts with no identity connected.
    static void forgetIdentities() {
        auto& defaults = fnd::UserDefaults::standard();
        for (const char* name : {"Badge", "Xing", "Facebook", "Twitter", "LinkedIn"}) {
            defaults.removeObjectForKey(std::string(name) + "Id");
            defaults.removeObjectForKey(std::string(name) + "Id_friends");
        }
        defaults.removeObjectForKey(HVNetworkingIdentityKey);
        defaults.synchronize();
    }

    static fnd::Value configInfo(const std::string& base) {
        fnd::Value sarvik = fnd::Value::dictionary({
            {"eventId", 42},
            {"server", fnd::Value::dictionary({{"3", base}, {"4", base}})},
            {"secrets", fnd::Value::dictionary({{"apiKey3Seed", "abcdefghijklmnopqrstuvwxyz012345"},
                                                {"apiKey4", "K4K4K4K4K4K4K4K4K4K4K4K4K4K4K4K4K4K"}})},
        });
        return fnd::Value::dictionary({{"CFBundleShortVersionString", "2.5"},
                                       {"CFBundleIdentifier", "com.sarvik.tests"},
                                       {"Sarvik", sarvik}});
    }

    // Lets the stand-in answer (real time) while screens move on the virtual clock.
    bool runUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            fnd::RunLoop::main().runUntil([] { return false; }, 0.02);
            driver.wait(0.05);
        }
        return true;
    }

    // The screen presented over the root navigation controller, inside its modal navigation controller.
    template <typename T> std::shared_ptr<T> presented() const {
        auto* stack = dynamic_cast<ui::NavigationController*>(nav->presentedViewController().get());
        return stack && !stack->viewControllers().empty()
                   ? std::dynamic_pointer_cast<T>(stack->viewControllers().front())
                   : nullptr;
    }

    // Types into the text field of the row with that title, as a user would.
    void fill(const std::string& title, const std::string& text) {
        for (const auto& view : driver.findAll(title))
            if (auto field = std::dynamic_pointer_cast<ui::TextField>(view)) {
                driver.tap(driver.screenCenter(*field));
                field->setText("");
                driver.type(text);
                return;
            }
        ADD_FAILURE() << "no field " << title;
    }

    // The alerts on screen, oldest first.
    static std::vector<std::shared_ptr<ui::AlertView>> shownAlerts() {
        std::vector<std::shared_ptr<ui::AlertView>> alerts;
        for (ui::Window* window : ui::Application::shared().windows())
            for (const auto& view : window->subviews())
                if (auto alert = std::dynamic_pointer_cast<ui::AlertView>(view); alert && alert->isVisible())
                    alerts.push_back(alert);
        return alerts;
    }
    // "title|message" of the last alert shown, which is then dismissed with its first button; empty for none.
    std::string takeAlert() {
        auto alerts = shownAlerts();
        if (alerts.empty())
            return {};
        auto alert = alerts.back();
        std::string text = alert->title() + "|" + alert->message();
        alert->dismissWithClickedButtonIndex(0, false);
        driver.settle();
        return text;
    }

    std::string capturedLog() {
        std::lock_guard lock(logMutex);
        return log;
    }

    std::shared_ptr<HVAppConfig> config;
    std::shared_ptr<HVDevice> device;
    std::unique_ptr<eventserver::EventServer> server;
    std::shared_ptr<HVVisitModule> visitModule;
    std::shared_ptr<HVNetworkingModule> networkingModule;
    std::shared_ptr<HVAccount> account;
    std::shared_ptr<HVViewController> root;
    std::shared_ptr<HVNavigationControllerIPhone> nav;
    fnd::LogSink logSink;
    std::mutex logMutex;
    std::string log;
};
