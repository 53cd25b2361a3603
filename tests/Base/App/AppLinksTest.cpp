#include "AppTestSupport.h"

#include "Base/Core/LinkURL.h"
#include "Base/UI/HVViewController.h"
#include "Platform/Device/LocalNotifications.h"
#include "Platform/Device/PushService.h"
#include "Platform/Foundation/Notification.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Utf8.h"

namespace {

class AppLinksTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        device::LocalNotificationCenter::shared().reset();
        device::LocalNotificationCenter::shared().setUsesDesktopService(false);
    }
    void TearDown() override {
        if (ui::Application::shared().state() != ui::ApplicationState::Active)
            ui::Application::shared().enterForeground();
        // An event a link launched settles, and its loading window's fade ends, before the application goes.
        if (runner) {
            waitFor([&] { return !runner->isBusy(); });
            runner->wait(1);
        }
        device::LocalNotificationCenter::shared().reset();
        AppTest::TearDown();
    }

    // The single event, loaded, with a screen of the event on top for links to act from.
    void launchToAScreen() {
        launch(true);
        ASSERT_TRUE(waitFor(
            [&] { return app().eventManager() && app().eventManager()->event() && !runner->isBusy(); }));
        app().navigationController()->pushViewController(std::make_shared<HVViewController>(), false);
        driver().settle();
    }
};

} // namespace

TEST_F(AppLinksTest, AnOpenedLinkWaitsAndALinkOfAnotherEventLaunchesThatEventFirst) {
    launchToAScreen();
    EXPECT_FALSE(app().openURL("sarvik://open/43/schedulerNow")); // not this application
    EXPECT_FALSE(app().openURL("https://open/42/schedulerNow"));
    EXPECT_FALSE(app().urlHandler());
    EXPECT_EQ(app().navigationController()->viewControllers().size(), 2u);

    // Opened from outside: it waits, and the application goes back to its root screen.
    const auto url = link("42/schedulerNow", R"({"eventId":43})");
    ASSERT_TRUE(app().openURL(url));
    ASSERT_TRUE(app().urlHandler());
    EXPECT_EQ(app().urlHandler()->url(), url);
    EXPECT_EQ(app().navigationController()->viewControllers().size(), 1u);

    // The event's menu takes it; on a screen of the application it launches its own event first and
    // waits again for that event's menu.
    auto handler = app().takeUrlHandler();
    ASSERT_TRUE(handler);
    EXPECT_FALSE(app().urlHandler());
    app().navigationController()->pushViewController(std::make_shared<HVViewController>(), false);
    handler->handle();
    EXPECT_EQ(app().urlHandler(), handler);
    ASSERT_TRUE(app().eventManager());
    EXPECT_EQ(app().eventManager()->eventId(), 43);
}

TEST_F(AppLinksTest, ANotificationLinkWhileInactiveBecomesALocalNotificationThatRunsItsLink) {
    launchToAScreen();
    const auto tap = link("42/schedulerNow", R"({"eventId":44})");
    auto notification = HVURLHandler::handlerWithURLString(
        link("42/notification",
             R"({"eventId":42,"params":{"title":"Hi","message":"Doors open","tap":")" + tap + R"("}})"));
    ASSERT_TRUE(notification);
    ui::Application::shared().enterBackground();
    notification->handle();
    fnd::RunLoop::main().runUntilIdle();
    auto delivered = device::LocalNotificationCenter::shared().delivered();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].body, "Doors open");
    EXPECT_EQ(delivered[0].userInfo["tap"], fnd::Value(tap));
    EXPECT_FALSE(alertTitled("Hi"));
    EXPECT_EQ(app().eventManager()->eventId(), 42);

    // Opened: its link runs, here one of another event, which is launched for it.
    ui::Application::shared().enterForeground();
    device::LocalNotificationCenter::shared().open(delivered[0]);
    fnd::RunLoop::main().runUntilIdle();
    ASSERT_TRUE(app().urlHandler());
    EXPECT_EQ(app().urlHandler()->url(), tap);
    EXPECT_EQ(app().eventManager()->eventId(), 44);

    // While active the same link shows its alert instead.
    notification->handle();
    driver().settle();
    auto alert = alertTitled("Hi");
    ASSERT_TRUE(alert);
    EXPECT_EQ(device::LocalNotificationCenter::shared().delivered().size(), 1u);
    // The link holds itself while its alert is up. (Event 44's failure alert may lie over it.)
    alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
    EXPECT_FALSE(alertTitled("Hi"));
}

TEST_F(AppLinksTest, APushIsOfferedInAnAlertAndShownInTheRunningEvent) {
    std::vector<fnd::Value> posted;
    auto observer = fnd::NotificationCenter::defaultCenter().addObserver(
        HVPushController::pushNotificationName, nullptr,
        [&](const fnd::Notification& notification) { posted.push_back(notification.userInfo["push"]); });
    launchToAScreen();
    ASSERT_TRUE(app().pushController());

    ASSERT_TRUE(
        device::PushService::shared()->deliverJSON(R"({"aps":{"alert":"Hall B opens"},"a":{"a1":42}})"));
    // Ignored while the first one waits.
    ASSERT_TRUE(device::PushService::shared()->deliverJSON(R"({"aps":{"alert":"Later"},"a":{"a1":42}})"));
    fnd::RunLoop::main().runUntilIdle();
    driver().settle();
    auto alert = alertTitled(fnd::localizedString("global_push_notification"));
    ASSERT_TRUE(alert) << driver().dumpTree();
    EXPECT_EQ(alert->message(), "Hall B opens");
    EXPECT_TRUE(posted.empty());
    ASSERT_TRUE(driver().tap(fnd::localizedString("global_display")));
    driver().settle();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0]["message"], fnd::Value("Hall B opens"));
    EXPECT_FALSE(app().pushController()->notification());

    // Pushes in a row: one of another event, which a single-event build drops when it is tapped (the event
    // stays), does not shut out the ones after it.
    for (const char* eventId : {"43", "42", "43", "42"}) {
        const std::string message = std::string("For ") + eventId;
        device::PushService::shared()->deliver(
            fnd::parseJSON(R"({"aps":{"alert":")" + message + R"("},"a":{"a1":)" + eventId + "}}"));
        fnd::RunLoop::main().runUntilIdle();
        driver().settle();
        auto offered = alertTitled(fnd::localizedString("global_push_notification"));
        ASSERT_TRUE(offered) << message;
        EXPECT_EQ(offered->message(), message);
        ASSERT_TRUE(driver().tap(fnd::localizedString("global_display")));
        driver().settle();
        EXPECT_FALSE(app().pushController()->notification()) << message;
        EXPECT_EQ(app().eventManager()->eventId(), 42);
    }
    ASSERT_EQ(posted.size(), 3u);
    EXPECT_EQ(posted[1]["message"], fnd::Value("For 42"));
    EXPECT_EQ(posted[2]["message"], fnd::Value("For 42"));
}

TEST_F(AppLinksTest, APushAboveWhatAPushServiceCarriesIsRefusedAndLongAlertsAreShortened) {
    launchToAScreen();
    ASSERT_TRUE(app().pushController());
    auto pushWithAlert = [](std::size_t length) {
        return R"({"aps":{"alert":")" + std::string(length, 'A') + R"("},"a":{"a1":42}})";
    };
    const std::size_t frame = pushWithAlert(0).size();
    for (std::size_t size : {std::size_t(4097), std::size_t(64 * 1024), std::size_t(1024 * 1024)}) {
        std::string error;
        EXPECT_FALSE(device::PushService::shared()->deliverJSON(pushWithAlert(size - frame), &error)) << size;
        EXPECT_NE(error.find("4096 bytes"), std::string::npos) << error;
    }
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(app().pushController()->notification());

    // The largest payload carried, and a payload handed over as a value whatever its size: the alert shows
    // the start of the message, cut short.
    ASSERT_TRUE(device::PushService::shared()->deliverJSON(pushWithAlert(4096 - frame)));
    fnd::RunLoop::main().runUntilIdle();
    driver().settle();
    auto alert = alertTitled(fnd::localizedString("global_push_notification"));
    ASSERT_TRUE(alert);
    EXPECT_LE(alert->message().size(), ui::AlertView::maxMessageBytes);
    EXPECT_EQ(alert->message().substr(0, 100), std::string(100, 'A'));
    EXPECT_EQ(alert->message().substr(alert->message().size() - 3), "\xE2\x80\xA6");
    ASSERT_TRUE(driver().tap(fnd::localizedString("global_close")));
    driver().settle();

    // A message of multi-byte characters is cut between characters.
    std::string euros;
    for (int i = 0; i < 400000; ++i)
        euros += "\xE2\x82\xAC";
    device::PushService::shared()->deliver(
        fnd::Value::dictionary({{"aps", fnd::Value::dictionary({{"alert", fnd::Value(euros)}})},
                                {"a", fnd::Value::dictionary({{"a1", fnd::Value(42)}})}}));
    fnd::RunLoop::main().runUntilIdle();
    driver().settle();
    alert = alertTitled(fnd::localizedString("global_push_notification"));
    ASSERT_TRUE(alert);
    EXPECT_LE(alert->message().size(), ui::AlertView::maxMessageBytes);
    EXPECT_TRUE(fnd::isValidUtf8(alert->message()));
    EXPECT_EQ(alert->message().substr(0, 6), "\xE2\x82\xAC\xE2\x82\xAC");
    ASSERT_TRUE(driver().tap(fnd::localizedString("global_close")));
    driver().settle();
}

TEST_F(AppLinksTest, ALaunchFromALocalNotificationKeepsItsLinkPending) {
    auto config = std::make_shared<HVAppConfig>(info(true, server->baseURL()));
    auto key = deepLinkKey(*config);
    ASSERT_TRUE(key);
    const std::string tap =
        "sarvik://open/42/schedulerNow?q=" + AES256EncryptedString(R"({"eventId":42})", *key);
    for (const auto& [userInfo, pending] :
         {std::pair{fnd::Value::dictionary({{"tap", tap}}), true},
          std::pair{fnd::Value::dictionary({{"tap", 42}}), false}, std::pair{fnd::Value(), false}}) {
        HVAppConfig::setCurrent(config);
        runner = std::make_unique<HVHeadlessRunner>(HVHeadlessRunner::Options{ui::Device::iPhone(), 60});
        HVAppDelegate::LaunchOptions options;
        options.localNotification = userInfo;
        runner->launch(options);
        ASSERT_EQ(app().urlHandler() != nullptr, pending) << userInfo.toJSON();
        if (pending) {
            EXPECT_EQ(app().urlHandler()->type(), "schedulerNow");
        }
        // Once the event is loaded, the activation runs it: a screen of the event is needed to act from.
        ASSERT_TRUE(waitFor(
            [&] { return app().eventManager() && app().eventManager()->event() && !runner->isBusy(); }));
        app().applicationDidBecomeActive();
        EXPECT_FALSE(app().urlHandler());
        runner.reset();
    }
}
