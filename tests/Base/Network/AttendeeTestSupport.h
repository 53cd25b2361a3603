// The organiser-server stand-in with its attendee API, a configuration that names it, a credential store of
// the test's own and a headless driver: the fixture of the attendee request and sign-in tests.
#pragma once

#include "Base/Core/HVAppConfig.h"
#include "Base/Core/HVDevice.h"
#include "Base/Network/HVAttendeeRequest.h"
#include "Base/UI/SmallControls.h"
#include "Platform/Device/Keychain.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/UI/AlertView.h"
#include "Platform/UI/Driver.h"
#include "Platform/UI/TextField.h"
#include "tests/Base/Network/NetworkTestSupport.h"
#include "tools/eventserver/EventServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

// The visible alert with that title, if any.
inline std::shared_ptr<ui::AlertView> alertTitled(const ui::Driver& driver, const std::string& title) {
    for (const auto& view : driver.findAll(title))
        for (ui::ViewPtr v = view; v; v = v->superview())
            if (auto alertView = std::dynamic_pointer_cast<ui::AlertView>(v))
                return alertView;
    return nullptr;
}

// Types into the text field shown with that title (a form row's, say), as a user would.
inline void fillField(ui::Driver& driver, const std::string& title, const std::string& text) {
    for (const auto& view : driver.findAll(title))
        if (auto field = std::dynamic_pointer_cast<ui::TextField>(view)) {
            driver.tap(driver.screenCenter(*field));
            field->setText("");
            driver.type(text);
            return;
        }
    ADD_FAILURE() << "no field " << title;
}

// Runs the loop, painting as it goes, until done (at most 20 seconds); whether it got there.
inline bool answeredWhileSettling(ui::Driver& driver, const std::function<bool()>& done) {
    bool ok = fnd::RunLoop::main().runUntil(
        [&] {
            driver.settle();
            return done();
        },
        20);
    driver.settle();
    return ok;
}

// Writes down the runner's callbacks.
struct RecordingAttendeeDelegate : HVAttendeeRequestDelegate {
    std::vector<std::string> responses;
    std::vector<std::optional<HVError>> errors;

    void didFinishWithResponse(HVAttendeeRequest&, const std::string& response) override {
        responses.push_back(response);
    }
    void didFailWithError(HVAttendeeRequest&, const std::optional<HVError>& error) override {
        errors.push_back(error);
    }
    size_t callbacks() const { return responses.size() + errors.size(); }
};

// The organiser-server stand-in with its attendee API and one account, a configuration that names it, the
// request environment and a credential store of the test's own; the attendee tests and the screen tests that
// send attendee requests start it.
class AttendeeEnvironment {
protected:
    static constexpr const char* kEmail = "ada@example.org";
    static constexpr const char* kPassword = "abc";

    void startAttendeeEnvironment() {
        const char* root = std::getenv("SARVIK_TEST_TMP");
        folder = std::filesystem::path(root && *root ? root : "/tmp") /
                 ("attendee-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        device::Keychain::setShared(device::Keychain::fileKeychain((folder / "credentials.json").string()));
        installAttendeeErrorPresenter();
        logSink = fnd::setLogSink([this](std::string_view line) {
            std::lock_guard lock(logMutex);
            log += std::string(line) + "\n";
        });

        config = std::make_shared<HVAppConfig>(info("http://127.0.0.1:1"));
        eventserver::Options options;
        options.apiKey3 = config->apiKey3();
        options.apiKey4 = config->apiKey4();
        options.attendeeAuthorization = config->authorization().value_or("");
        server = std::make_unique<eventserver::EventServer>(options);
        ASSERT_TRUE(server->start());
        config = std::make_shared<HVAppConfig>(info(server->baseURL()));
        HVAppConfig::setCurrent(config);
        server->attendees().addAccount(kEmail, kPassword);

        device = std::make_shared<HVDevice>(testDeviceSources("en", "GB"));
        HVRequestEnvironment environment;
        environment.config = [this] { return config; };
        environment.device = [this] { return device; };
        environment.runningEventId = [this] { return runningEventId; };
        HVRequestEnvironment::set(environment);
    }

    void stopAttendeeEnvironment() {
        HVAttendeeRequest::setSignInPresenter(nullptr);
        HVAttendeeRequest::setErrorPresenter(nullptr);
        server.reset();
        fnd::RunLoop::main().runUntilIdle();
        HVRequestEnvironment::set({});
        HVAppConfig::setCurrent(nullptr);
        fnd::setLogSink(logSink);
        device::Keychain::setShared(nullptr);
        std::filesystem::remove_all(folder);
    }

    static fnd::Value info(const std::string& base) {
        auto pair = [](const char* user, const char* password) {
            return fnd::Value::dictionary({{"user", user}, {"password", password}});
        };
        fnd::Value sarvik = fnd::Value::dictionary({
            {"eventId", 42},
            {"apiVersion", "1.1"},
            {"server", fnd::Value::dictionary({{"3", base}, {"4", base}})},
            {"secrets",
             fnd::Value::dictionary({{"apiKey3Seed", "abcdefghijklmnopqrstuvwxyz012345"},
                                     {"apiKey4", "K4K4K4K4K4K4K4K4K4K4K4K4K4K4K4K4K4K"},
                                     {"credentials", fnd::Value::array({pair("dev", "dev-secret"),
                                                                        pair("client", "client-secret")})}})},
        });
        return fnd::Value::dictionary({{"CFBundleShortVersionString", "2.5"},
                                       {"CFBundleIdentifier", "com.sarvik.tests"},
                                       {"Sarvik", sarvik}});
    }

    // Stores a fresh pair of the account's tokens, as a sign-in would.
    eventserver::AttendeeTokens signInDirectly() {
        auto tokens = server->attendees().issueTokens(kEmail);
        EXPECT_TRUE(tokens);
        HVAttendeeRequest::setAccessToken(tokens->accessToken);
        HVAttendeeRequest::setRefreshToken(tokens->refreshToken);
        return *tokens;
    }

    std::string capturedLog() {
        std::lock_guard lock(logMutex);
        return log;
    }

    std::filesystem::path folder;
    std::unique_ptr<eventserver::EventServer> server;
    std::shared_ptr<HVAppConfig> config;
    std::shared_ptr<HVDevice> device;
    std::optional<std::int64_t> runningEventId = 42;
    fnd::LogSink logSink;
    std::mutex logMutex;
    std::string log;
};

class AttendeeTest : public ::testing::Test, protected AttendeeEnvironment {
protected:
    void SetUp() override { startAttendeeEnvironment(); }
    void TearDown() override { stopAttendeeEnvironment(); }

    // The protected path of the stand-in as the runner's callers build it.
    static HVRequest protectedRequest(bool post = false) {
        std::string path = std::string("v1.1/") + eventserver::AttendeeAPI::kProtectedPath;
        HVRequest request =
            post ? HVRequest::postRequest(path, HVRequestCachePolicy::ReloadIgnoringLocalCacheData, 4)
                 : HVRequest::getRequest(path, HVRequestCachePolicy::ReloadIgnoringLocalCacheData, 4);
        request["itemId"] = 7;
        return request;
    }

    bool runUntil(const std::function<bool()>& done) { return fnd::RunLoop::main().runUntil(done, 20); }

    // The visible alert, if any.
    std::shared_ptr<ui::AlertView> alert() const { return alertTitled(driver, "Warning"); }

    ui::Driver driver;
};
