// The demo's web pages against the stand-in started as the README starts it (the shipped events, the
// configuration's keys) and the shipped configuration, its port moved to this run's: the menu's interaction
// entry opens the event's vote page on the browser engine and a vote reaches the server; a demo video plays
// on the player the configuration names.
#include "Apps/sarvik/SarvikScreens.h"
#include "Base/Core/HVAppConfig.h"
#include "Base/Model/HVMedium.h"
#include "Base/Model/HVMenuButton.h"
#include "Base/Model/HVModule.h"
#include "Base/UI/HVNavigationController.h"
#include "Base/UI/HVWebView.h"
#include "Base/UI/HVWebViewController.h"
#include "Modules/Media/HVMediaVideoViewController.h"
#include "Modules/Menu/HVMenuViewController.h"
#include "Platform/Foundation/Directories.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/FetchRequest.h"
#include "Platform/Store/Predicate.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Popover.h"
#include "Platform/UI/WebView.h"
#include "Platform/UI/Window.h"
#include "tests/Apps/sarvik/ShippedDemo.h"
#include "tests/Base/UI/ScreenTestSupport.h"
#include "tests/EngineSanitizerOptions.h"
#include "tools/eventserver/EventServer.h"

namespace {

class ShippedDemoTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        testsupport::checkLeaksBeforeEngineTeardown();
        std::string error;
        server = shippeddemo::startStandIn(error);
        ASSERT_TRUE(server) << error;
        shippeddemo::writeMovedConfiguration(*server, folder / "Info.plist");
        HVAppConfig::setCurrent(std::make_shared<HVAppConfig>((folder / "Info.plist").string()));
        fnd::setDocumentsDirectory((folder / "documents").string());
        ui::WebView::setUsesEngineByDefault(true);
    }
    void TearDown() override {
        ui::WebView::setUsesEngineByDefault(false);
        ScreenTest::TearDown();
        HVAppConfig::setCurrent(nullptr);
        fnd::setDocumentsDirectory("");
    }

    // The engine works on its own processes: the test waits for what it checks, up to a bound for a stuck
    // run.
    bool waitFor(const std::function<bool()>& done) { return fnd::RunLoop::main().runUntil(done, 60); }

    std::unique_ptr<eventserver::EventServer> server;
};

class VoteTest : public ShippedDemoTest {};
class DemoVideoTest : public ShippedDemoTest {};

} // namespace

TEST_F(VoteTest, TheInteractionEntryOpensTheVotePageAndAVotePosts) {
    sarvik::installScreens(*registry);
    std::string title;
    for (const auto& entry : menuModule()->topButtons())
        if (entry->module() == "confi")
            title = entry->title().empty() ? entry->module() : entry->title();
    ASSERT_FALSE(title.empty()) << "the demo's menu has the interaction entry";
    auto menu = std::dynamic_pointer_cast<HVMenuViewController>(registry->menuFactory()("grid"));
    ASSERT_TRUE(menu);
    show(HVNavigationControllerIPhone::make(menu));
    auto button = driver.find(title);
    ASSERT_TRUE(button) << title;
    ASSERT_TRUE(driver.tap(*button));
    driver.wait(1);

    auto web = shippeddemo::shownWebView();
    ASSERT_TRUE(web) << "the vote's web screen is shown";
    // The engine starts off the main loop and the page loads on it once it is up: from the tap until the
    // page is there, the screen shows its progress at every turn of the loop, and then the page alone.
    auto progressShown = [&] {
        for (const auto& sub : web->subviews())
            if (auto overlay = std::dynamic_pointer_cast<ui::ProgressOverlay>(sub);
                overlay && overlay->isShowing())
                return true;
        return false;
    };
    auto pageShown = [&] { return web->text().find("Best stand of the fair") != std::string::npos; };
    bool sawProgress = false, sawNothing = false;
    ASSERT_TRUE(waitFor([&] {
        bool page = pageShown(), progress = progressShown();
        sawProgress = sawProgress || progress;
        sawNothing = sawNothing || (!page && !progress);
        return page;
    })) << web->text();
    EXPECT_TRUE(web->isOnEngine());
    EXPECT_TRUE(sawProgress) << "the screen showed no progress while the engine started";
    EXPECT_FALSE(sawNothing) << "the screen showed neither progress nor the page for a while";
    EXPECT_TRUE(waitFor([&] { return !progressShown(); })) << "the progress stays over the page";
    EXPECT_TRUE(pageShown());
    // The page at the configuration's version-3 server, "{server}/webview/confi/index".
    ASSERT_EQ(server->requests("/webview/confi/index").size(), 1u);
    EXPECT_EQ(server->requests("/webview/confi/index")[0].path, "/webview/confi/index");

    // The second choice, then the vote: both as taps where the page shows them.
    auto centre = [&](const std::string& selector) {
        std::optional<std::string> box;
        bool done = false;
        web->evaluateJavaScript(
            "(() => { const r = document.querySelector('" + selector +
                "').getBoundingClientRect(); return Math.round(r.left + r.width / 2) + ',' + "
                "Math.round(r.top + r.height / 2); })()",
            [&](std::optional<std::string> value) {
                box = std::move(value);
                done = true;
            });
        EXPECT_TRUE(waitFor([&] { return done; }));
        double x = 0, y = 0;
        EXPECT_EQ(std::sscanf(box.value_or("").c_str(), "%lf,%lf", &x, &y), 2) << box.value_or("<none>");
        return driver.screenPoint(*web, {x, y});
    };
    driver.tap(centre("input[value=\"2\"]"));
    driver.tap(centre("#send"));
    ASSERT_TRUE(waitFor([&] { return web->text().find("Thanks for your vote (2)") != std::string::npos; }))
        << web->text();
    auto votes = server->requests("/webview/confi/vote");
    ASSERT_EQ(votes.size(), 1u);
    EXPECT_EQ(votes[0].method, "POST");
    EXPECT_EQ(eventserver::decodeForm(votes[0].body)["choice"], "2");
}

// The demo's videos are watch links of the video service, and the shipped configuration names the stand-in as
// the player: the video screen embeds the stand-in's player, which plays the event's own video and tells the
// stand-in so.
TEST_F(DemoVideoTest, ADemoVideoPlaysOnThePlayerTheConfigurationNames) {
    sarvik::installScreens(*registry);
    store::FetchRequest request("HVMedium");
    request.predicate = store::Predicate::format("name == %@", fnd::Value("Movie 6"));
    auto found = context->fetch(request);
    ASSERT_EQ(found.size(), 1u);
    auto medium = std::dynamic_pointer_cast<HVMedium>(found[0]);
    ASSERT_TRUE(medium);
    auto root = std::make_shared<HVViewController>();
    show(HVNavigationControllerIPhone::make(root));
    auto video = std::make_shared<HVMediaVideoViewController>();
    video->setPath(medium->path());
    root->pushScreen(video, root.get());
    driver.wait(1);
    EXPECT_EQ(video->originalPath(), "https://www.youtube.com/watch?v=fair");
    EXPECT_NE(video->path().find("http://127.0.0.1:" + std::to_string(server->port()) + "/embed/fair\""),
              std::string::npos)
        << video->path();
    ASSERT_TRUE(waitFor([&] { return !server->requests("/web/playing/fair").empty(); }))
        << "asked for the player " << server->requests("/embed/fair").size() << " and the video "
        << server->requests("/web/video/fair.webm").size() << " times";
    EXPECT_EQ(server->requests("/embed/fair").size(), 1u);
}
