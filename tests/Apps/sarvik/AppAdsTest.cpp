#include "Apps/sarvik/SarvikScreens.h"
#include "Base/Engagement/HVAdsManager.h"
#include "Base/Model/HVAdModule.h"
#include "Base/Network/HVEventManager.h"
#include "Base/UI/HVAdView.h"
#include "Base/UI/HVMainView.h"
#include "Base/UI/HVScreenServices.h"
#include "Base/UI/HVViewController.h"
#include "Modules/Menu/HVMenuViewController.h"
#include "tests/Base/App/AppTestSupport.h"

// The running application, with its real screens, the demo event and the stand-in publishing its ads.
TEST_F(AppTest, TheMenusDownloadFillsTheBannersAndGoingToTheBackgroundCountsTheDisplays) {
    sarvik::installScreens();
    auto demo = eventserver::EventServer::loadEventFolder(resources() / "Event42", nullptr);
    ASSERT_TRUE(demo);
    ASSERT_FALSE(demo->adsJSON.empty());
    server->publish(42, *demo);
    launch(true);
    // Through the splash, the sponsor and the disclaimer (accepted) to the event's menu.
    std::shared_ptr<HVMenuViewController> menu;
    ASSERT_TRUE(waitFor([&] {
        if (auto alert = shownAlert(); alert && alert->numberOfButtons() > 0)
            driver().tap(alert->buttonTitleAtIndex(alert->numberOfButtons() - 1));
        menu = std::dynamic_pointer_cast<HVMenuViewController>(topScreen());
        return menu && !app().navigationController()->presentedViewController();
    }));

    // The menu asked for the ads of its event; the banner shows the menu's placement once they are in.
    auto manager = app().eventManager();
    auto ads = std::dynamic_pointer_cast<HVAdsManager>(manager->adsManager());
    ASSERT_TRUE(ads);
    ASSERT_TRUE(waitFor([&] { return ads->adModule() != nullptr; }, 20));
    auto requests = server->requests("/api/data/advert");
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].formValues()["idEvent"], "42");
    auto banner = menu->mainView()->adView();
    ASSERT_TRUE(banner);
    ASSERT_TRUE(waitFor([&] { return banner->isRunning() && banner->currentImage(); }, 20));
    EXPECT_EQ(banner->ads().size(), 3u);
    EXPECT_FALSE(banner->isHidden());

    // The services forward to the running event's ads manager.
    auto services = HVScreenServices::shared();
    EXPECT_TRUE(services->hasAdsManager());
    ASSERT_TRUE(services->adsForModuleNamed("screensaver"));
    EXPECT_EQ(services->adsForModuleNamed("screensaver")->rotate, 3);
    EXPECT_FALSE(services->adsForModuleNamed("map"));
    std::uint64_t shown = 0;
    for (const auto& [id, count] : ads->adsViewCountForAdIdForModule().at("menu"))
        shown += count;
    EXPECT_GE(shown, 1u);
    services->moduleNamedDidShowAd("speaker", {"3", "Opening keynote", "1", "scheduler"});
    server->clearRequests();
    services->downloadAds();
    ASSERT_TRUE(waitFor([&] { return !server->requests("/api/data/advert").empty(); }, 20));
    EXPECT_EQ(server->requests("/api/data/advert")[0].formValues()["version"], "1");

    // Going to the background turns the displays into statistics, sent with the others.
    server->clearRequests();
    ui::Application::shared().enterBackground();
    ASSERT_TRUE(waitFor([&] { return !server->requests("/api/send/stats").empty(); }, 20));
    std::string lines = server->requests("/api/send/stats")[0].formValues()["stats"];
    EXPECT_NE(lines.find("code:ADVERTCOUNT,data:3__speaker__1,"), std::string::npos) << lines;
    EXPECT_NE(lines.find("__menu__"), std::string::npos) << lines;
    EXPECT_NE(lines.find("code:TIME,"), std::string::npos) << lines;
    ui::Application::shared().enterForeground();
}
