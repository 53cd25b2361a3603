// The statistics and analytics pages of the demo event's information and live pages, as the modules register
// them, after a visit of each through the real menus of both layouts: read in the statistics store and at the
// stand-in's analytics collection.
#include "Apps/sarvik/SarvikScreens.h"
#include "Base/Engagement/HVStatsManager.h"
#include "Base/Model/HVStat.h"
#include "Base/Network/HVEventManager.h"
#include "Modules/Menu/HVMenuViewController.h"
#include "Platform/Net/AnalyticsTracker.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/FetchRequest.h"
#include "tests/Base/App/AppTestSupport.h"

#include <algorithm>
#include <set>

namespace {

class AppPageStatisticsTest : public AppTest, public ::testing::WithParamInterface<const char*> {
protected:
    // The shipped configuration, its analytics collected by the stand-in.
    void launchCollected(ui::Device device) {
        auto plist = info(true, server->baseURL());
        auto sarvik = plist["Sarvik"];
        sarvik.set("analytics",
                   fnd::Value::dictionary({{"collection", server->baseURL() + "/xiti/{subdomain}/hit.xiti"}}));
        plist.set("Sarvik", sarvik);
        HVAppConfig::setCurrent(std::make_shared<HVAppConfig>(plist));
        auto demo = eventserver::EventServer::loadEventFolder(resources() / "Event42", nullptr);
        ASSERT_TRUE(demo);
        server->publish(42, *demo);
        sarvik::installScreens();
        runner = std::make_unique<HVHeadlessRunner>(HVHeadlessRunner::Options{device, 60});
        runner->launch();
    }

    // Opens an entry of the module's pages: a tab on a phone, a row of the choice on a pad.
    void showPage(const std::string& title, bool pad, const std::string& entry) {
        SCOPED_TRACE(title);
        if (pad)
            ASSERT_TRUE(driver().tap(entry));
        runner->wait(0.5);
        ASSERT_TRUE(driver().tap(pad ? title : upper(title)));
        runner->wait(1);
    }
    static std::string upper(std::string text) {
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
        return text;
    }

    // The codes counted so far: those waiting in the statistics store and those already uploaded.
    std::multiset<std::string> statCodes() {
        std::multiset<std::string> codes;
        auto manager = std::dynamic_pointer_cast<HVStatsManager>(app().eventManager()->statsManager());
        if (!manager)
            return codes;
        store::FetchRequest request{std::string(HVStat::entityName())};
        for (const auto& object : manager->managedObjectContext()->fetch(request))
            if (auto stat = std::dynamic_pointer_cast<HVStat>(object))
                codes.insert(stat->code());
        for (const auto& upload : server->requests("/api/send/stats")) {
            std::string sent = upload.formValues()["stats"];
            for (std::size_t at = sent.find("code:"); at != std::string::npos; at = sent.find("code:", at + 5))
                codes.insert(sent.substr(at + 5, sent.find_first_of(",;", at) - at - 5));
        }
        return codes;
    }
    // The analytics pages the stand-in collected: "subsite name".
    std::set<std::string> collectedPages() {
        std::set<std::string> pages;
        for (const auto& hit : server->requests("hit.xiti")) {
            auto values = hit.queryValues();
            if (values.count("p"))
                pages.insert(values["s2"] + " " + values["p"]);
        }
        return pages;
    }
};

} // namespace

TEST_P(AppPageStatisticsTest, EveryInformationAndLivePageShownIsCountedAndSent) {
    const bool pad = std::string(GetParam()) == "ipad";
    launchCollected(ui::Device::named(GetParam()));
    // Through the splash, the sponsor and the disclaimer (accepted) to the event's menu.
    ASSERT_TRUE(waitFor([&] {
        if (auto alert = shownAlert(); alert && alert->numberOfButtons() > 0)
            driver().tap(alert->buttonTitleAtIndex(alert->numberOfButtons() - 1));
        auto menu = std::dynamic_pointer_cast<HVMenuViewController>(topScreen());
        return menu && !app().navigationController()->presentedViewController();
    }));
    auto before = statCodes();

    // The information pages: the description, the directions and the partners. A phone opens them as tabs,
    // a pad offers them in a choice under the entry each time.
    if (!pad) {
        ASSERT_TRUE(driver().tap("Practical info"));
        runner->wait(1);
    }
    for (const char* title : {"Getting there", "Partners", "The fair"})
        showPage(title, pad, "Practical info");
    if (!pad) {
        ASSERT_TRUE(driver().tap("home"));
        runner->wait(1);
    }
    // The live pages: the social feed and the news.
    if (!pad) {
        ASSERT_TRUE(driver().tap("Live"));
        runner->wait(1);
    }
    for (const char* title : {"Live news", "Social wall"})
        showPage(title, pad, "Live");

    auto after = statCodes();
    for (const auto& code : before)
        after.erase(after.find(code));
    // A phone counts the first tab as its tabs open and each tab chosen; a pad each choice.
    std::multiset<std::string> expected =
        pad ? std::multiset<std::string>{"TINFOA", "TINFOP", "TINFOD", "TLIVEN", "TLIVET"}
            : std::multiset<std::string>{"TINFOD", "TINFOA", "TINFOP", "TINFOD", "TLIVET", "TLIVEN", "TLIVET"};
    std::multiset<std::string> counted;
    for (const auto& code : after)
        if (code.rfind("TINFO", 0) == 0 || code.rfind("TLIVE", 0) == 0)
            counted.insert(code);
    EXPECT_EQ(counted, expected);

    ASSERT_TRUE(waitFor([&] {
        auto pages = collectedPages();
        return pages.count("7 Description") && pages.count("7 Acces") && pages.count("7 Partenaires") &&
               pages.count("10 News") && pages.count("10 Twitter");
    }, 30)) << ::testing::PrintToString(collectedPages());
    waitFor([] { return net::AnalyticsTracker::shared().runningHits() == 0; }, 30);
}

INSTANTIATE_TEST_SUITE_P(Layouts, AppPageStatisticsTest, ::testing::Values("iphone", "ipad"));
