/*
 * Drives the photo browser inside a navigation controller on the test screen, and questions its
 * data sources directly. A test builds a source, makes a browser from it, sets the blocks and
 * flags it needs, and only then shows the browser through the fixture. The fixture swaps the
 * shared screen services for its own, which hand out the current navigation controller, and sends
 * saved pictures to a folder of the test. Both the services and that folder are shared state, as
 * is the image loader one test replaces, so what a test changes there has to be put back.
 */
#include "Base/Model/HVDesign.h"
#include "Base/Model/HVFieldFile.h"
#include "Base/Model/HVMedium.h"
#include "Base/Model/HVNoteFile.h"
#include "Base/UI/HVImageLoading.h"
#include "Modules/Media/HVPhotoBrowser.h"
#include "Platform/Foundation/Directories.h"
#include "Platform/UI/AlertView.h"
#include "Platform/UI/BarItems.h"
#include "Platform/UI/NavigationBar.h"
#include "Platform/UI/NavigationController.h"
#include "tests/Base/UI/ScreenTestSupport.h"

#include <filesystem>

namespace {

// Answers with the navigation controller a test has put up. It is null until showBrowser sets it.
class PhotoBrowserServices : public RecordingServices {
public:
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<ui::NavigationController> navigationController() const override { return navigation; }
};

class HVPhotoBrowserTest : public ScreenTest {
protected:
    // The base fixture has to run first, because the running event and the context are taken over
    // from the services it made. Only the completed object becomes the shared one, so no screen
    // meets services without an event.
    void SetUp() override {
        ScreenTest::SetUp();
        auto own = std::make_shared<PhotoBrowserServices>();
        own->runningEvent = services->runningEvent;
        own->context = services->context;
        services = own;
        photoServices = own;
        HVScreenServices::setShared(own);
        // Saving a picture would otherwise write outside the test's own folder.
        fnd::setPicturesDirectory((folder / "Pictures").string());
    }
    // The pictures folder is a global setting, so it is cleared before the base fixture ends.
    void TearDown() override {
        fnd::setPicturesDirectory("");
        ScreenTest::TearDown();
    }

    // The browser pushed over a plain root screen of a navigation controller.
    std::shared_ptr<ui::NavigationController> showBrowser(const std::shared_ptr<HVPhotoBrowser>& browser) {
        // The root screen gives the browser something to be popped back to. The services learn of
        // the controller before the push, so a lookup made while the browser appears already finds
        // it. The wait lets the change of screens finish.
        auto base = std::make_shared<ui::ViewController>();
        auto navigation = std::make_shared<ui::NavigationController>(base);
        photoServices->navigation = navigation;
        show(navigation);
        navigation->pushViewController(browser, false);
        driver.wait(1);
        return navigation;
    }

    // The red part grows by 0.1 with the index, so neighbouring pictures differ; the formula stays
    // within the colour range up to index 10. The caller keeps the returned source for as long as
    // its browser is in use.
    static std::shared_ptr<HVPhotoBrowserDelegate> photosOf(std::size_t count) {
        auto source = std::make_shared<HVPhotoBrowserDelegate>();
        std::vector<std::shared_ptr<ui::Photo>> photos;
        for (std::size_t i = 0; i < count; ++i)
            photos.push_back(
                ui::Photo::withImage(gfx::Image::filled(40, 30, gfx::Color::rgb(0.1 * double(i), 0.5, 0.2))));
        source->photos = photos;
        return source;
    }

    std::vector<std::filesystem::path> savedPictures() const {
        std::vector<std::filesystem::path> found;
        // With an error code the iterator does not throw for a folder that was never created, and
        // the result is simply empty. The order of the entries is unspecified.
        std::error_code code;
        for (const auto& entry : std::filesystem::directory_iterator(folder / "Pictures", code))
            found.push_back(entry.path());
        return found;
    }

    // The same object as services, kept under its own type so that navigation can be set.
    std::shared_ptr<PhotoBrowserServices> photoServices;
};

} // namespace

TEST_F(HVPhotoBrowserTest, TheGridIsOfferedOnlyForMoreThanOnePhoto) {
    for (std::size_t count : {1u, 2u}) {
        auto source = photosOf(count);
        auto browser = std::make_shared<HVPhotoBrowser>(source);
        // The flag is settled by the constructor, before the browser is on the screen. The button
        // is then looked for separately.
        EXPECT_EQ(browser->enableGrid, count > 1) << count;
        showBrowser(browser);
        EXPECT_EQ(driver.find("Grid") != nullptr, count > 1) << count;
        EXPECT_DOUBLE_EQ(browser->panelWidth(), 1.0);
    }
    // Another kind of data source leaves the kit's choice.
    class Plain : public ui::PhotoBrowserDataSource {
    public:
        // One photo would turn the grid off for the module's own source. That the flag stays on
        // shows the count is looked at only there.
        std::size_t numberOfPhotosInPhotoBrowser(ui::PhotoBrowser&) override { return 1; }
        std::shared_ptr<ui::Photo> photoAtIndex(ui::PhotoBrowser&, std::size_t) override { return nullptr; }
    };
    auto plain = std::make_shared<Plain>();
    EXPECT_TRUE(HVPhotoBrowser(plain).enableGrid);
}

TEST_F(HVPhotoBrowserTest, TheShareButtonStandsCentredOnAPhoneAndHandsThePictureOver) {
    auto source = photosOf(1);
    auto browser = std::make_shared<HVPhotoBrowser>(source);
    browser->displayActionButton = false;
    std::vector<gfx::ImagePtr> shared;
    // Set before the browser is shown, because the toolbar depends on whether there is a share
    // block.
    browser->shareBlock = [&](const gfx::ImagePtr& image) { shared.push_back(image); };
    auto navigation = showBrowser(browser);

    const auto& items = browser->toolbarItems();
    // Equal flexible spaces on both sides push the button to the middle.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]->systemItem(), ui::BarButtonSystemItem::FlexibleSpace);
    EXPECT_EQ(items[1], browser->shareItem());
    EXPECT_EQ(items[2]->systemItem(), ui::BarButtonSystemItem::FlexibleSpace);
    EXPECT_FALSE(browser->navigationItem().rightBarButtonItem());
    EXPECT_FALSE(navigation->isToolbarHidden());
    EXPECT_TRUE(navigation->toolbar().isTranslucent());
    // The design's bars.
    EXPECT_TRUE(navigation->navigationBar().barTintColor().has_value());
    ASSERT_TRUE(browser->design());
    EXPECT_EQ(navigation->toolbar().tintColor(), browser->design()->accentColor());

    ASSERT_TRUE(driver.tap("Share"));
    driver.wait(0.5);
    ASSERT_EQ(shared.size(), 1u);
    // Compares the pointers: the block receives the photo's own picture, not a copy.
    EXPECT_EQ(shared[0], (*source->photos)[0]->image());

    // The toolbar belongs to the navigation controller and outlives the browser, so the browser
    // has to put back both its visibility and its translucency on leaving.
    navigation->popViewController(false);
    driver.wait(1);
    EXPECT_TRUE(navigation->isToolbarHidden());
    EXPECT_FALSE(navigation->toolbar().isTranslucent());
}

TEST_F(HVPhotoBrowserTest, WithoutAShareBlockTheKitsToolbarStays) {
    auto source = photosOf(2);
    auto browser = std::make_shared<HVPhotoBrowser>(source);
    showBrowser(browser);
    EXPECT_FALSE(browser->shareItem());
    // The items on show are exactly the kit's own, with nothing added or moved.
    EXPECT_EQ(browser->toolbarItems(), browser->browserToolbarItems());
    EXPECT_FALSE(driver.find("Share"));
}

TEST_F(HVPhotoBrowserTest, TheDisappearBlockRunsOnceWhenTheBrowserGoes) {
    auto source = photosOf(1);
    // Declared outside the inner block, because the browser's block still counts here after the
    // local pointers are gone.
    int runs = 0;
    {
        auto browser = std::make_shared<HVPhotoBrowser>(source);
        browser->didDisappearBlock = [&] { ++runs; };
        auto navigation = showBrowser(browser);
        navigation->popViewController(false);
        driver.wait(1);
        // Pushes the same browser a second time: it has to survive being popped, and a block run
        // on disappearing would have counted twice by the end.
        navigation->pushViewController(browser, false);
        driver.wait(1);
        navigation->popViewController(false);
        driver.wait(1);
        EXPECT_EQ(runs, 0) << "leaving the screen is not going away";
        // Takes the navigation controller off the screen while the inner block still holds the
        // browser.
        show(std::make_shared<ui::ViewController>());
    }
    // The services hold the navigation controller too. Once that pointer goes, neither the test
    // nor the services keep anything of the old screens, and the block has run exactly once.
    photoServices->navigation.reset();
    driver.wait(1);
    EXPECT_EQ(runs, 1);
}

TEST_F(HVPhotoBrowserTest, TheFourDataSourcesServeWhatTheirItemsName) {
    // Note files: their paths, in order; a file that does not decode gives a photo without a picture.
    auto good = (folder / "a.png").string();
    ASSERT_TRUE(gfx::Image::filled(8, 6, gfx::Color::white())->writePNG(good));
    std::vector<std::shared_ptr<HVNoteFile>> notes;
    for (const auto& path : {good, (folder / "missing.png").string()}) {
        notes.push_back(HVNoteFile::insertInManagedObjectContext(*context));
        notes.back()->setPath(path);
    }
    HVNoteBrowserDelegate noteSource(notes);
    // This source keeps paths instead of ready photos and makes a photo when asked for it.
    EXPECT_FALSE(noteSource.photos);
    EXPECT_EQ(noteSource.photoPaths, (std::vector<std::string>{good, (folder / "missing.png").string()}));
    // The kit's browser is needed only as an argument, so it gets an empty data source.
    ui::PhotoBrowser browser(std::weak_ptr<ui::PhotoBrowserDataSource>{});
    ASSERT_TRUE(noteSource.photoAtIndex(browser, 0)->image());
    EXPECT_FALSE(noteSource.photoAtIndex(browser, 1)->image());
    // An index past the end gives no photo at all, unlike the undecodable file at index 1, which
    // gives a photo without a picture.
    EXPECT_FALSE(noteSource.photoAtIndex(browser, 2));

    // Field files: only those typed exactly "image".
    std::vector<std::shared_ptr<HVFieldFile>> fields;
    // The comparison minds capitals: of image, video and Image just the first passes, so the count
    // is 1.
    for (auto [type, url] : {std::pair{"image", "https://x.example/1.png"},
                             {"video", "https://x.example/2.mp4"},
                             {"Image", "https://x.example/3.png"}}) {
        fields.push_back(HVFieldFile::insertInManagedObjectContext(*context));
        fields.back()->setType(type);
        fields.back()->setUrl(url);
    }
    HVFieldBrowserDelegate fieldSource(fields);
    ASSERT_EQ(fieldSource.count(), 1u);
    EXPECT_EQ((*fieldSource.photos)[0]->url(), "https://x.example/1.png");

    // Thumbnails: the size suffix taken off; a text too short for the rule kept; no URL, no photo.
    const std::pair<const char*, const char*> thumbnails[] = {
        {"https://x.example/files/map1_140.png", "https://x.example/files/map1.png"},
        {"https://x.example/files/logo_280.jpeg", "https://x.example/files/logo.jpeg"},
        {"https://x.example/a.png", "https://x.example/a.png"},
        {"b_140", "b"},
        {"x.png", "x.png"},
    };
    // The suffix goes and the extension stays: map1_140.png becomes map1.png. Without an extension
    // b_140 becomes b, and a name without a suffix, such as x.png, is kept as it is.
    for (const auto& [thumbnail, full] : thumbnails)
        EXPECT_EQ(HVThumbnailsPhotoBrowserDelegate::fullPictureAddress(thumbnail), full) << thumbnail;
    // The middle entry is dropped, so positions among the photos can differ from positions in the
    // input: map2 is third here but has index 1 below.
    HVThumbnailsPhotoBrowserDelegate thumbnailSource({"https://x.example/files/map1_140.png",
                                                      "not a url_140.png",
                                                      "https://x.example/files/map2_140.png"});
    ASSERT_EQ(thumbnailSource.count(), 2u);
    EXPECT_EQ((*thumbnailSource.photos)[1]->url(), "https://x.example/files/map2.png");

    // Media: their addresses, captioned with a name that is not empty.
    std::vector<std::shared_ptr<HVMedium>> media;
    // A medium with an empty name still counts as a photo and gets an empty caption.
    for (auto [name, path] :
         {std::pair{"Opening", "https://x.example/m1.jpg"}, {"", "https://x.example/m2.jpg"}}) {
        media.push_back(HVMedium::insertInManagedObjectContext(*context));
        media.back()->setName(name);
        media.back()->setPath(path);
    }
    HVMediaBrowserDelegate mediaSource(media);
    ASSERT_EQ(mediaSource.count(), 2u);
    EXPECT_EQ((*mediaSource.photos)[0]->url(), "https://x.example/m1.jpg");
    EXPECT_EQ((*mediaSource.photos)[0]->caption(), "Opening");
    EXPECT_EQ((*mediaSource.photos)[1]->caption(), "");
}

TEST_F(HVPhotoBrowserTest, AnAddressPhotoIsSharedOnceItsPictureLoaded) {
    std::vector<std::string> asked;
    // Answers within the call itself, with null for the missing address, so no network is involved
    // and the order of requests is fixed.
    setImageLoader([&](const std::string& url, std::function<void(gfx::ImagePtr)> done) {
        asked.push_back(url);
        done(url.find("missing") == std::string::npos
                 ? gfx::Image::filled(50, 40, gfx::Color::rgb(0.9, 0.1, 0.1))
                 : nullptr);
    });
    auto source = std::make_shared<HVPhotoBrowserDelegate>();
    source->photos =
        std::vector<std::shared_ptr<ui::Photo>>{ui::Photo::withURL("https://x.example/missing.png"),
                                                ui::Photo::withURL("https://x.example/hall.png")};
    auto browser = std::make_shared<HVPhotoBrowser>(source);
    showBrowser(browser);

    // Calls the action on the source directly, which allows any index whatever photo the browser
    // is showing.
    source->actionButtonPressedForPhotoAtIndex(*browser, 0);
    driver.wait(1);
    EXPECT_FALSE(driver.find("Save to Pictures")) << "a picture that does not load is not shared";

    source->actionButtonPressedForPhotoAtIndex(*browser, 1);
    driver.wait(1);
    // One request for each address over showing and sharing together, the failed one included.
    EXPECT_EQ(asked,
              (std::vector<std::string>{"https://x.example/missing.png", "https://x.example/hall.png"}));
    ASSERT_TRUE(driver.tap("Save to Pictures"));
    driver.wait(1);
    auto saved = savedPictures();
    ASSERT_EQ(saved.size(), 1u);
    auto picture = gfx::Image::fromFile(saved[0].string());
    ASSERT_TRUE(picture);
    // 50 pixels is the width of the stub's picture, so the saved file holds what was loaded.
    EXPECT_EQ(picture->pixelWidth(), 50);
    // The loader is global and refers to the local list of addresses, so it is taken out before
    // that list goes.
    setImageLoader({});
}
