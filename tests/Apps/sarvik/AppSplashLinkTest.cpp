// Links that wait for their event, with the program's own screens: the menu is the one that runs a waiting
// link.
#include "Apps/sarvik/SarvikScreens.h"
#include "Base/App/HVSplashViewController.h"
#include "Modules/Menu/HVMenuViewController.h"
#include "Platform/UI/NavigationController.h"
#include "tests/Base/App/AppTestSupport.h"

namespace {

class AppSplashLinkTest : public AppTest {
protected:
    bool menuOnTop() {
        return std::dynamic_pointer_cast<HVMenuViewController>(topScreen()) &&
               !app().navigationController()->presentedViewController();
    }
};

} // namespace

// A splash link waiting when the event opens is the splash's sponsor, in place of the event's own, for the
// link's time, and stays the pending link until the splash ends: then its completion link takes its place, or
// its tap link after a tap on the sponsor. The menu then runs that link, not the splash link again.
TEST_F(AppSplashLinkTest, ASplashLinkWaitingForTheEventIsItsSponsorAndHandsOverItsLinks) {
    sarvik::installScreens();
    launch(true);
    // Through the splash, the sponsor and the disclaimer (accepted) to the event's menu.
    ASSERT_TRUE(waitFor([&] {
        if (auto alert = shownAlert(); alert && alert->numberOfButtons() > 0)
            driver().tap(alert->buttonTitleAtIndex(alert->numberOfButtons() - 1));
        return menuOnTop();
    }));
    for (bool tapped : {false, true}) {
        SCOPED_TRACE(tapped ? "tapped" : "left to its time");
        const auto welcome =
            link("42/notification", R"({"eventId":42,"params":{"title":"Welcome","message":"In"}})");
        const auto thanks =
            link("42/notification", R"({"eventId":42,"params":{"title":"Thanks","message":"Bye"}})");
        const auto splashLink =
            link("42/splash", R"({"eventId":42,"params":{"url":"https://demo.sarvik.example/files/p.png",)"
                              R"("time":2.5,"tap":")" +
                                  thanks + R"(","complete":")" + welcome + R"("}})");
        // Opened from outside: the application goes back to its root, which opens the event again.
        ASSERT_TRUE(app().openURL(splashLink));
        driver().settle();
        auto wrapper = std::dynamic_pointer_cast<ui::NavigationController>(
            app().navigationController()->presentedViewController());
        ASSERT_TRUE(wrapper);
        auto splash = std::dynamic_pointer_cast<HVSplashViewController>(wrapper->viewControllers().front());
        ASSERT_TRUE(splash);
        runner->wait(1.1);
        EXPECT_TRUE(splash->splashDidShow());
        EXPECT_TRUE(driver().find("HVSplashViewController.sponsor"));
        EXPECT_DOUBLE_EQ(splash->sponsorDuration(), 2.5);
        ASSERT_TRUE(app().urlHandler());
        EXPECT_EQ(app().urlHandler()->url(), splashLink);
        if (tapped) {
            ASSERT_TRUE(driver().tap("Sponsor"));
            runner->wait(0.5);
            ASSERT_TRUE(driver().tap(fnd::localizedString("global_ok")));
        } else {
            runner->wait(2.2);
            EXPECT_TRUE(driver().find("HVSplashViewController.sponsor"));
            EXPECT_EQ(app().urlHandler()->url(), splashLink);
        }
        ASSERT_TRUE(waitFor([&] { return alertTitled(tapped ? "Thanks" : "Welcome") != nullptr; }, 10));
        EXPECT_TRUE(menuOnTop());
        EXPECT_FALSE(app().urlHandler());
        EXPECT_FALSE(alertTitled(tapped ? "Welcome" : "Thanks"));
        EXPECT_FALSE(driver().find("HVSponsorWindow.image"));
        auto alert = alertTitled(tapped ? "Thanks" : "Welcome");
        alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
        driver().settle();
    }
}
