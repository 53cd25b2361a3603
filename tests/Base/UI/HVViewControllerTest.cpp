/*
 * Checks what a screen gets from its surroundings: title, bar buttons, colours, hooks, banner and
 * insets, depending on its module, the screen below it, the design and the ads on offer. A test
 * usually prepares the shared services or the design, builds a screen, shows it in a navigation
 * controller and waits before reading the result. The recording services collect calls in one log
 * shared by all screens of a test, so the log shows order across screens, and tests clear it
 * before the step they examine.
 */
#include "Base/Core/ColorHelpers.h"
#include "Base/Model/HVDefaultDesignModule.h"
#include "Base/Model/HVModule.h"
#include "Base/UI/HVNavigationController.h"
#include "Base/UI/ViewControllerExtensions.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/NavigationBar.h"
#include "Platform/UI/ScrollView.h"
#include "tests/Base/UI/ScreenTestSupport.h"

namespace {

// A screen that writes its hooks into the services' log.
class HookedScreen : public HVViewController {
public:
    // The role is fixed at construction, so a test can set up any screen below without a class for
    // each kind.
    explicit HookedScreen(std::shared_ptr<RecordingServices> services,
                          HVScreenRole role = HVScreenRole::Other)
        : services_(std::move(services)), role_(role) {}
    HVScreenRole screenRole() const override { return role_; }
    void updateData() override {
        // Written before the base method runs, so anything the base method logs comes after this
        // entry.
        services_->log.push_back("updateData");
        HVViewController::updateData();
    }

private:
    std::shared_ptr<RecordingServices> services_;
    HVScreenRole role_;
};

// Reduces the buttons to their labels in bar order, so a whole side of the bar can be compared
// with one list.
std::vector<std::string> itemLabels(const std::vector<ui::BarButtonItemPtr>& items) {
    std::vector<std::string> labels;
    for (const auto& item : items)
        labels.push_back(item->accessibilityLabel());
    return labels;
}

} // namespace

using HVViewControllerTest = ScreenTest;

TEST_F(HVViewControllerTest, TitleComesFromTheMenuNameOfTheModule) {
    auto screen = std::make_shared<HookedScreen>(services);
    // The module alone supplies the title here; no title is set on the screen itself.
    screen->setModule(event->moduleWithName("map"));
    auto nav = HVNavigationControllerIPhone::make(screen);
    show(nav);
    EXPECT_EQ(screen->navigationItem().title(), event->nameForModuleWithName("map"));
    EXPECT_EQ(screen->navigationItem().title(), "Map");
    EXPECT_EQ(screen->eventId(), 42);
    EXPECT_EQ(screen->navController(), nav);

    // A title of its own wins.
    auto titled = std::make_shared<HookedScreen>(services);
    titled->setModule(event->moduleWithName("map"));
    // This screen has the same module as the first, so only the explicit title can explain the
    // different result.
    titled->setTitle("Hall plan");
    nav->pushViewController(titled, false);
    driver.settle();
    EXPECT_EQ(titled->navigationItem().title(), "Hall plan");
}

TEST_F(HVViewControllerTest, BarButtonsFollowTheScreenBelow) {
    struct Case {
        const char* name;
        std::optional<HVScreenRole> below; // none: the screen is alone
        bool isMenu;
        std::vector<std::string> left;
        bool options;
    };
    // The screen below decides the left side. A menu above a menu goes back, while another screen
    // above a menu goes home; above an ordinary list both buttons appear. Above the single-event
    // root the left side is empty but the options remain, and alone there is a close button and no
    // options.
    const Case cases[] = {
        {"alone", std::nullopt, false, {"close"}, false},
        {"above the menu", HVScreenRole::Menu, false, {"home"}, true},
        {"a menu above a menu", HVScreenRole::Menu, true, {"back"}, true},
        {"above the launchers", HVScreenRole::Launchers, false, {"home"}, true},
        {"above the catalogue", HVScreenRole::EventBriefs, false, {"back"}, true},
        {"above the single-event root", HVScreenRole::Standalone, false, {}, true},
        {"above a list", HVScreenRole::Other, false, {"back", "home"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto screen =
            std::make_shared<HookedScreen>(services, c.isMenu ? HVScreenRole::Menu : HVScreenRole::Other);
        std::shared_ptr<HVNavigationControllerIPhone> nav;
        // The lower screen is shown first and the tested one pushed on top, because the buttons
        // depend on what lies beneath. When there is none, the tested screen becomes the root.
        if (c.below) {
            nav = HVNavigationControllerIPhone::make(std::make_shared<HookedScreen>(services, *c.below));
            show(nav);
            nav->pushViewController(screen, false);
        } else {
            nav = HVNavigationControllerIPhone::make(screen);
            show(nav);
        }
        driver.settle();
        EXPECT_EQ(itemLabels(screen->navigationItem().leftBarButtonItems()), c.left);
        // Home, the visit (the demo menu offers it) and about.
        EXPECT_EQ(screen->options.navigationOptions()->options().size(), c.options ? 3u : 0u);
        // A screen without any option loses the options button on its first appearance.
        EXPECT_EQ(screen->navigationItem().rightBarButtonItem() != nullptr, c.options);
        if (c.options) {
            EXPECT_EQ(screen->navigationItem().rightBarButtonItem()->accessibilityLabel(), "list1");
        }
    }
}

TEST_F(HVViewControllerTest, ModalScreensAreWrappedGetACloseButtonAndAreDismissed) {
    auto menu = std::make_shared<HookedScreen>(services, HVScreenRole::Menu);
    auto nav = HVNavigationControllerIPhone::make(menu);
    show(nav);
    auto modal = std::make_shared<HookedScreen>(services);
    // The screen is passed bare; the cast below shows that presenting it put it into a modal
    // navigation controller of its own.
    menu->presentModal(modal);
    driver.wait(1);
    auto wrapper = std::dynamic_pointer_cast<HVModalNavigationController>(modal->navController());
    ASSERT_TRUE(wrapper);
    // The presentation hangs on the navigation controller, not on the menu that asked for it.
    EXPECT_EQ(nav->presentedViewController(), wrapper);
    EXPECT_EQ(itemLabels(modal->navigationItem().leftBarButtonItems()), std::vector<std::string>{"close"});
    EXPECT_EQ(modal->navigationItem().rightBarButtonItem(), nullptr);
    EXPECT_TRUE(modal->isModal());
    EXPECT_FALSE(menu->isModal());

    // A screen pushed inside the modal stack holds the modal controller too; closing it closes the whole
    // presentation.
    auto inner = std::make_shared<HookedScreen>(services);
    wrapper->pushViewController(inner, false);
    driver.settle();
    EXPECT_EQ(inner->navController(), wrapper);
    // The inner screen has another one below it in the modal stack, so a plain pop would leave the
    // wrapper presented; the check after the wait is that nothing is.
    inner->goBack();
    driver.wait(1);
    EXPECT_EQ(nav->presentedViewController(), nullptr);
}

TEST_F(HVViewControllerTest, BarColoursAndStatusBarFollowTheDesign) {
    auto design = event->designModule();
    ASSERT_TRUE(design);
    struct Case {
        const char* text;
        const char* bg;
        ui::StatusBarStyle style;
    };
    const Case cases[] = {
        {"FFFFFF", "FF0000,0000FF", ui::StatusBarStyle::LightContent},
        {"000000", "FFFFFF", ui::StatusBarStyle::Default},
        {"", "", ui::StatusBarStyle::LightContent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The design is changed before the screen is built, so each case sees its own colours from
        // the first appearance.
        design->setHeaderTxtColor(fnd::Value(c.text));
        design->setHeaderBgColor(fnd::Value(c.bg));
        // Put back to the default in each case, so a light style can only come from the screen
        // shown next and not from the case before.
        ui::Screen::main().setStatusBarStyle(ui::StatusBarStyle::Default);
        auto screen = std::make_shared<HookedScreen>(services);
        auto nav = HVNavigationControllerIPhone::make(screen);
        show(nav);
        EXPECT_EQ(ui::Screen::main().statusBarStyle(), c.style);
        if (*c.bg) {
            // The bar takes a single colour, so a background of two colours is reduced to their
            // middle; the text colour becomes the tint of the buttons.
            EXPECT_EQ(nav->navigationBar().barTintColor(), colorMiddle(c.bg));
            EXPECT_EQ(nav->navigationBar().tintColor(), color(c.text));
        }
    }
}

TEST_F(HVViewControllerTest, BackgroundIsAColourAGradientOrUnchanged) {
    auto design = event->designModule();
    struct Case {
        const char* bg;
        std::optional<gfx::Color> colour;
        bool gradient;
    };
    // One colour is used as it is. Two give a gradient over black. Three give black without a
    // gradient, so the number of colours chooses the case.
    const Case cases[] = {
        {"FF0000", gfx::Color::rgb(1, 0, 0), false},
        {"FF0000,0000FF", gfx::Color::black(), true},
        {"FF0000,00FF00,0000FF", gfx::Color::black(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bg);
        design->setContentBgColor(fnd::Value(c.bg));
        auto screen = std::make_shared<HookedScreen>(services);
        show(HVNavigationControllerIPhone::make(screen));
        auto main = screen->mainView();
        ASSERT_TRUE(main);
        EXPECT_EQ(main->backgroundColor(), c.colour);
        EXPECT_EQ(main->bgGradient().has_value(), c.gradient);
        if (c.gradient) {
            // The first colour lies along the top edge.
            auto shot = driver.screenshot();
            // Converted to window coordinates, because the picture covers the whole screen and not
            // just this view.
            gfx::Rect frame = main->convertRectTo(main->bounds(), nullptr);
            // The picture has two pixels for each point. With a frame from 0 to 568 the samples
            // lie at pixel rows 200 and 1096, the first chosen low enough to miss the 64 points of
            // bars.
            auto top = shot->pixel(20, int((frame.minY() + 100) * 2)).rgba();
            auto bottom = shot->pixel(20, int((frame.maxY() - 20) * 2)).rgba();
            // The upper sample already lies some way down the gradient, so it need only be more
            // red than blue, not pure red.
            EXPECT_GT(top.red, top.blue);
            EXPECT_GT(bottom.blue, 0.9);
        }
        EXPECT_TRUE(main->contentView());
        EXPECT_EQ(main->contentView()->frame(), main->bounds());
        EXPECT_TRUE(main->bgImageView());
    }
}

TEST_F(HVViewControllerTest, HooksRunInOrder) {
    auto menu = std::make_shared<HookedScreen>(services, HVScreenRole::Menu);
    auto nav = HVNavigationControllerIPhone::make(menu);
    show(nav);
    // Drops what showing the menu has logged, leaving only the entries of the push.
    services->log.clear();

    auto screen = std::make_shared<HookedScreen>(services);
    nav->pushViewController(screen, true);
    driver.wait(1);
    // Update check when it loads, the save of the screen it covers, then updateData and the update.
    EXPECT_EQ(services->log, (std::vector<std::string>{"checkUpdate(threshold)", "saveContext", "updateData",
                                                       "applyUpdate"}));
    services->log.clear();

    ui::Application::shared().enterBackground();
    // These checks are logged without the threshold mark that the check on loading carries, and
    // there are two because the covered menu answers as well.
    ui::Application::shared().enterForeground();
    // Both screens of the stack check for an update on the way back.
    EXPECT_EQ(services->take("checkUpdate"), (std::vector<std::string>{"checkUpdate", "checkUpdate"}));

    // Going back loads nothing, so no update check appears: the save comes first, then the refresh
    // of the screen that returns.
    nav->popViewController(true);
    driver.wait(1);
    EXPECT_EQ(services->take(), (std::vector<std::string>{"saveContext", "updateData", "applyUpdate"}));
}

TEST_F(HVViewControllerTest, AdsStartOnAppearanceTheirNotificationAndTheForeground) {
    // Set before either screen is shown, so both find the ads on their first appearance.
    services->ads = HVAdSet{"TOP", {{"ad1", "Fair sponsor", "", "menu"}}};
    auto menu = std::make_shared<HookedScreen>(services, HVScreenRole::Menu);
    // The menu needs a module of its own, since a later check expects its banner to run while it
    // is covered.
    menu->setModule(event->moduleWithName("menu"));
    auto nav = HVNavigationControllerIPhone::make(menu);
    show(nav);
    auto screen = std::make_shared<HookedScreen>(services);
    screen->setModule(event->moduleWithName("map"));
    nav->pushViewController(screen, false);
    driver.wait(1);
    auto main = screen->mainView();
    auto banner = main->adView();
    ASSERT_TRUE(banner);
    EXPECT_TRUE(banner->isRunning());
    EXPECT_FALSE(banner->isHidden());
    // The ad set says "TOP" in capitals and still gives position 0, the top edge.
    EXPECT_EQ(banner->position(), 0u);
    EXPECT_EQ(main->advertisementInsets().top, 50);
    // The banner starts where the bars end, so its upper edge equals the top content inset.
    EXPECT_EQ(banner->frame().y(), main->contentInset().top);

    ui::Application::shared().enterBackground();
    EXPECT_FALSE(banner->isRunning());
    ui::Application::shared().enterForeground();
    EXPECT_TRUE(banner->isRunning());

    // Stopping hides the banner and gives its room back at once; the notification posted next must
    // start it again without a new appearance.
    screen->ads.stop(false);
    EXPECT_TRUE(banner->isHidden());
    EXPECT_EQ(main->advertisementInsets().top, 0);
    fnd::NotificationCenter::defaultCenter().post(HVAdsManagerUpdateNotification);
    EXPECT_TRUE(banner->isRunning());
    // The screen below, though hidden, restarts its banner too.
    EXPECT_TRUE(menu->mainView()->adView()->isRunning());

    // A tap on an ad of type "menu" returns to the menu and is counted.
    services->log.clear();
    banner->tapCurrentAd();
    driver.wait(1);
    EXPECT_EQ(nav->topViewController(), menu);
    // The entry joins the ad's id with the module of the screen where it was tapped, "map",
    // although the menu is on top by now.
    EXPECT_EQ(services->take("stat"), std::vector<std::string>{"stat ADVERTC ad1__map"});
    EXPECT_EQ(services->take("advert"), std::vector<std::string>{"advert Fair sponsor map"});

    // An ad of an unknown type does nothing at all.
    auto other = std::make_shared<HookedScreen>(services);
    other->setModule(event->moduleWithName("map"));
    nav->pushViewController(other, false);
    driver.settle();
    services->log.clear();
    // Calls the handler directly with an ad that is not in the set, so an unknown type can be
    // tried without changing what the banner shows.
    other->adViewDidTapAd(*other->mainView()->adView(), {"ad2", "Other", "x", "carousel"});
    EXPECT_TRUE(services->take("stat").empty());
    EXPECT_EQ(nav->topViewController(), other);
}

TEST_F(HVViewControllerTest, ScreensWithoutAdsOrModuleKeepTheBannerHidden) {
    services->ads = HVAdSet{"bot", {{"ad1", "Fair sponsor", "", "menu"}}};
    // Two ways to have no banner: the screen without a module still has the view but hides it,
    // while the screen that refuses ads has no such view at all. Both leave the advertisement
    // insets at zero.
    auto plain = std::make_shared<HookedScreen>(services);
    auto noAds = std::make_shared<HookedScreen>(services);
    noAds->setModule(event->moduleWithName("map"));
    noAds->setDoNotShowAds(true);
    auto nav = HVNavigationControllerIPhone::make(plain);
    show(nav);
    EXPECT_TRUE(plain->mainView()->adView()->isHidden());
    EXPECT_EQ(plain->mainView()->advertisementInsets(), ui::EdgeInsets{});
    nav->pushViewController(noAds, false);
    driver.settle();
    EXPECT_FALSE(noAds->mainView()->adView());
    EXPECT_EQ(noAds->mainView()->advertisementInsets(), ui::EdgeInsets{});
}

TEST_F(HVViewControllerTest, BannerHeightFollowsOrientationAndItsEdge) {
    // Built without a screen or controller, so the frames below follow from the numbers given
    // here: a view of 320 by 480 with a top inset of 64.
    auto main = std::make_shared<HVMainView>(gfx::Rect{0, 0, 320, 480});
    auto banner = std::make_shared<HVAdView>(gfx::Rect{0, 0, 320, 0});
    main->addSubview(banner);
    main->setAdView(banner);
    main->setContentInset({64, 0, 0, 0});
    banner->setPosition(1);
    banner->setHidden(true);
    main->adjustLayout();
    // Position 1 is the bottom edge. Hidden, the banner lies just outside at y 480; shown, it
    // moves up by its height to 480 - 50 = 430.
    EXPECT_EQ(banner->frame(), (gfx::Rect{0, 480, 320, 50}));
    main->showAdViewAnimated(false);
    EXPECT_EQ(banner->frame(), (gfx::Rect{0, 430, 320, 50}));
    EXPECT_EQ(main->advertisementInsets(), (ui::EdgeInsets{0, 0, 50, 0}));

    banner->setPosition(0);
    main->hideAdViewAnimated(false);
    // Hidden at the top it lies behind the bars: 64 - 50 = 14.
    EXPECT_EQ(banner->frame(), (gfx::Rect{0, 14, 320, 50})); // bottom edge on the top inset
    // The main view keeps its size, so the drop from 50 to 32 points comes from the orientation
    // and not from the view's width.
    driver.rotate(ui::Orientation::LandscapeLeft);
    main->showAdViewAnimated(false);
    EXPECT_EQ(banner->frame(), (gfx::Rect{0, 64, 320, 32}));
    EXPECT_EQ(main->advertisementInsets().top, 32);

    // A position that is neither edge keeps the frame and the insets zero.
    banner->setPosition(2);
    main->adjustLayout();
    EXPECT_EQ(banner->frame(), (gfx::Rect{0, 64, 320, 32}));
    EXPECT_EQ(main->advertisementInsets(), ui::EdgeInsets{});
    // Back to portrait, the orientation in which the other tests expect a banner of 50 points.
    driver.rotate(ui::Orientation::Portrait);
}

// A screen with a toolbar (a news item's social bar): its bottom banner stands on the bar, not under it, and
// the content keeps clear of both.
TEST_F(HVViewControllerTest, ABottomBannerStandsOnTheToolbar) {
    services->ads = HVAdSet{"bot", {{"ad1", "Fair sponsor", "", "menu"}}};
    driver.rotate(ui::Orientation::Portrait);
    auto screen = std::make_shared<HookedScreen>(services);
    screen->setModule(event->moduleWithName("map"));
    auto nav = HVNavigationControllerIPhone::make(screen);
    show(nav);
    // The bar is shown after the banner is in place, so the banner has to move up when the layout
    // changes, not just start in the right spot.
    nav->setToolbarHidden(false);
    driver.settle();
    auto main = screen->mainView();
    auto banner = main->adView();
    ASSERT_TRUE(banner && !banner->isHidden());
    // The bar lives in the navigation controller's view; its frame is converted so that both edges
    // are measured in the main view's coordinates.
    gfx::Rect bar = nav->toolbar().convertRectTo(nav->toolbar().bounds(), main.get());
    EXPECT_EQ(banner->frame().maxY(), bar.minY());
    EXPECT_EQ(banner->frame().height(), 50);
    auto scroll = std::make_shared<ui::ScrollView>(gfx::Rect{0, 0, 320, 568});
    main->contentView()->addSubview(scroll);
    // With no base insets the bottom inset is the sum of what covers the content there: the height
    // of the toolbar and the banner's 50.
    updateInsetsWithScrollView(*screen, *scroll, {});
    EXPECT_EQ(scroll->contentInset().bottom, ui::Toolbar::Height + 50);

    // Without the bar it goes back to the bottom edge.
    nav->setToolbarHidden(true);
    driver.settle();
    EXPECT_EQ(banner->frame().maxY(), main->bounds().maxY());
}

TEST_F(HVViewControllerTest, TouchesResetTheScreenSaverTimer) {
    auto screen = std::make_shared<HookedScreen>(services);
    show(HVNavigationControllerIPhone::make(screen));
    int resets = 0;
    // No sender is named, so a reset posted by any object is counted.
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        HVScreenSaverResetTimerNotification, nullptr, [&](const fnd::Notification&) { ++resets; });
    driver.tap(gfx::Point{160, 300});
    // A lower bound, since one tap consists of several touch events and each may reset the timer.
    EXPECT_GE(resets, 1);
}

TEST_F(HVViewControllerTest, InsetsKeepScrollViewsClearOfBarsAndBanner) {
    services->ads = HVAdSet{"top", {{"ad1", "Fair sponsor", "", "menu"}}};
    driver.rotate(ui::Orientation::Portrait);
    auto screen = std::make_shared<HookedScreen>(services);
    screen->setModule(event->moduleWithName("map"));
    auto nav = HVNavigationControllerIPhone::make(screen);
    show(nav);
    auto scroll = std::make_shared<ui::ScrollView>(gfx::Rect{0, 0, 320, 568});
    scroll->setContentSize({320, 2000});
    screen->mainView()->contentView()->addSubview(scroll);
    double bars = optimalContentInsets(*screen).top;
    EXPECT_EQ(bars, 64);
    updateInsetsWithScrollView(*screen, *scroll, {10, 0, 0, 0});
    // The bars and the banner give 64 + 50 = 114. The base inset of 10 is smaller and is not
    // added, or the result would be 124.
    EXPECT_EQ(scroll->contentInset().top, 64 + 50);
    // The offset follows the inset, so the first line of content starts right below the banner.
    EXPECT_EQ(scroll->contentOffset().y, -(64 + 50));
    // Base insets larger than the bars stay.
    updateInsetsWithScrollView(*screen, *scroll, {200, 0, 30, 0});
    // The larger value wins on each edge by itself: 200 beats 114 at the top, and 30 stays at the
    // bottom, where neither bar nor banner takes room.
    EXPECT_EQ(scroll->contentInset(), (ui::EdgeInsets{200, 0, 30, 0}));
    EXPECT_EQ(scroll->contentOffset().y, -200);

    auto image = screenshot(*screen->mainView());
    ASSERT_TRUE(image);
    // This picture has one pixel for each point of the view, unlike the driver's picture of the
    // screen, which has two.
    EXPECT_EQ(image->pixelWidth(), int(screen->mainView()->bounds().width()));
}
