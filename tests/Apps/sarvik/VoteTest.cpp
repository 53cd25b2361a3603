// The menu's interaction entry opens the event's vote page on the browser engine, and a vote reaches the
// server.
#include "Apps/sarvik/SarvikScreens.h"
#include "Base/Core/HVAppConfig.h"
#include "Base/Model/HVMenuButton.h"
#include "Base/Model/HVModule.h"
#include "Base/UI/HVNavigationController.h"
#include "Base/UI/HVWebView.h"
#include "Base/UI/HVWebViewController.h"
#include "Modules/Menu/HVMenuViewController.h"
#include "Platform/Foundation/Directories.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/WebView.h"
#include "Platform/UI/Window.h"
#include "tests/Base/UI/ScreenTestSupport.h"
#include "tests/EngineSanitizerOptions.h"
#include "tools/eventserver/EventServer.h"

namespace {

class VoteTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        testsupport::checkLeaksBeforeEngineTeardown();
        ASSERT_TRUE(server.start());
        HVAppConfig::setCurrent(std::make_shared<HVAppConfig>(fnd::Value::dictionary(
            {{"Sarvik",
              fnd::Value::dictionary({{"apiVersion", "1.1"},
                                      {"server", fnd::Value::dictionary({{"3", server.baseURL() + "/api"},
                                                                         {"4", server.baseURL()}})}})}})));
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

    eventserver::EventServer server{{}};
};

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

    std::shared_ptr<HVWebView> web;
    std::function<void(const ui::ViewPtr&)> look = [&](const ui::ViewPtr& view) {
        if (auto found = std::dynamic_pointer_cast<HVWebView>(view))
            web = found;
        for (const auto& sub : view->subviews())
            look(sub);
    };
    for (ui::Window* window : ui::Application::shared().windowsByLevel())
        look(window->shared_from_this());
    ASSERT_TRUE(web) << "the vote's web screen is shown";
    EXPECT_TRUE(web->isOnEngine());
    ASSERT_TRUE(waitFor([&] { return web->text().find("Best stand of the fair") != std::string::npos; }))
        << web->text();
    ASSERT_EQ(server.requests("/api/webview/confi/index").size(), 1u);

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
    auto votes = server.requests("/api/webview/confi/vote");
    ASSERT_EQ(votes.size(), 1u);
    EXPECT_EQ(votes[0].method, "POST");
    EXPECT_EQ(eventserver::decodeForm(votes[0].body)["choice"], "2");
}
