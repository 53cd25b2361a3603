// The screen fixture of the visit-account log-in and the identities: the visit screens' fixture (the demo
// event, the organiser-server stand-in, a configuration and a device that name it, a root navigation
// controller) with a credential store of the test's own, a captured log and no identity connected.
#pragma once

#include "Base/Model/HVAccount.h"
#include "Base/UI/HVAuthenticationGate.h"
#include "Base/UI/HVSocialNetworkId.h"
#include "Base/UI/HVSocialSharing.h"
#include "Platform/Device/Keychain.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/Base/Network/AttendeeTestSupport.h"
#include "tests/Modules/Visit/VisitTestSupport.h"
#include "tests/Platform/Foundation/Settled.h"
#include "tests/Platform/UI/ScreenAtRest.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Writes down what the log-in form tells its delegate.
struct RecordingGateDelegate : HVAuthenticationViewControllerDelegate {
    std::vector<std::string> calls;
    std::shared_ptr<HVAccount> account;
    std::function<void()> whenAuthenticated; // looks at the screens as the success is told
    void didAuthenticate(ui::ViewController*, const std::shared_ptr<HVAccount>& authenticated) override {
        calls.push_back("didAuthenticate");
        account = authenticated;
        if (whenAuthenticated)
            whenAuthenticated();
    }
    void didFail(ui::ViewController*) override { calls.push_back("didFail"); }
};

class IdentityTest : public VisitTest {
protected:
    void SetUp() override {
        VisitTest::SetUp();
        device::Keychain::setShared(device::Keychain::fileKeychain((folder / "credentials.json").string()));
        logSink = fnd::setLogSink([this](std::string_view line) {
            std::lock_guard lock(logMutex);
            log += std::string(line) + "\n";
        });
        forgetIdentities();
        account = visitModule->account();
        ASSERT_TRUE(account);
    }

    void TearDown() override {
        registry->install<HVAuthenticationSlot>({});
        registry->install<HVSocialNetworkSelectionSlot>({});
        registry->install<HVTextEditSlot>({});
        fnd::setLogSink(logSink);
        device::Keychain::setShared(nullptr);
        forgetIdentities();
        VisitTest::TearDown();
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

    // Lets the stand-in answer while screens move on the virtual clock.
    bool runUntil(const std::function<bool()>& done) { return untilDone(driver, done); }

    // The screen presented over the root navigation controller, inside its modal navigation controller.
    template <typename T> std::shared_ptr<T> presented() const {
        auto* stack = dynamic_cast<ui::NavigationController*>(nav->presentedViewController().get());
        return stack && !stack->viewControllers().empty()
                   ? std::dynamic_pointer_cast<T>(stack->viewControllers().front())
                   : nullptr;
    }

    void fill(const std::string& title, const std::string& text) { fillField(driver, title, text); }

    // "title|message" of the last alert shown, which is then dismissed with its first button; empty for none.
    std::string takeAlert() {
        auto alert = lastAlert();
        if (!alert)
            return {};
        std::string text = alertText(alert);
        alert->dismissWithClickedButtonIndex(0, false);
        driver.settle();
        return text;
    }

    std::string capturedLog() {
        std::lock_guard lock(logMutex);
        return log;
    }

    std::shared_ptr<HVAccount> account;
    fnd::LogSink logSink;
    std::mutex logMutex;
    std::string log;
};
