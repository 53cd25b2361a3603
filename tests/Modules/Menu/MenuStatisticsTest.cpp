// The statistics and analytics pages of the screens, through the real managers, read at the stand-in.
#include "Base/Core/HVAppConfig.h"
#include "Base/Engagement/HVStatsManager.h"
#include "Base/Engagement/HVXitiManager.h"
#include "Base/UI/HVNavigationController.h"
#include "Base/UI/HVTabsController.h"
#include "Modules/Menu/HVMenuViewControllerIPhone.h"
#include "Platform/Foundation/Directories.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Net/AnalyticsTracker.h"
#include "tests/Base/UI/ScreenTestSupport.h"
#include "tests/Platform/UI/ScreenAtRest.h"
#include "tools/eventserver/EventServer.h"

#include <algorithm>

namespace {

// The running event's services with the statistics and analytics managers of the application behind them.
class ManagedServices : public RecordingServices {
public:
    // SetUp fills this before it makes the services the shared ones. addStatCode uses the pointer
    // without a check, so it has to exist before a screen reports a statistic.
    std::shared_ptr<HVStatsManager> stats;
    void addStatCode(const std::string& code, const std::optional<std::string>& data) override {
        stats->addStatCode(code, data);
    }
    void sendPage(const std::string& name, std::uint64_t subsite,
                  const std::vector<std::string>& categories) override {
        HVXitiManager::sharedManager().sendPageWithName(name, subsite, categories);
    }
};

class MenuStatisticsTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // The server starts first because the configuration below is built from its base URL.
        server = std::make_unique<eventserver::EventServer>(eventserver::Options{});
        ASSERT_TRUE(server->start());
        // The keys "3" and "4" lead to the same server, so the test tells the two uploads apart by
        // their paths, "/api/send/stats" and "/stat".
        HVAppConfig::setCurrent(std::make_shared<HVAppConfig>(fnd::Value::dictionary(
            {{"Sarvik",
              fnd::Value::dictionary(
                  {{"apiVersion", "1.1"},
                   {"server", fnd::Value::dictionary({{"3", server->baseURL()}, {"4", server->baseURL()}})},
                   {"analytics",
                    fnd::Value::dictionary(
                        {{"collection", server->baseURL() + "/xiti/{subdomain}/hit.xiti"}})}})}})));
        fnd::setCachesDirectory((folder / "caches").string());
        HVXitiManager::setSiteId("5551", "screens");
        managed = std::make_shared<ManagedServices>();
        // These services take the place of the ones the base class made, so the event and the
        // context are handed over to them.
        managed->runningEvent = event;
        managed->context = context;
        managed->stats = std::make_shared<HVStatsManager>();
        managed->stats->setPersistentStoreCoordinator(coordinator);
        // This comes last: from here on a screen may report, and the statistics manager already
        // has its store.
        HVScreenServices::setShared(managed);
    }

    // The base class tears down first, while the services, the configuration and the server still
    // exist. The server stops last, after the configuration that names its address is gone.
    void TearDown() override {
        ScreenTest::TearDown();
        managed.reset();
        HVAppConfig::setCurrent(nullptr);
        fnd::setCachesDirectory("");
        server->stop();
    }

    // Runs the loop until the condition holds: the transfers get real time, their own timers virtual time.
    bool waitFor(const std::function<bool()>& done) { return untilDone(driver, done, 0.02, 4); }

    std::unique_ptr<eventserver::EventServer> server;
    std::shared_ptr<ManagedServices> managed;
};

} // namespace

TEST_F(MenuStatisticsTest, StatisticsAndPagesOfTheScreensReachTheServers) {
    // The code is looked for in the statistics, while the name, the number and the category form
    // the analytics page: "Partenaires", 7 and {"Infos"} are read back as "7 Infos::Partenaires".
    // The title differs from that name, so the test sees which of the two was sent.
    auto page = [](const char* title, const char* code, const char* name) {
        auto screen = std::make_shared<HVViewController>();
        screen->setTitle(title);
        screen->tabBarItem().title = title;
        screen->analytics.pageStatistic = HVPageStatistic{code, name, 7, {"Infos"}};
        return screen;
    };
    registry->addPages("info", [&](HVViewController&) {
        return std::vector<std::shared_ptr<HVViewController>>{page("Description", "TINFOD", "Description"),
                                                              page("Partners", "TINFOP", "Partenaires")};
    });
    auto menu = HVMenuViewController::viewControllerWithType("grid");
    auto nav = HVNavigationControllerIPhone::make(menu);
    show(nav);
    menu->goToModuleWithName("info");
    driver.wait(1);
    auto tabs = std::dynamic_pointer_cast<HVTabsController>(nav->topViewController());
    ASSERT_TRUE(tabs);
    ASSERT_TRUE(driver.tap("PARTNERS"));
    driver.wait(0.5);
    ASSERT_EQ(tabs->currentViewController()->title(), "Partners");

    // The analytics pages, in the order the screens were shown.
    auto pages = [&] {
        std::vector<std::string> names;
        // Only hits with a "p" value count as pages. One with s2=7 and p=Infos::Partenaires gives
        // "7 Infos::Partenaires".
        for (const auto& hit : server->requests("hit.xiti")) {
            auto values = hit.queryValues();
            if (values.count("p"))
                names.push_back(values["s2"] + " " + values["p"]);
        }
        return names;
    };
    auto hasPage = [&](const std::string& name) {
        auto names = pages();
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    // Waits for the menu's page and the last page only. The Description page was shown between
    // them and is checked once, without a wait of its own.
    EXPECT_TRUE(waitFor([&] { return hasPage("1 Accueil") && hasPage("7 Infos::Partenaires"); }))
        << ::testing::PrintToString(pages());
    EXPECT_TRUE(hasPage("7 Infos::Description"));
    // The result is not checked: hits still running after the wait do not fail the test.
    waitFor([] { return net::AnalyticsTracker::shared().runningHits() == 0; });

    // The statistics, uploaded to both server versions.
    ASSERT_GE(managed->stats->sendStats(), 2u);
    // The uploads run in the background, so the test polls until each path has received at least
    // one request. That also makes the front() below valid.
    ASSERT_TRUE(waitFor(
        [&] { return !server->requests("/api/send/stats").empty() && !server->requests("/stat").empty(); }));
    std::string sent = server->requests("/api/send/stats").front().formValues()["stats"];
    EXPECT_NE(sent.find("code:TINFOD"), std::string::npos) << sent;
    EXPECT_NE(sent.find("code:TINFOP"), std::string::npos) << sent;
    // Gives the manager time to empty its count before TearDown stops the server. A timeout here
    // does not fail the test.
    waitFor([&] { return managed->stats->statsCount() == 0; });
}
