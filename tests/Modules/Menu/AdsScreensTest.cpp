// The ads on real screens and the kiosk screen saver, with a real ads manager filled with the demo event's ads.
#include "Base/Core/HVRandomSource.h"
#include "Base/Engagement/HVAdsManager.h"
#include "Base/Model/HVScreenSaverModule.h"
#include "Base/UI/HVMainView.h"
#include "Base/UI/HVNavigationController.h"
#include "Modules/Menu/HVMenuGridViewControllerIPhone.h"
#include "Modules/Menu/HVScreenSaverWindow.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/UI/Application.h"
#include "tests/Base/UI/ScreenTestSupport.h"
#include "tests/Platform/UI/GoldenImage.h"
#include "tests/Platform/UI/ScreenAtRest.h"

#include <algorithm>

namespace {

const std::string kFiles = "https://demo.sarvik.example/files/";

// What the application's services do with the ads, on the test's store: the set of a module from a real ads
// manager; displays are written down.
class AdsServices : public RecordingServices {
public:
    std::shared_ptr<HVAdsManager> manager;

    bool hasAdsManager() const override { return manager != nullptr; }
    std::optional<HVAdSet> adsForModuleNamed(const std::string& name) const override {
        return manager ? manager->adSetForModuleNamed(name) : std::nullopt;
    }
    void moduleNamedDidShowAd(const std::string& name, const HVAdInfo& ad) override {
        log.push_back("shown " + ad.id + " " + name);
    }
};

class AdsScreensTest : public ScreenTest {
protected:
    explicit AdsScreensTest(ui::Device device = ui::Device::iPhone()) : ScreenTest(std::move(device)) {}

    void SetUp() override {
        ScreenTest::SetUp();
        ads = std::make_shared<AdsServices>();
        ads->runningEvent = event;
        ads->context = context;
        ads->manager = std::make_shared<HVAdsManager>(42);
        ads->manager->setPersistentStoreCoordinator(coordinator);
        services = ads;
        HVScreenServices::setShared(ads);
        // Named images (the launch images) come from the application's resources, as in the application.
        static bool searched = [] {
            ui::Application::shared().addImageSearchPath(SARVIK_SOURCE_DIR "/Resources");
            return true;
        }();
        (void)searched;
        for (const char* operation : {"goToExhibitorId:fromViewController:", "goToSchedulerId:fromViewController:"})
            registry->add(operation, [this, operation](HVViewController&, std::int64_t id, HVViewController*) {
                services->log.push_back(std::string("open ") + operation + " " + std::to_string(id));
            });
        registry->add("goToWebUrl:fromViewController:",
                      [this](HVViewController&, const std::string& url, HVViewController*) {
                          services->log.push_back("open url " + url);
                      });
    }

    void TearDown() override {
        driver.rotate(ui::Orientation::Portrait);
        ScreenTest::TearDown();
    }

    // Imports an ads reply (the demo event's when none is given) the way a download does.
    void importAds(std::optional<std::string> json = std::nullopt) {
        fnd::Value value =
            json ? fnd::parseJSON(*json) : shipped("Ads.json");
        std::optional<HVError> error;
        ASSERT_TRUE(ads->manager->parseJSON(value, 3, &error)) << (error ? error->localizedDescription() : "");
        fnd::RunLoop::main().runUntilIdle();
    }

    std::shared_ptr<HVMenuViewController> showMenu() {
        auto menu = HVMenuViewController::viewControllerWithType("grid");
        nav = HVNavigationControllerIPhone::make(menu);
        show(nav);
        return menu;
    }

    // Lets the banner rotate until it shows the ad.
    static bool waitForAd(ui::Driver& driver, HVAdView& banner, const std::string& id) {
        for (int i = 0; i < 20 && (!banner.currentAd() || banner.currentAd()->id != id); ++i)
            driver.wait(1);
        return banner.currentAd() && banner.currentAd()->id == id;
    }

    std::shared_ptr<AdsServices> ads;
    std::shared_ptr<HVNavigationControllerIPhone> nav;
};

} // namespace

TEST_F(AdsScreensTest, EachScreenShowsTheBannerOfItsModuleAndATapOpensTheAdsTarget) {
    importAds();
    auto menu = showMenu();
    auto main = menu->mainView();
    auto banner = main->adView();
    ASSERT_TRUE(banner);
    EXPECT_TRUE(banner->isRunning());
    EXPECT_FALSE(banner->isHidden());
    // "bot": along the bottom, the grid above it.
    EXPECT_EQ(banner->position(), 1u);
    EXPECT_EQ(banner->frame(), (gfx::Rect{0, main->bounds().height() - 50, main->bounds().width(), 50}));
    EXPECT_EQ(main->advertisementInsets().bottom, 50);
    driver.wait(1);
    EXPECT_TRUE(banner->currentImage());
    EXPECT_EQ(services->take("shown").size(), 1u);

    // The exhibitor ad opens the exhibitor through the dispatch, counted and sent.
    ASSERT_TRUE(waitForAd(driver, *banner, "2"));
    services->log.clear();
    ASSERT_TRUE(driver.tap("Robotics Corner"));
    EXPECT_EQ(services->take("open"),
              std::vector<std::string>{"open goToExhibitorId:fromViewController: 3"});
    EXPECT_EQ(services->take("stat"), std::vector<std::string>{"stat ADVERTC 2__menu"});
    EXPECT_EQ(services->take("advert"), std::vector<std::string>{"advert Robotics Corner menu"});

    // The programme's placement is at the top.
    auto programme = std::make_shared<HVViewController>();
    programme->setModule(event->moduleWithName("scheduler"));
    nav->pushViewController(programme, false);
    driver.settle();
    auto top = programme->mainView()->adView();
    ASSERT_TRUE(top->isRunning());
    EXPECT_EQ(top->position(), 0u);
    EXPECT_EQ(programme->mainView()->advertisementInsets().top, 50);
    EXPECT_EQ(std::set<std::string>({top->ads()[0].id, top->ads()[1].id}), (std::set<std::string>{"1", "3"}));

    // New ads: the screen on top and the menu below both start again with them; an ad of a type that opens
    // nothing does nothing at all.
    importAds(R"({"version":2,"list":[{"id":21,"name":"Carousel","targettype":"carousel","target":"1"},
        {"id":22,"name":"Menu only","targettype":"menu"}],
        "cfg":[{"mod":"scheduler","loc":"bot","adv":"21","rotate":-1},{"mod":"menu","loc":"top","adv":"22","rotate":-1}]})");
    ASSERT_TRUE(top->currentAd());
    EXPECT_EQ(top->currentAd()->id, "21");
    EXPECT_EQ(top->position(), 1u);
    ASSERT_TRUE(banner->currentAd());
    EXPECT_EQ(banner->currentAd()->id, "22");
    EXPECT_EQ(banner->position(), 0u);
    services->log.clear();
    ASSERT_TRUE(driver.tap("Carousel"));
    driver.wait(1);
    EXPECT_TRUE(services->take("stat").empty());
    EXPECT_TRUE(services->take("advert").empty());
    EXPECT_TRUE(services->take("open").empty());
    EXPECT_EQ(nav->topViewController(), programme);

    // A placement whose ads are all unknown shows no banner.
    importAds(R"({"version":3,"list":[],"cfg":[{"mod":"scheduler","loc":"bot","adv":"5","rotate":-1}]})");
    EXPECT_FALSE(top->isRunning());
    EXPECT_TRUE(top->isHidden());
}

// The demo event's menu on a phone with its bottom banner.
TEST_F(AdsScreensTest, GoldenPhoneMenuWithABottomBanner) {
    importAds();
    HVRandomSource::seed(1);
    auto menu = showMenu();
    auto banner = menu->mainView()->adView();
    ASSERT_TRUE(waitForAd(driver, *banner, "2"));
    ASSERT_TRUE(screenAtRest(driver, 1.5));
    ASSERT_TRUE(banner->currentAd() && banner->currentAd()->id == "2");
    EXPECT_TRUE(screenMatchesGolden(driver, std::filesystem::path(SARVIK_SOURCE_DIR) / "tests/Modules/Menu/golden",
                                    "AdsScreensTest", "menu-bottom-banner"));
}

namespace {

// The demo event as a kiosk on a pad: its screen saver entry is read.
class KioskTest : public AdsScreensTest {
protected:
    KioskTest() : AdsScreensTest(ui::Device::iPad()) {}

    void SetUp() override {
        AdsScreensTest::SetUp();
        fnd::Value json = shipped("Event.json");
        fnd::Value eventJSON = json["event"];
        fnd::Value data = eventJSON["data"];
        data.set("borne", 1);
        eventJSON.set("data", data);
        json.set("event", eventJSON);
        parser.setPad(true);
        std::optional<HVError> error;
        ASSERT_TRUE(event->parseJSON(json, &parser, 3, &error));
        ASSERT_TRUE(context->save());
        saver = std::dynamic_pointer_cast<HVScreenSaverModule>(event->moduleWithName("screensaver"));
        ASSERT_TRUE(saver);
        HVRandomSource::seed(2);
    }

    std::shared_ptr<HVScreenSaverModule> saver;
};

} // namespace

TEST_F(KioskTest, AfterTheIdleTimeTheSaverCoversTheScreenUntilATouch) {
    importAds();
    ASSERT_EQ(saver->timeValue(), 60);
    auto menu = showMenu();
    ASSERT_EQ(menu->screenSaverModule(), saver);
    auto card = std::make_shared<HVViewController>();
    card->setModule(event->moduleWithName("exhibitor"));
    nav->pushViewController(card, false);
    driver.settle();

    // Every touch on any screen starts the idle time again.
    driver.wait(50);
    driver.tap(gfx::Point{400, 500});
    driver.wait(50);
    EXPECT_FALSE(menu->screenSaverWindow());
    driver.wait(11);
    auto window = menu->screenSaverWindow();
    ASSERT_TRUE(window);
    EXPECT_FALSE(window->isHidden());
    EXPECT_EQ(window->frame(), ui::Screen::main().bounds());
    EXPECT_TRUE(window->view()->image()); // the launch image
    EXPECT_EQ(window->view()->image()->size(), (gfx::Size{768, 1024}));
    auto adView = window->adView();
    EXPECT_TRUE(adView->isRunning());
    EXPECT_EQ(std::set<std::string>({adView->ads()[0].id, adView->ads()[1].id}), (std::set<std::string>{"10", "11"}));
    // On a pad in portrait: the portrait picture, full screen.
    EXPECT_NE(adView->imageURL().find("_portrait.png"), std::string::npos);
    EXPECT_EQ(adView->frame(), window->bounds());
    ASSERT_TRUE(window->bouncingView());
    EXPECT_EQ(window->bouncingView()->subviews().front()->text(), saver->text());
    // The window is above everything else.
    EXPECT_EQ(ui::Application::shared().windowsByLevel().back(), window.get());

    // The ads rotate three passes of 10 s; their end hides the saver with its fade and arms the timer again.
    driver.wait(58);
    ASSERT_TRUE(menu->screenSaverWindow());
    EXPECT_FALSE(window->isHidden());
    driver.wait(1.05);
    EXPECT_FALSE(menu->screenSaverWindow());
    EXPECT_LT(window->view()->alpha(), 1);
    driver.wait(0.3);
    EXPECT_TRUE(window->isHidden());
    driver.wait(59);
    EXPECT_FALSE(menu->screenSaverWindow());
    driver.wait(1.05);
    window = menu->screenSaverWindow();
    ASSERT_TRUE(window);

    // A tapped ad opens its target and is counted for the screen saver.
    ASSERT_TRUE(waitForAd(driver, *window->adView(), "11"));
    services->log.clear();
    driver.tap(gfx::Point{100, 100});
    driver.wait(0.5);
    EXPECT_FALSE(menu->screenSaverWindow());
    EXPECT_TRUE(window->isHidden());
    EXPECT_EQ(services->take("open"), std::vector<std::string>{"open goToExhibitorId:fromViewController: 5"});
    EXPECT_EQ(services->take("stat"), std::vector<std::string>{"stat ADVERTC 11__screensaver"});
}

TEST_F(KioskTest, WithoutAdsTheLaunchImageAndTheTextShowAndATouchEndsTheSaver) {
    auto menu = showMenu();
    driver.wait(60.5);
    auto window = menu->screenSaverWindow();
    ASSERT_TRUE(window);
    EXPECT_FALSE(window->adView()->adCfg());
    EXPECT_EQ(window->adView()->backgroundColor(), std::optional<gfx::Color>(gfx::Color::clear()));
    EXPECT_TRUE(window->view()->image());
    ASSERT_TRUE(window->bouncingView());

    // The box drifts and never leaves the screen.
    for (int i = 0; i < 600; ++i) {
        driver.advance(0.1);
        gfx::Rect f = window->bouncingView()->frame();
        ASSERT_GE(f.minX(), 0) << i;
        ASSERT_GE(f.minY(), 0) << i;
        ASSERT_LE(f.maxX(), window->bounds().width()) << i;
        ASSERT_LE(f.maxY(), window->bounds().height()) << i;
    }
    // Each step is between the pad's speeds.
    gfx::Point direction = window->bouncingView()->direction();
    EXPECT_GE(std::abs(direction.x), 10);
    EXPECT_LE(std::abs(direction.x), 30);

    // Turning the pad lays the saver out again with the landscape launch image.
    driver.rotate(ui::Orientation::LandscapeLeft);
    EXPECT_EQ(window->frame(), ui::Screen::main().bounds());
    ASSERT_TRUE(window->view()->image());
    EXPECT_EQ(window->view()->image()->size(), (gfx::Size{1024, 768}));
    driver.rotate(ui::Orientation::Portrait);
    EXPECT_EQ(window->view()->image()->size(), (gfx::Size{768, 1024}));

    ASSERT_TRUE(driver.tap("Screen saver"));
    driver.wait(0.5);
    EXPECT_FALSE(menu->screenSaverWindow());
    EXPECT_TRUE(window->isHidden());
    EXPECT_TRUE(services->take("stat").empty());
    // Armed again.
    driver.wait(60.5);
    EXPECT_TRUE(menu->screenSaverWindow());
}

TEST_F(KioskTest, TheSameTextKeepsTheBoxAndNoTextRemovesIt) {
    auto window = HVScreenSaverWindow::create(ui::Screen::main().bounds());
    window->setText(saver->text());
    auto box = window->bouncingView();
    ASSERT_TRUE(box);
    gfx::Rect start = box->frame();
    window->setText(saver->text());
    EXPECT_EQ(window->bouncingView(), box);
    driver.wait(1);
    EXPECT_NE(box->frame(), start); // it moves
    window->setText("");
    EXPECT_FALSE(window->bouncingView());
    EXPECT_FALSE(box->superview());
    gfx::Rect still = box->frame();
    driver.wait(1);
    EXPECT_EQ(box->frame(), still); // its timer stopped with it
}

// The kiosk's screen saver on a pad in landscape: the launch image, the landscape ad and the text box.
TEST_F(KioskTest, GoldenScreenSaverInLandscape) {
    importAds();
    driver.rotate(ui::Orientation::LandscapeLeft);
    auto menu = showMenu();
    driver.wait(60.5);
    auto window = menu->screenSaverWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(waitForAd(driver, *window->adView(), "10"));
    EXPECT_NE(window->adView()->imageURL().find("_landscape.png"), std::string::npos);
    driver.wait(0.5);
    EXPECT_TRUE(screenMatchesGolden(driver, std::filesystem::path(SARVIK_SOURCE_DIR) / "tests/Modules/Menu/golden",
                                    "AdsScreensTest", "screen-saver-ipad-landscape"));
}

namespace {

// The demo event's screens on a pad.
class PadBannersTest : public AdsScreensTest {
protected:
    PadBannersTest() : AdsScreensTest(ui::Device::iPad()) {}
};

} // namespace

// On a pad the menu's banner and a screen as wide as the whole area show the landscape picture, other screens
// the portrait one, whichever way the pad is held.
TEST_F(PadBannersTest, TheMenuAndFullWidthScreensShowLandscapePicturesTheOthersPortraitOnes) {
    const std::string portrait = kFiles + "ad_robotics.png", landscape = kFiles + "ad_robotics_wide.png";
    importAds(R"({"version":5,"list":[{"id":2,"name":"Robotics Corner","src":")" + portrait + "," + landscape +
              R"(","targettype":"exhibitor","target":"3"}],
        "cfg":[{"mod":"menu","loc":"bot","adv":"2","rotate":-1},{"mod":"exhibitor","loc":"bot","adv":"2","rotate":-1},
               {"mod":"speaker","loc":"top","adv":"2","rotate":-1}]})");
    auto menu = showMenu();
    auto list = std::make_shared<HVViewController>();
    list->setModule(event->moduleWithName("exhibitor"));
    auto wide = std::make_shared<HVViewController>();
    wide->setModule(event->moduleWithName("speaker"));
    wide->setPanelWidth(1.0);

    struct Expect {
        const char* name;
        std::shared_ptr<HVViewController> screen;
        bool portraitOnly, landscapeOnly;
        const std::string& picture;
    };
    const Expect expected[] = {{"menu", menu, false, true, landscape},
                               {"list", list, true, false, portrait},
                               {"whole width", wide, false, true, landscape}};
    for (const auto& e : expected) {
        // Each on top in its turn: a screen covered by another stops its banner.
        if (e.screen != menu)
            nav->pushViewController(e.screen, false);
        for (auto orientation : {ui::Orientation::Portrait, ui::Orientation::LandscapeLeft}) {
            SCOPED_TRACE(std::string(e.name) +
                         (orientation == ui::Orientation::Portrait ? " portrait" : " landscape"));
            driver.rotate(orientation);
            driver.settle();
            auto banner = e.screen->mainView()->adView();
            ASSERT_TRUE(banner);
            ASSERT_TRUE(banner->isRunning());
            EXPECT_EQ(banner->portraitImageOnly(), e.portraitOnly);
            EXPECT_EQ(banner->landscapeImageOnly(), e.landscapeOnly);
            EXPECT_EQ(banner->imageURL(), e.picture);
        }
        driver.rotate(ui::Orientation::Portrait);
        if (e.screen != menu)
            nav->popViewController(false);
        driver.settle();
    }
}
