/*
 * Checks which screens the menu's Media entry leads to and what they report to the recording
 * services. A test may first reshape the event by deleting categories or items and saving the
 * context; then it taps the entry or asks the registry for the pages directly. The class of a page
 * tells which case was chosen: category list, grid or video list. Statistics are compared as whole
 * lists taken from the log, so the log is cleared before the tap. The last test leaves the entry
 * aside and makes the pager through the screen registry.
 */
#include "MediaTestSupport.h"

#include "Base/UI/HVButton.h"
#include "Base/UI/HVMediaPicturesViewController.h"
#include "Base/UI/HVPicturePagerOpener.h"
#include "Base/UI/HVTabsController.h"
#include "Modules/Media/HVMediaCategoriesViewController.h"
#include "Modules/Media/HVMediaGridViewController.h"
#include "Modules/Media/HVMediaViewController.h"
#include "Modules/Menu/HVMenuViewController.h"
#include "Platform/UI/Application.h"
#include "tests/Platform/UI/GoldenImage.h"
#include "tests/Platform/UI/ScreenAtRest.h"

namespace {

class MediaMenuTest : public MediaTest {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        // The bar's pictures, as the application finds them.
        static bool imagesFound = false;
        // The search path is added to the process-wide application, so the static flag lets only
        // the first test of a run add it: exchange returns false once and true from then on.
        if (!std::exchange(imagesFound, true))
            ui::Application::shared().addImageSearchPath(SARVIK_SOURCE_DIR "/Resources");
    }
    std::shared_ptr<HVMenuViewController> openMenu() {
        auto menu = HVMenuViewController::viewControllerWithType("grid");
        showInNavigation(menu);
        return menu;
    }
    // Null when the top screen is something else, as when the entry pushes a single page without
    // tabs.
    std::shared_ptr<HVTabsController> tabs() const {
        return std::dynamic_pointer_cast<HVTabsController>(top());
    }
};

} // namespace

TEST_F(MediaMenuTest, TheMediaEntryShowsTheCategoriesOfEachTypeAsTabsAndCountsTheShownOne) {
    openMenu();
    services->log.clear();
    ASSERT_TRUE(tapMenuEntry("Media"));
    auto shown = tabs();
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->viewControllers().size(), 3u);
    std::vector<std::string> types;
    // The cast fails for a grid or a plain video list, so it shows that each type took the
    // category branch.
    for (const auto& page : shown->viewControllers()) {
        auto categories = std::dynamic_pointer_cast<HVMediaCategoriesViewController>(page);
        ASSERT_TRUE(categories) << "every type has categories in the demo event";
        types.push_back(categories->type());
    }
    EXPECT_EQ(types, (std::vector<std::string>{"picture", "movie", "other"}));
    EXPECT_TRUE(driver.find("PHOTOS") && driver.find("VIDEOS") && driver.find("FILES"));
    EXPECT_EQ(shown->navigationItem().title(), "Media") << "the tabs carry the entry's title";
    ASSERT_TRUE(screenAtRest(driver, 1.5));
    EXPECT_TRUE(screenMatchesGolden(driver,
                                    std::filesystem::path(SARVIK_SOURCE_DIR) / "tests/Modules/Media/golden",
                                    "MediaMenuTest", "media-tabs-portrait"));
    // Three pages exist now, but only the visible first one has counted. The later lists hold a
    // single entry too: switching a tab counts the new page once and does not repeat the old one.
    EXPECT_EQ(services->take("stat"), std::vector<std::string>{"stat TMEDP"});
    EXPECT_EQ(services->take("page"), std::vector<std::string>{"page Accueil 8 Photos"});

    ASSERT_TRUE(driver.tap("VIDEOS"));
    driver.wait(1);
    EXPECT_EQ(services->take("stat"), std::vector<std::string>{"stat TMEDV"});
    EXPECT_EQ(services->take("page"), std::vector<std::string>{"page Accueil 8 Videos"});
    ASSERT_TRUE(driver.tap("FILES"));
    driver.wait(1);
    EXPECT_EQ(services->take("stat"), std::vector<std::string>{"stat TMEDF"});
    EXPECT_EQ(services->take("page"), std::vector<std::string>{"page Accueil 8 Autres"});
}

TEST_F(MediaMenuTest, WithoutCategoriesPicturesAndFilesOpenTheGridAndVideosTheListWhichCountsNothing) {
    // The vector is filled before the loop starts, so deleting the objects does not disturb the
    // iteration.
    for (const auto& c : all<HVMediaCategory>("HVMediaCategory"))
        context->deleteObject(c);
    ASSERT_TRUE(context->save());
    auto menu = openMenu();
    auto pages = registry->pages("media")(*menu);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_TRUE(std::dynamic_pointer_cast<HVMediaGridViewController>(pages[0]));
    EXPECT_TRUE(std::dynamic_pointer_cast<HVMediaViewController>(pages[1]));
    EXPECT_TRUE(std::dynamic_pointer_cast<HVMediaGridViewController>(pages[2]));
    EXPECT_FALSE(pages[1]->analytics.pageStatistic);
    EXPECT_EQ(pages[0]->tabBarItem().title, "Photos");
    EXPECT_EQ(pages[1]->tabBarItem().title, "Videos");
    EXPECT_EQ(pages[2]->tabBarItem().title, "Files");

    // One type alone is pushed by itself; the video list sends nothing.
    for (const auto& m : all<HVMedium>("HVMedium", "type != %@", {store::Any(std::string("movie"))}))
        context->deleteObject(m);
    ASSERT_TRUE(context->save());
    services->log.clear();
    ASSERT_TRUE(tapMenuEntry("Media"));
    EXPECT_TRUE(std::dynamic_pointer_cast<HVMediaViewController>(top()));
    EXPECT_TRUE(services->take("stat").empty());
    EXPECT_TRUE(services->take("page").empty());
}

TEST_F(MediaMenuTest, ATypeWithoutItemsHasNoPage) {
    for (const auto& m : all<HVMedium>("HVMedium", "type == %@", {store::Any(std::string("other"))}))
        context->deleteObject(m);
    // The categories stay stored; it is the missing items that take the page away. The other two
    // keep their places: pictures at 0, movies at 1.
    ASSERT_TRUE(context->save());
    auto menu = openMenu();
    auto pages = registry->pages("media")(*menu);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(std::dynamic_pointer_cast<HVMediaCategoriesViewController>(pages[1])->type(), "movie");
}

// The screens outside the media module (a card's picture strip) reach the pager through the opener of
// Base/UI, which the media module fills in.
TEST_F(MediaMenuTest, TheCardsPagerOpenerMakesThePagerOnTheCallersModule) {
    // The media live in a context of their own over the same model, so the event's stored items
    // stay untouched and none of these is tied to the media module.
    auto scratch = store::Context::create(store::Coordinator::create(eventModel()));
    HVPicturePagerRequest request;
    request.module = event->moduleWithName("product");
    // Counted from zero: 1 is the second of the three media, which the pager shows as "2 / 3".
    request.mediumIndex = 1;
    for (int i = 1; i <= 3; ++i) {
        auto medium = HVMedium::insertInManagedObjectContext(*scratch);
        medium->setThumb("https://demo.sarvik.example/files/product" + std::to_string(i) + "_140.png");
        medium->setPath("https://demo.sarvik.example/files/product" + std::to_string(i) + ".png");
        medium->setType("picture");
        request.media.push_back(medium);
    }
    auto made = HVScreenRegistry::shared()->make<HVPicturePagerSlot>(request);
    auto pager = std::dynamic_pointer_cast<HVMediaPicturesViewController>(made);
    ASSERT_TRUE(pager);
    EXPECT_EQ(pager->module(), request.module);
    EXPECT_EQ(pager->mediumIndex(), 1u);
    EXPECT_EQ(pager->type(), HVMediaPicturesViewControllerType::Distant);

    auto host = HVMenuViewController::viewControllerWithType("grid");
    showInNavigation(host);
    // Showing the host may already have asked for pictures; from here on the list holds what
    // follows the pager's opening.
    asked.clear();
    host->presentModal(pager);
    driver.wait(1);
    EXPECT_TRUE(driver.find("2 / 3"));
    // The thumb was set as product2_140.png but is asked for with the ending _280, while the full
    // picture is asked for under its path unchanged. Both requests are expected for the page
    // shown.
    EXPECT_NE(std::find(asked.begin(), asked.end(), "https://demo.sarvik.example/files/product2_280.png"),
              asked.end());
    EXPECT_NE(std::find(asked.begin(), asked.end(), "https://demo.sarvik.example/files/product2.png"),
              asked.end());
    HVScreenRegistry::shared()->install<HVPicturePagerSlot>({});
}
