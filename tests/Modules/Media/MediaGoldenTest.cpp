#include "MediaTestSupport.h"

#include "Base/UI/HVMediaPicturesViewController.h"
#include "Modules/Media/HVMediaGridViewController.h"
#include "Modules/Media/HVMediaViewController.h"
#include "Platform/Foundation/RunLoop.h"
#include "tests/Platform/UI/GoldenImage.h"
#include "tests/Platform/UI/ScreenAtRest.h"

namespace {

class MediaGoldenTest : public MediaTest {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        // The demo's own pictures, as the event ships them.
        setImageLoader({});
    }

    ::testing::AssertionResult matches(const std::string& name) {
        if (auto rest = screenAtRest(driver, 1.5); !rest)
            return rest;
        return screenMatchesGolden(driver,
                                   std::filesystem::path(SARVIK_SOURCE_DIR) / "tests/Modules/Media/golden",
                                   "MediaGoldenTest", name);
    }
};

} // namespace

// Every picture of the demo, three days of them, as thumbnails with their names below.
TEST_F(MediaGoldenTest, PictureGrid) {
    auto grid = std::make_shared<HVMediaGridViewController>("picture");
    showInNavigation(grid);
    EXPECT_TRUE(matches("picture-grid-portrait"));
}

// The documents of the demo as wide tiles: the file-type icon under the name.
TEST_F(MediaGoldenTest, FilesGrid) {
    addMedium(990, "Floor plan", "other", "https://demo.sarvik.example/files/plan.docx", "", nullptr, 0);
    addMedium(991, "Prices", "other", "https://demo.sarvik.example/files/prices.xls", "", nullptr, 0);
    addMedium(992, "Keynote slides", "other", "https://demo.sarvik.example/files/keynote.pptx", "", nullptr,
              0);
    addMedium(993, "Press kit", "other", "https://demo.sarvik.example/files/press.zip", "", nullptr, 0);
    ASSERT_TRUE(context->save());
    auto grid = std::make_shared<HVMediaGridViewController>("other");
    showInNavigation(grid);
    EXPECT_TRUE(matches("files-grid-portrait"));
}

// The demo's videos as tall rows, faded in.
TEST_F(MediaGoldenTest, MediaList) {
    auto list = std::make_shared<HVMediaViewController>("movie");
    showInNavigation(list);
    EXPECT_TRUE(matches("media-list-portrait"));
}

// The pager over the pictures of a morning, on the second one, with its caption.
TEST_F(MediaGoldenTest, PagerWithCaption) {
    auto grid = std::make_shared<HVMediaGridViewController>("picture");
    grid->setCategory(category("Morning", 4000));
    showInNavigation(grid);
    auto media = grid->media();
    ASSERT_EQ(media.size(), 4u);
    auto pager = std::make_shared<HVMediaPicturesViewController>();
    pager->setMedia(media);
    pager->setMediumIndex(1);
    pager->setModalTransitionStyle(ui::ModalTransitionStyle::CrossDissolve);
    grid->presentModal(pager);
    driver.wait(1);
    EXPECT_TRUE(matches("pager-caption-portrait"));
}
