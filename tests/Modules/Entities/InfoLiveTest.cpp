// The information page (its header's subtitle, the page under it, the rule for links tapped in it) and the
// live pages of the demo event.
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVInfoModule.h"
#include "Base/Model/HVLiveItem.h"
#include "Base/Model/HVLiveModule.h"
#include "Base/UI/HVHeaderView.h"
#include "Base/UI/HVMainView.h"
#include "Base/UI/HVNavigationController.h"
#include "Base/UI/HVScreenRegistry.h"
#include "Base/UI/HVWebViewController.h"
#include "Base/UI/ViewControllerExtensions.h"
#include "Modules/Entities/EntitiesScreens.h"
#include "Modules/Entities/HVInfoViewController.h"
#include "Modules/Entities/HVLiveViewController.h"
#include "Platform/UI/NavigationController.h"
#include "tests/Modules/Entities/EntityFixtures.h"

namespace {

// Runs against the demo event with the entity screens registered, so that tests can take live
// pages and the information page from the registry.
class InfoLiveTest : public EntityFixtureTest {
protected:
    void SetUp() override {
        EntityFixtureTest::SetUp();
        registerEntitiesScreens(*registry);
    }

    // Pushes the screen over an empty root in a phone navigation controller and lets the driver
    // run, so the view is loaded and laid out when the screen is returned. The controller stays in
    // navigation, where tests look for screens presented over it.
    template <typename Screen> std::shared_ptr<Screen> open(std::shared_ptr<Screen> screen) {
        auto root = std::make_shared<HVViewController>();
        navigation = HVNavigationControllerIPhone::make(root);
        show(navigation);
        root->pushScreen(screen, root.get(), false);
        driver.wait(1);
        return screen;
    }

    std::shared_ptr<HVNavigationControllerIPhone> navigation;
};

} // namespace

// Each part takes a line of its own and leaves no blank line when it is missing. The country
// appears in parentheses after the city, so without a city it is dropped: a venue with "France"
// gives just "Hall 1".
TEST_F(InfoLiveTest, TheSubtitleJoinsDatesVenueAndPlace) {
    struct Case {
        const char* name;
        bool dates;
        const char* venue;
        const char* city;
        const char* country;
        std::string expected;
    };
    // The expected days come from the event's own formatter, so the test does not depend on how
    // that writes a date. The two times are 172800 seconds apart, which is two days.
    const std::string days = event->dateFormatterDayMediumStyle().string(fnd::Date{1780988400}) + " - " +
                             event->dateFormatterDayMediumStyle().string(fnd::Date{1781161200});
    const std::vector<Case> cases = {
        {"everything", true, "Hall 1", "Lyon", "France", days + "\nHall 1\nLyon (France)"},
        {"a city alone", false, "", "Lyon", "", "Lyon"},
        {"a venue alone", false, "Hall 1", "", "France", "Hall 1"},
        {"nothing", false, "", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All five values are set on each pass, null dates included, because the cases share one
        // event and would otherwise keep what the previous one left.
        event->setStart(c.dates ? fnd::Value(fnd::Date{1780988400}) : fnd::Value());
        event->setEnd(c.dates ? fnd::Value(fnd::Date{1781161200}) : fnd::Value());
        event->setVenue(fnd::Value(c.venue));
        event->setCity(fnd::Value(c.city));
        event->setCountry(fnd::Value(c.country));
        EXPECT_EQ(HVInfoViewController::subtitleForEvent(*event), c.expected);
    }
}

TEST_F(InfoLiveTest, TheInformationPageShowsItsHeaderOverTheDescription) {
    // The icon is emptied before the screen is opened, as the header is expected to have no icon
    // URL.
    event->setIcon(fnd::Value(""));
    ASSERT_TRUE(registry->contains("goToInfoDesc"));
    auto screen = open(std::make_shared<HVInfoViewController>());
    ASSERT_TRUE(screen->infoModule());
    auto header = screen->headerView();
    auto web = screen->webView();
    ASSERT_TRUE(header && web);
    EXPECT_TRUE(header->iconURL().empty());
    EXPECT_EQ(header->title(), std::optional<std::string>(event->name()));
    // The page begins exactly where the header ends, whatever height the header took for its
    // texts.
    EXPECT_DOUBLE_EQ(web->frame().y(), header->frame().maxY());
    // Between the bars: the header under the top one, the page down to the bottom one.
    auto main = screen->mainView();
    // Top and bottom each have two parts: the inset for the bars and the one for the
    // advertisement. Both must be counted at each end, or the header or the page would lie under
    // one of them.
    ui::EdgeInsets insets = optimalContentInsets(*screen);
    EXPECT_DOUBLE_EQ(header->frame().y(), insets.top + main->advertisementInsets().top);
    EXPECT_DOUBLE_EQ(web->frame().maxY(), main->contentView()->bounds().height() - insets.bottom -
                                              main->advertisementInsets().bottom);
    EXPECT_EQ(screen->tabBarItem().title, screen->infoModule()->descname());
    EXPECT_DOUBLE_EQ(screen->panelWidth(), 1.0);
    // The description is loaded into the page.
    EXPECT_NE(driver.dumpTree().find("WebView"), std::string::npos);
}

// A true result lets the page's own web view go on with the load, false stops it. What happens
// depends on the scheme and on whether the load came from a tap.
TEST_F(InfoLiveTest, TappedWebLinksOpenOverTheScreenAndOthersStayOrAreRefused) {
    auto screen = open(std::make_shared<HVInfoViewController>());
    auto web = screen->webView();
    ASSERT_TRUE(web);
    using Type = ui::WebViewNavigationType;
    EXPECT_TRUE(screen->shouldStartLoadWithRequest(*web, "mailto:info@demo.sarvik.example", Type::LinkClicked));
    // A web address that is not a tapped link, such as a frame's, loads in place; the same scheme
    // after a tap is opened elsewhere, as shown further down.
    EXPECT_TRUE(screen->shouldStartLoadWithRequest(*web, "https://frame.demo.sarvik.example/", Type::Other));
    EXPECT_FALSE(screen->shouldStartLoadWithRequest(*web, "file:///etc/passwd", Type::LinkClicked));
    // The mixed case shows that schemes are compared without regard to letter case.
    EXPECT_FALSE(screen->shouldStartLoadWithRequest(*web, "JavaScript:alert(1)", Type::LinkClicked));
    driver.wait(1);
    // None of the four requests above may have brought up a screen, neither the permitted ones nor
    // the refused ones.
    EXPECT_FALSE(navigation->presentedViewController());
    // The result is false although the link is followed: the load is stopped here because the
    // address opens in a web screen presented over this one.
    EXPECT_FALSE(screen->shouldStartLoadWithRequest(*web, "HTTPS://www.demo.sarvik.example/venue", Type::LinkClicked));
    driver.wait(1);
    auto modal = std::dynamic_pointer_cast<ui::NavigationController>(navigation->presentedViewController());
    ASSERT_TRUE(modal);
    auto page = std::dynamic_pointer_cast<HVWebViewController>(modal->topViewController());
    ASSERT_TRUE(page);
    // The address arrives as it was tapped; its scheme is not rewritten in lower case.
    EXPECT_EQ(page->url(), "HTTPS://www.demo.sarvik.example/venue");
    // Takes the presented screen down so that nothing is left over the navigation controller when
    // the test ends.
    navigation->dismissViewController(false);
    driver.wait(1);
}

// The registry gives one page for each item of the live module. The pages are then checked kind by
// kind, with items that are put in the context but not added to the module, since
// screenForLiveItem takes the item itself.
TEST_F(InfoLiveTest, LivePagesShowTheServersPageWithTheBannerAndNoBrowserOption) {
    auto module = std::dynamic_pointer_cast<HVLiveModule>(event->moduleWithName("live"));
    ASSERT_TRUE(module);
    auto pages = registry->pages("live");
    ASSERT_TRUE(pages);
    auto root = std::make_shared<HVViewController>();
    auto shown = pages(*root);
    ASSERT_EQ(shown.size(), module->items().size());
    for (const char* kind : {"news", "wall", "twitter"}) {
        SCOPED_TRACE(kind);
        auto item = HVLiveItem::insertInManagedObjectContext(*context);
        item->setModule(fnd::Value(kind));
        item->setName(fnd::Value(std::string("Live ") + kind));
        auto page = HVLiveViewController::screenForLiveItem(item);
        ASSERT_TRUE(page);
        EXPECT_NE(page->url().find(std::string("webview/live/") + kind), std::string::npos);
        EXPECT_TRUE(page->doNotOpenInSafari());
        EXPECT_FALSE(page->doNotShowAds());
        EXPECT_EQ(page->tabBarItem().title, std::string("Live ") + kind);
        EXPECT_EQ(page->liveItem(), item);
    }
}

// An item of a kind this application does not know still gets its tab, which asks the server for the page
// of that kind and carries no statistic for the menus to send.
TEST_F(InfoLiveTest, ALiveItemOfAnotherKindGetsItsTabAndNoStatistic) {
    auto module = std::dynamic_pointer_cast<HVLiveModule>(event->moduleWithName("live"));
    ASSERT_TRUE(module);
    struct Case {
        const char* kind;
        const char* path;
    };
    // The kind becomes one segment of the path, so its special characters are escaped: "a/b c"
    // turns into "a%2Fb%20c", and the slash does not start a new segment.
    for (const Case& c : {Case{"radio", "webview/live/radio"}, Case{"a/b c", "webview/live/a%2Fb%20c"}}) {
        SCOPED_TRACE(c.kind);
        auto item = HVLiveItem::insertInManagedObjectContext(*context);
        item->setModule(fnd::Value(c.kind));
        item->setName(fnd::Value(std::string("Live ") + c.kind));
        // The high order puts this item behind the demo event's own, which is why its page is
        // looked for at the back and a known kind's page at the front.
        item->setOrderValue(99);
        module->addItemsObject(item);
        auto root = std::make_shared<HVViewController>();
        auto pages = registry->pages("live")(*root);
        // An unknown kind must not be skipped: there are still as many pages as items, the new one
        // included.
        ASSERT_EQ(pages.size(), module->items().size());
        auto page = std::dynamic_pointer_cast<HVLiveViewController>(pages.back());
        ASSERT_TRUE(page);
        EXPECT_EQ(page->tabBarItem().title, std::string("Live ") + c.kind);
        EXPECT_EQ(page->liveItem(), item);
        EXPECT_NE(page->url().find(c.path), std::string::npos) << page->url();
        EXPECT_FALSE(page->analytics.pageStatistic);
        // The known kinds keep theirs.
        auto first = std::dynamic_pointer_cast<HVLiveViewController>(pages.front());
        ASSERT_TRUE(first && first->analytics.pageStatistic);
        // Searching backwards from position 0 can match at the start alone, so this asks whether
        // the code begins with "TLIVE".
        EXPECT_EQ(first->analytics.pageStatistic->code.rfind("TLIVE", 0), 0u);
        // Removed again so that the next kind is the one item at the back, with no other of order
        // 99 beside it.
        module->removeItemsObject(item);
    }
}

// Every menu (the phone's tabs, the pad's popover of choices) shows the live pages in the items' "order".
TEST_F(InfoLiveTest, LivePagesComeInTheItemsOrder) {
    auto module = std::dynamic_pointer_cast<HVLiveModule>(event->moduleWithName("live"));
    ASSERT_TRUE(module);
    // The demo items go first, so that the titles compared at the end are those of the three items
    // added here.
    module->removeItems(module->items());
    // Added as 3, 1, 2, so neither the order of insertion nor its reverse would give the expected
    // titles.
    for (int order : {3, 1, 2}) {
        auto item = HVLiveItem::insertInManagedObjectContext(*context);
        item->setModule(fnd::Value("news"));
        item->setName(fnd::Value("Live " + std::to_string(order)));
        item->setOrderValue(order);
        module->addItemsObject(item);
    }
    auto root = std::make_shared<HVViewController>();
    std::vector<std::string> titles;
    for (const auto& page : registry->pages("live")(*root))
        titles.push_back(page->tabBarItem().title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Live 1", "Live 2", "Live 3"}));
}
