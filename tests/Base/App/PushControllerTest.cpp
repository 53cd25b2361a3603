/*
 * Checks the push controller from both ends: a device token becomes two uploads, and a received
 * payload becomes an alert, a posted notification, an event launch or nothing. Payloads enter
 * through the push service's delegate or by a direct call. The controller then asks PushHost for
 * the application state and the running and configured events, which the tests change between
 * calls. Alerts don't answer themselves: the test calls the stored callback with a button index,
 * and whatever the controller posts is gathered in the fixture's list.
 */
#include "Base/App/HVPushController.h"
#include "Base/Model/HVNotification.h"
#include "Platform/Crypto/Crypto.h"
#include "Platform/Device/LocalNotifications.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/JSON.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Notification.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "tests/Base/Network/NetworkTestSupport.h"

#include <filesystem>
#include <unistd.h>

using eventserver::Fault;

namespace {

// Stands in for the application. The defaults describe an active single-event build with event 42
// running, and a test changes just the fields its case needs.
struct PushHost : HVPushControllerHost {
    HVApplicationState state = HVApplicationState::Active;
    std::optional<std::int64_t> running = 42;
    std::optional<std::int64_t> configured = 42;
    std::shared_ptr<HVURLHandler> pending;
    std::vector<std::string> alerts, calls;
    // Belongs to the latest alert, since a new alert replaces it. It is empty until an alert has
    // been shown, and calling it then would throw.
    std::function<void(std::size_t)> dismiss;

    HVApplicationState applicationState() const override { return state; }
    void setUrlHandler(std::shared_ptr<HVURLHandler> handler) override { pending = std::move(handler); }
    std::optional<std::int64_t> runningEventId() const override { return running; }
    std::shared_ptr<HVEvent> runningEvent() const override { return nullptr; }
    std::shared_ptr<HVURLHandlerScreen> topViewController() override { return nullptr; }
    void showSponsorWindow(const std::shared_ptr<HVSplashURLHandler>&) override {}
    void showAlert(const std::string& title, const std::string& message,
                   const std::vector<std::string>& buttons,
                   std::function<void(std::size_t)> dismissed) override {
        // Parts are joined with a bar, so an empty message stays visible: title "T", no message
        // and button "OK" give "T||OK".
        std::string text = title + "|" + message;
        for (const auto& button : buttons)
            text += "|" + button;
        alerts.push_back(text);
        dismiss = std::move(dismissed);
    }
    void presentLocalNotification(const std::string&, const fnd::Value&) override {}
    std::optional<std::int64_t> configuredEventId() const override { return configured; }
    void sendAnalyticsPage(const std::string& name, int subsite) override {
        calls.push_back("page " + name + " " + std::to_string(subsite));
    }
    void popToRootAndLaunchEvent(std::int64_t eventId) override {
        calls.push_back("launch " + std::to_string(eventId));
    }
};

class PushControllerTest : public NetworkTest {
protected:
    // The base fixture goes first because the controller is built on its device. The push service
    // is made shared before the controller exists, and the observer comes last.
    void SetUp() override {
        NetworkTest::SetUp();
        const char* root = std::getenv("SARVIK_TEST_TMP");
        // The process id keeps test processes running side by side from sharing a token file. An
        // unset or empty variable falls back to /tmp.
        folder = std::filesystem::path(root && *root ? root : "/tmp") / "BaseApp" /
                 ("push-" + std::to_string(::getpid()));
        // A process id can be reused, so a token left by an earlier run is removed before the
        // service is given its path.
        std::filesystem::remove_all(folder);
        service = std::make_shared<device::PushService>((folder / "token").string());
        device::PushService::setShared(service);
        controller = std::make_shared<HVPushController>(device, host);
        HVURLHandler::setHost(host);
        // The callback captures the fixture, so the token is reset at the start of TearDown,
        // before the members it writes to go away.
        observer = fnd::NotificationCenter::defaultCenter().addObserver(
            HVPushController::pushNotificationName, nullptr, [this](const fnd::Notification& notification) {
                posted.push_back(notification.userInfo["push"]);
            });
    }
    void TearDown() override {
        observer.reset();
        // Host and service are global. Clearing them keeps this test's objects from being used by
        // the next one.
        HVURLHandler::setHost(nullptr);
        device::PushService::setShared(nullptr);
        controller.reset();
        NetworkTest::TearDown();
        std::filesystem::remove_all(folder);
    }

    // An upload counts as finished when its connection is gone, whether it succeeded or failed.
    // The condition also holds before an upload has started, so call this after a token has been
    // delivered. A false result means that the limit of 20 ran out first.
    bool waitForUploads() {
        return fnd::RunLoop::main().runUntil(
            [&] {
                return !controller->connectionRegisterRemoteNotification3() &&
                       !controller->connectionRegisterRemoteNotification4();
            },
            20);
    }

    // The id is pasted into the JSON unquoted, so the caller picks its type: 42 makes a number,
    // while a text that brings its own quotes makes a string.
    fnd::Value payload(const std::string& eventId) {
        return fnd::parseJSON(R"({"aps":{"alert":"Doors open"},"a":{"a1":)" + eventId +
                              R"(,"a2":"exhibitor"}})");
    }

    std::filesystem::path folder;
    std::shared_ptr<device::PushService> service;
    std::shared_ptr<PushHost> host = std::make_shared<PushHost>();
    std::shared_ptr<HVPushController> controller;
    std::vector<fnd::Value> posted;
    fnd::ObserverToken observer;
};

} // namespace

TEST_F(PushControllerTest, TokenGoesToBothServersAsHexOnce) {
    controller->registerForRemoteNotification();
    // The token arrives through the run loop, not from the call itself, so the test has to wait
    // for it before checking the uploads.
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return device->token().has_value(); }, 20));
    ASSERT_TRUE(waitForUploads());
    const auto token = *device->token();
    ASSERT_EQ(token.size(), 32u);
    // Two hex digits for each of the 32 bytes give 64 characters, and the search below allows
    // lower-case digits only.
    const std::string hex = crypto::hexString(token);
    ASSERT_EQ(hex.size(), 64u);
    EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos);

    auto v3 = server->requests("/api/send/push");
    auto v4 = server->requests("/v1.1/notification/push/register");
    ASSERT_EQ(v3.size(), 1u);
    ASSERT_EQ(v4.size(), 1u);
    EXPECT_NE(v3[0].body.find("token=" + hex), std::string::npos) << v3[0].body;
    EXPECT_NE(v4[0].body.find("push_token=" + hex), std::string::npos) << v4[0].body;

    // The same token delivered again uploads nothing; a device with a token does not register again.
    controller->didRegisterForRemoteNotifications(token);
    controller->registerForRemoteNotification();
    // Work that is already queued gets to run here. Without it a wrong second upload could start
    // after the count below and go unnoticed.
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_EQ(server->requests("/api/send/push").size(), 1u);
}

TEST_F(PushControllerTest, FailedUploadOrRegistrationClearsTheToken) {
    // The fault names the path of one server only. The upload to the other is left alone, which
    // shows that a single failure is enough to clear the token.
    server->addFault({Fault::Kind::Drop, "/v1.1/notification", 0, std::string(100, 'q'), 0, 1});
    // Handing over the token directly skips the service's registration, so the upload is the step
    // that fails here.
    controller->didRegisterForRemoteNotifications(std::vector<std::uint8_t>(32, 0xAB));
    ASSERT_TRUE(waitForUploads());
    EXPECT_FALSE(device->token());

    service->setRegistrationFailure(std::string("refused"));
    // Log output is swallowed while registration fails, and the earlier sink is put back
    // afterwards so that later tests still log.
    auto previous = fnd::setLogSink([](std::string_view) {});
    controller->registerForRemoteNotification();
    fnd::RunLoop::main().runUntilIdle();
    fnd::setLogSink(previous);
    EXPECT_FALSE(device->token());
    ASSERT_EQ(host->alerts.size(), 1u);
    // The alert has no message, hence the two bars in a row.
    EXPECT_EQ(host->alerts[0], fnd::localizedString("global_push_notification_error") + "||" +
                                   fnd::localizedString("global_ok"));
}

TEST_F(PushControllerTest, PushOfTheRunningEventIsOfferedThenShown) {
    // This route goes through the service to its delegate, so the run loop must turn before the
    // controller has the push. The direct call further down needs no such turn.
    service->setDelegate(controller);
    service->deliver(payload("42"));
    fnd::RunLoop::main().runUntilIdle();
    ASSERT_TRUE(controller->notification());
    ASSERT_EQ(host->alerts.size(), 1u);
    // The order of the buttons fixes the indices used below: 0 is close and 1 is display.
    EXPECT_EQ(host->alerts[0], fnd::localizedString("global_push_notification") + "|Doors open|" +
                                   fnd::localizedString("global_close") + "|" +
                                   fnd::localizedString("global_display"));
    host->dismiss(1);
    // The push is held while the alert is open and released by either answer, but it is posted
    // only for display.
    EXPECT_FALSE(controller->notification());
    ASSERT_EQ(posted.size(), 1u);
    // The payload's "a2" comes out as the module and the text under "aps" as the message.
    EXPECT_EQ(posted[0]["module"], fnd::Value("exhibitor"));
    EXPECT_EQ(posted[0]["message"], fnd::Value("Doors open"));

    // "Close" drops it.
    controller->didReceiveRemoteNotification(payload("42"));
    host->dismiss(0);
    EXPECT_FALSE(controller->notification());
    EXPECT_EQ(posted.size(), 1u);
}

TEST_F(PushControllerTest, PushesThatCannotBeShownStayPendingOrOpenTheirEvent) {
    // The three parts of this test share one controller. A held push blocks those that follow, so
    // the notification is set to null between the parts.
    host->state = HVApplicationState::Inactive;
    controller->didReceiveRemoteNotification(payload("0"));
    auto pending = controller->notification();
    ASSERT_TRUE(pending);
    controller->didReceiveRemoteNotification(payload("42"));
    // The second push is for the running event and could be shown, yet it is ignored because the
    // first is still held. Comparing the pointers proves that it was not replaced.
    EXPECT_EQ(controller->notification(), pending);
    EXPECT_TRUE(posted.empty());
    EXPECT_TRUE(host->calls.empty());

    // A single-event build drops another event's push, so that the next ones are taken; a multi-event build
    // opens that event.
    controller->setNotification(nullptr);
    controller->didReceiveRemoteNotification(payload("43"));
    EXPECT_FALSE(controller->notification());
    EXPECT_TRUE(host->calls.empty());
    // An empty configured id is what makes the host a multi-event build; the same payload now gets
    // a different result.
    host->configured.reset();
    controller->didReceiveRemoteNotification(payload("43"));
    // The analytics page is sent before the launch, and the comparison checks that order too.
    EXPECT_EQ(host->calls, (std::vector<std::string>{"page Push 16", "launch 43"}));
    // The push outlives the launch, so it is still there when the event it belongs to comes up.
    EXPECT_TRUE(controller->notification());

    // Inactive, for the running event: shown at once, without an alert.
    controller->setNotification(nullptr);
    // The id is a JSON string this time and still matches the running event 42.
    controller->didReceiveRemoteNotification(payload("\"42\""));
    EXPECT_EQ(posted.size(), 1u);
    EXPECT_TRUE(host->alerts.empty());
}

TEST_F(PushControllerTest, SimulatorsDoNotRegisterAndLocalNotificationsRunTheirLink) {
    // The model text replaces the real source, but isSimulator() makes the decision. Where it says
    // no, the registration check is skipped rather than failed.
    HVDeviceSources sources;
    sources.model = [] { return std::string("Simulator"); };
    auto simulator = std::make_shared<HVDevice>(sources);
    if (simulator->isSimulator()) {
        auto other = std::make_shared<HVPushController>(simulator, host);
        other->registerForRemoteNotification();
        fnd::RunLoop::main().runUntilIdle();
        EXPECT_FALSE(simulator->token());
    }

    // A tap that is a number is no link, so nothing is handed to the host.
    controller->didReceiveLocalNotification(fnd::parseJSON(R"({"tap":5})"));
    EXPECT_FALSE(host->pending);
    // In the background the link is parsed but not run: it waits with the host, where its type can
    // be checked.
    host->state = HVApplicationState::Background;
    controller->didReceiveLocalNotification(fnd::parseJSON(R"({"tap":"sarvik://open/42/schedulerNow"})"));
    ASSERT_TRUE(host->pending);
    EXPECT_EQ(host->pending->type(), "schedulerNow");
}

TEST_F(PushControllerTest, PushesBeforeAnyListenerWaitForIt) {
    // No delegate is set yet, so the service has to keep the payload. Running the loop before the
    // delegate is set shows that it does not reach the controller early.
    service->deliver(payload("42"));
    service->deliver(fnd::Value(3)); // not a payload
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(controller->notification());
    service->setDelegate(controller);
    fnd::RunLoop::main().runUntilIdle();
    // Setting the delegate releases the payload that was kept. The bare number sent after it
    // neither replaces it nor stops it.
    ASSERT_TRUE(controller->notification());
    EXPECT_EQ(controller->notification()->message(), "Doors open");

    host->dismiss(1);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0]["message"], fnd::Value("Doors open"));
}
