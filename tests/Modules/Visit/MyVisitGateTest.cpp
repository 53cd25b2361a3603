// The menu's way to the plan: behind the visit-account log-in of the accounts module while the account has
// not signed in, straight to the plan once it has.
#include "Base/Model/HVVisit.h"
#include "Modules/Accounts/AccountsScreens.h"
#include "Modules/Accounts/HVAuthenticationViewController.h"
#include "Modules/Visit/HVVisitViewController.h"
#include "Modules/Visit/VisitScreens.h"
#include "tests/Modules/Accounts/IdentityTestSupport.h"

namespace {

class MyVisitGateTest : public IdentityTest {
protected:
    void SetUp() override {
        IdentityTest::SetUp();
        registerAccountsScreens(*registry);
        registerVisitScreens(*registry);
        std::string error;
        auto content = eventserver::EventServer::loadEventFolder(SARVIK_SOURCE_DIR "/Resources/Event42", &error);
        ASSERT_TRUE(content) << error;
        ASSERT_TRUE(server->visitAuth().seed(content->accountsJSON, &error)) << error;
    }
};

} // namespace

TEST_F(MyVisitGateTest, ThePlanOpensOnceTheDemoVisitorHasSignedIn) {
    ASSERT_TRUE(visitAccountNeedsAuthentication(event.get()));
    root->performOperation("goToVisit");
    driver.wait(1);
    EXPECT_EQ(services->take("stat"), std::vector<std::string>{"stat MVST"});
    EXPECT_EQ(nav->topViewController(), root);
    ASSERT_TRUE(presented<HVAuthenticationViewController>());
    fill("Username", "visitor");
    fill("Password", "demo");
    ASSERT_TRUE(driver.tap("Sign in"));
    ASSERT_TRUE(runUntil([&] { return !nav->presentedViewController(); }));
    driver.wait(1);
    auto screen = std::dynamic_pointer_cast<HVVisitViewController>(nav->topViewController());
    ASSERT_TRUE(screen);
    // The log-in brought the visitor's bookmarks into the plan.
    EXPECT_EQ(visit->toMany("exhibitors").size(), 3u);
    EXPECT_TRUE(driver.find("3"));

    // Signed in: the next opening goes straight to the plan.
    nav->popViewController(false);
    driver.settle();
    root->performOperation("goToVisit");
    driver.wait(1);
    EXPECT_FALSE(nav->presentedViewController());
    EXPECT_TRUE(std::dynamic_pointer_cast<HVVisitViewController>(nav->topViewController()));
}

TEST_F(MyVisitGateTest, ClosingTheLogInStaysWhereItWas) {
    root->performOperation("goToVisit");
    driver.wait(1);
    ASSERT_TRUE(driver.tap("close"));
    driver.wait(1);
    EXPECT_FALSE(nav->presentedViewController());
    EXPECT_EQ(nav->topViewController(), root);
}
