/*
 * Checks that a presented notification reaches the banner presenter once the main loop runs and is
 * then listed as delivered, that opening it passes its user info to the open handler, and that the
 * desktop path reports false without a session bus.
 */
#include "Platform/Device/LocalNotifications.h"
#include "Platform/Foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(LocalNotifications, ShownAsABannerAndOpenedWithTheirUserInfo) {
    auto& center = device::LocalNotificationCenter::shared();
    center.reset();
    center.setUsesDesktopService(false);
    std::vector<std::string> banners;
    fnd::Value opened;
    // Both handlers refer to locals of this test while the center is shared, so neither may run
    // after the test returns.
    center.setBannerPresenter([&](const device::LocalNotification& n) { banners.push_back(n.body); });
    center.setOpenHandler([&](const fnd::Value& info) { opened = info; });

    center.presentNow(
        {"Talk in ten minutes", fnd::Value::dictionary({{"tap", "sarvik://x/42/schedulerNow"}})});
    EXPECT_TRUE(banners.empty()); // shown from the main loop, not inside the call
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_EQ(banners, std::vector<std::string>{"Talk in ten minutes"});
    ASSERT_EQ(center.delivered().size(), 1u);

    center.open(center.delivered().front());
    EXPECT_EQ(opened["tap"], fnd::Value("sarvik://x/42/schedulerNow"));
    center.reset();
}

TEST(LocalNotifications, WithoutSessionBusTheDesktopServiceIsSkipped) {
    const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // Copied first, since the pointer getenv gave may not outlive the change to the environment.
    std::string address = saved ? saved : "";
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    EXPECT_FALSE(device::showDesktopNotification("Sarvik", "hello"));
    if (saved)
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
}
