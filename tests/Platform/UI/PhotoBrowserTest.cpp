/*
 * Runs a photo browser against a small data source held in memory, both inside a root navigation
 * controller and presented modally, and checks paging, captions, the grid, the toolbar and failed
 * loading. The browser asks the source for its count and photos and reports actions and the end of
 * a modal presentation back to it, so the tests read those results from the source's public
 * fields. Each picture is one solid colour, which lets a single pixel tell them apart.
 */
#include "Platform/UI/PhotoBrowser.h"
#include "Platform/Graphics/Context.h"
#include "Platform/UI/Driver.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Window.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace ui;

namespace {

gfx::ImagePtr filled(Color color) {
    gfx::BitmapContext c({40, 30});
    c.setFillColor(color);
    c.fillRect({0, 0, 40, 30});
    return c.makeImage();
}

class Photos : public PhotoBrowserDataSource {
public:
    std::size_t numberOfPhotosInPhotoBrowser(PhotoBrowser&) override { return photos.size(); }
    std::shared_ptr<Photo> photoAtIndex(PhotoBrowser&, std::size_t index) override {
        // The count and the photos are read from the vector at each call, so a test can change the
        // set between browsers. An index past the end gives null rather than reading outside the
        // vector.
        return index < photos.size() ? photos[index] : nullptr;
    }
    void actionButtonPressedForPhotoAtIndex(PhotoBrowser&, std::size_t index) override {
        actions.push_back(index);
    }
    void photoBrowserDidFinishModalPresentation(PhotoBrowser&) override { ++finished; }
    std::vector<std::shared_ptr<Photo>> photos;
    std::vector<std::size_t> actions;
    int finished = 0;
};

// Writes the picture to disk so that a photo can be loaded by address. The directory comes from
// the environment, with a fallback, and may exist already; the file name is fixed, so a later call
// writes to the same file.
std::string fileOfPicture(Color color) {
    const char* tmp = std::getenv("SARVIK_TEST_TMP");
    auto dir = std::filesystem::path(tmp ? tmp : "/tmp") / "PhotoBrowserTest";
    std::filesystem::create_directories(dir);
    auto path = dir / "green.png";
    filled(color)->writePNG(path.string());
    return "file://" + path.string();
}

} // namespace

TEST(PhotoBrowser, PagesCaptionsGridAndAction) {
    Driver driver;
    auto source = std::make_shared<Photos>();
    source->photos = {Photo::withImage(filled(Color::rgb(1, 0, 0))),
                      Photo::withImage(filled(Color::rgb(0, 0, 1))),
                      Photo::withURL(fileOfPicture(Color::rgb(0, 1, 0)))};
    source->photos[1]->setCaption("Blue booth");
    auto browser = std::make_shared<PhotoBrowser>(source);
    auto nav = std::make_shared<NavigationController>(browser);
    ViewController::setRootViewController(driver.mainWindow(), nav);
    driver.settle();
    EXPECT_EQ(browser->title(), "1 of 3");
    EXPECT_TRUE(driver.find("1 of 3"));
    EXPECT_FALSE(nav->isToolbarHidden());
    EXPECT_EQ(browser->pageCaption(), "");

    // A swipe to the left moves one page on. The index counts from 0 and the title from 1, so
    // index 1 reads "2 of 3".
    driver.swipe({280, 300}, {40, 300}, 0.2);
    driver.wait(2);
    EXPECT_EQ(browser->currentIndex(), 1u);
    EXPECT_EQ(browser->title(), "2 of 3");
    EXPECT_EQ(browser->pageCaption(), "Blue booth");
    EXPECT_TRUE(driver.find("Blue booth"));
    // The neighbour's picture is ready, the address photo read from its file.
    EXPECT_TRUE(source->photos[2]->displayedImage());
    EXPECT_EQ(source->photos[2]->displayedImage()->pixel(5, 5), Color::rgb(0, 1, 0));

    ASSERT_TRUE(driver.tap("Grid"));
    EXPECT_TRUE(browser->isGridShown());
    // Thumbnail labels count from 1 as the title does: "Thumbnail 3" opens index 2, and the action
    // below reports that same 2 to the source.
    ASSERT_TRUE(driver.tap("Thumbnail 3"));
    EXPECT_FALSE(browser->isGridShown());
    EXPECT_EQ(browser->currentIndex(), 2u);
    EXPECT_EQ(browser->title(), "3 of 3");

    ASSERT_TRUE(driver.tap("Action"));
    EXPECT_EQ(source->actions, (std::vector<std::size_t>{2}));

    // A tap on the picture hides the bars, another shows them again.
    driver.tap(Point{160, 300});
    driver.wait(1);
    EXPECT_TRUE(browser->areControlsHidden());
    EXPECT_TRUE(nav->isNavigationBarHidden());
    driver.tap(Point{160, 300});
    driver.wait(1);
    EXPECT_FALSE(nav->isNavigationBarHidden());
}

TEST(PhotoBrowser, OnePhotoHasNoGridAndAModalOneEndsWithDone) {
    Driver driver;
    auto source = std::make_shared<Photos>();
    source->photos = {Photo::withImage(filled(Color::rgb(1, 0, 0))), Photo::withURL("nowhere:picture")};
    auto root = std::make_shared<ViewController>();
    ViewController::setRootViewController(driver.mainWindow(), root);
    // The second photo goes before the browser is made, so the browser sees a single photo: no
    // grid button and no "1 of 1" title.
    source->photos.pop_back();
    auto browser = std::make_shared<PhotoBrowser>(source);
    auto nav = std::make_shared<NavigationController>(browser);
    // The navigation controller is what gets presented, with the browser inside it. Done must
    // therefore close the whole controller, which the check on root confirms.
    root->presentViewController(nav, false);
    driver.settle();
    for (const auto& item : browser->browserToolbarItems())
        EXPECT_NE(item->accessibilityLabel(), "Grid") << "one photo needs no grid";
    EXPECT_EQ(browser->title(), "");
    ASSERT_TRUE(driver.tap("Done"));
    driver.wait(1);
    EXPECT_EQ(source->finished, 1);
    EXPECT_FALSE(root->presentedViewController());

    auto broken = Photo::withURL("nowhere:picture");
    // The same photo object stands on both pages, so one failed load is shared by the two.
    source->photos = {broken, broken};
    auto second = std::make_shared<PhotoBrowser>(source);
    ViewController::setRootViewController(driver.mainWindow(),
                                          std::make_shared<NavigationController>(second));
    driver.settle();
    EXPECT_TRUE(broken->failed()) << "an address that cannot be loaded leaves the page empty";
    EXPECT_FALSE(broken->displayedImage());
}
