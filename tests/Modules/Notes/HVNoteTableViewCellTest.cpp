/*
 * Puts one note cell in the driver's main window, works it with taps, long presses and timed
 * waits, and checks its strip of file tiles. The fixture makes the cell 320 by 90 and gives it a
 * delegate that records what the cell reports. A test adds files, calls layout(), then finds the
 * tiles by class name among the strip's subviews, so the helpers depend on how a tile nests its
 * views. Deleting is animated, which is why that test checks the cell at set moments.
 */
#include "Base/Model/HVNotePicture.h"
#include "Base/Model/HVNoteSound.h"
#include "Modules/Notes/HVNoteTableViewCell.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Graphics/Context.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/ScrollView.h"
#include "tests/Base/UI/ScreenTestSupport.h"

namespace {

class RecordingCellDelegate : public HVNoteTableViewCellDelegate {
public:
    std::vector<std::string> calls;
    // Compared by pointer, so a test proves that the very same file object came back, not an equal
    // one.
    std::vector<std::shared_ptr<HVNoteFile>> selected, removed;
    void didSelectFile(HVNoteTableViewCell&, const std::shared_ptr<HVNoteFile>& file) override {
        selected.push_back(file);
    }
    void willRemoveFile(HVNoteTableViewCell&, const std::shared_ptr<HVNoteFile>& file) override {
        removed.push_back(file);
    }
    void willStartEditing(HVNoteTableViewCell&, const std::vector<std::shared_ptr<HVNoteFile>>& files) override {
        // Only the number of files is kept: two files give "editing 2".
        calls.push_back("editing " + std::to_string(files.size()));
    }
};

class NoteCellTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        cell = std::make_shared<HVNoteTableViewCell>(ui::TableViewCellStyle::Default, "", nullptr);
        // The height sets the tile sizes expected below: 90 less 15 gives squares of 75.
        cell->setFrame({0, 100, 320, 90});
        cell->setDelegate(delegate);
        driver.mainWindow().addSubview(cell);
    }
    // Without a file, path and thumbnail still name a PNG that was never written, which makes the
    // missing thumbnail case. Names must differ within a test, or two pictures share one file.
    std::shared_ptr<HVNotePicture> picture(const std::string& name, bool withFile = true) {
        auto photo = HVNotePicture::insertInManagedObjectContext(*context);
        std::string path = (folder / (name + ".png")).string();
        if (withFile) {
            gfx::BitmapContext bitmap({20, 20}, 1);
            bitmap.setFillColor(gfx::Color::rgb(0.2, 0.5, 0.9));
            bitmap.fillRect({0, 0, 20, 20});
            EXPECT_TRUE(bitmap.makeImage()->writePNG(path));
        }
        photo->setPath(fnd::Value(path));
        photo->setThumbnail(fnd::Value(path));
        return photo;
    }
    // The strip's tiles in order, and the square (the tile's button with the tag) of each.
    std::vector<ui::ViewPtr> tiles() const {
        std::vector<ui::ViewPtr> out;
        for (const auto& view : cell->scrollView()->subviews())
            if (view->className() == "HVNoteTileView")
                out.push_back(view);
        return out;
    }
    static std::shared_ptr<ui::Button> square(const ui::ViewPtr& tile) {
        // Relies on the square being the tile's first subview; the cast gives null if that view is
        // no button.
        return std::dynamic_pointer_cast<ui::Button>(tile->subviews().front());
    }
    // The picture of a square, filling it.
    static std::shared_ptr<ui::ImageView> tileImage(const ui::Button& square) {
        for (const auto& view : square.subviews())
            if (view->className() == "HVNoteTileImage")
                return std::dynamic_pointer_cast<ui::ImageView>(view);
        return nullptr;
    }
    static std::shared_ptr<ui::Button> deleteButton(const ui::ViewPtr& tile) {
        // A tile with the square alone has no delete button. Where the last subview is something
        // else, such as a sound's duration label, the cast gives null too.
        return tile->subviews().size() > 1 ? std::dynamic_pointer_cast<ui::Button>(tile->subviews().back()) : nullptr;
    }
    void layout() {
        // Marks the cell first, so that layoutIfNeeded() has a pass to run even if nothing else
        // asked for one.
        cell->setNeedsLayout();
        cell->layoutIfNeeded();
        driver.settle();
    }

    std::shared_ptr<HVNoteTableViewCell> cell;
    std::shared_ptr<RecordingCellDelegate> delegate = std::make_shared<RecordingCellDelegate>();
};

} // namespace

TEST_F(NoteCellTest, TilesAreSquaresOfTheRowHeightLessFifteenWithFifteenPointsBetween) {
    EXPECT_EQ(cell->leftButton()->frame(), (gfx::Rect{0, 0, 30, 90}));
    EXPECT_EQ(cell->scrollView()->frame(), (gfx::Rect{30, 0, 290, 90}));
    EXPECT_FALSE(cell->scrollView()->isScrollEnabled());
    for (const char* name : {"a", "b", "c", "d"})
        cell->addFile(picture(name));
    layout();
    auto t = tiles();
    ASSERT_EQ(t.size(), 4u);
    // Each tile is 90 wide, a square of 75 and a gap of 15, and the first starts at 15: 15, 105,
    // 195, 285. The 7.5 above each square is half of the 15 taken off the height.
    double xs[] = {15, 105, 195, 285};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(t[i]->frame(), (gfx::Rect{xs[i], 0, 90, 90})) << i;
        EXPECT_EQ(square(t[i])->frame(), (gfx::Rect{0, 7.5, 75, 75})) << i;
        EXPECT_EQ(square(t[i])->tag(), long(i));
        EXPECT_FALSE(deleteButton(t[i]));
    }
    // The strip does not scroll: the fourth square shows its first 5 points only.
    EXPECT_EQ(cell->scrollView()->bounds().width() - xs[3], 5);
    // A taller row has larger squares.
    cell->setHeight(120);
    // The left button has the new height before layout() runs; the squares are read after it.
    EXPECT_EQ(cell->leftButton()->frame(), (gfx::Rect{0, 0, 30, 120}));
    layout();
    EXPECT_EQ(square(tiles()[1])->frame(), (gfx::Rect{0, 7.5, 105, 105}));
    EXPECT_EQ(tiles()[1]->frame().x(), 15 + 105 + 15);
}

TEST_F(NoteCellTest, ANewFileShowsFirstAndAKnownOneChangesNothing) {
    auto a = picture("a"), b = picture("b");
    cell->addFile(a);
    cell->addFile(b);
    // Adding a again neither doubles it nor moves it back to the front.
    cell->addFile(a);
    EXPECT_EQ(cell->files(), (std::vector<std::shared_ptr<HVNoteFile>>{b, a}));
    layout();
    // The second tile must stand for a, which ties the order of the tiles to that of files().
    driver.tap(driver.screenCenter(*square(tiles()[1])));
    EXPECT_EQ(delegate->selected, std::vector<std::shared_ptr<HVNoteFile>>{a});
}

TEST_F(NoteCellTest, ALongPressOnATileAsksForEditMode) {
    cell->addFile(picture("a"));
    cell->addFile(picture("b"));
    layout();
    driver.longPress(driver.screenCenter(*square(tiles()[0])));
    ASSERT_FALSE(delegate->calls.empty());
    EXPECT_EQ(delegate->calls.front(), "editing 2");
    // The press must not count as a tap as well.
    EXPECT_TRUE(delegate->selected.empty());
}

TEST_F(NoteCellTest, DeletingATileShrinksItThenSlidesTheLaterOnesLeftAndRenumbersThem) {
    auto a = picture("a"), b = picture("b"), c = picture("c");
    for (const auto& file : {c, b, a})
        cell->addFile(file); // shown a, b, c
    cell->setEditing(true);
    layout();
    auto before = tiles();
    ASSERT_EQ(before.size(), 3u);
    // With its left at -15 and a width of 30, the button is centred on the square's left edge.
    for (const auto& tile : before)
        EXPECT_EQ(deleteButton(tile)->frame(), (gfx::Rect{-15, 0, 30, 30}));

    driver.tap(driver.screenCenter(*deleteButton(before[0])));
    // The delegate hears of the removal at once, while files() still holds all three.
    EXPECT_EQ(delegate->removed, std::vector<std::shared_ptr<HVNoteFile>>{a});
    driver.wait(0.2); // shrinking
    // The presentation frame is what shows in the middle of the animation.
    EXPECT_LT(before[0]->presentationFrame().width(), 90);
    EXPECT_EQ(cell->files().size(), 3u);
    driver.wait(0.2); // shrunk: the file is gone, the others slide
    EXPECT_EQ(cell->files(), (std::vector<std::shared_ptr<HVNoteFile>>{b, c}));
    driver.wait(0.4);
    // The views kept in before are the ones that move: b from 105 to 15, c from 195 to 105.
    EXPECT_EQ(before[1]->frame().x(), 15);
    EXPECT_EQ(before[2]->frame().x(), 105);
    // Tags are places in the strip, so b goes from 1 to 0 and c from 2 to 1, on squares and delete
    // buttons alike.
    EXPECT_EQ(square(before[1])->tag(), 0);
    EXPECT_EQ(deleteButton(before[2])->tag(), 1);
    // The shrunk tile stays, unseen, until the next layout.
    EXPECT_EQ(tiles().size(), 3u);
    // The cell is still in edit mode here, and a tap on a square selects its file all the same.
    driver.tap(driver.screenCenter(*square(before[1])));
    EXPECT_EQ(delegate->selected, std::vector<std::shared_ptr<HVNoteFile>>{b});

    cell->setEditing(false);
    layout();
    EXPECT_EQ(tiles().size(), 2u);
    for (const auto& tile : tiles())
        EXPECT_FALSE(deleteButton(tile));
}

TEST_F(NoteCellTest, ASoundShowsItsDurationAndAMissingThumbnailAnEmptySquare) {
    auto sound = HVNoteSound::insertInManagedObjectContext(*context);
    // 75 seconds are one minute and 15 seconds, shown as "01:15".
    sound->setDuration(fnd::Value(HVNoteSound::durationText(75)));
    cell->addFile(picture("gone", false));
    // Added last, so the sound is tile 0 and the picture tile 1.
    cell->addFile(sound);
    layout();
    auto t = tiles();
    ASSERT_EQ(t.size(), 2u);
    auto soundSquare = square(t[0]);
    auto soundImage = tileImage(*soundSquare);
    ASSERT_TRUE(soundImage);
    EXPECT_TRUE(soundImage->image());
    // The duration lies over the lower part of the square, whole (the square clips what it holds).
    auto duration = std::dynamic_pointer_cast<ui::Label>(t[0]->subviews().back());
    ASSERT_TRUE(duration);
    EXPECT_EQ(duration->text(), "01:15");
    // The top is at 60.5 and the bottom at 80.5, two points above the square's bottom at 82.5.
    EXPECT_EQ(duration->frame(), (gfx::Rect{0, 75 + 7.5 - 22, 75, 20}));
    EXPECT_LE(duration->frame().maxY(), soundSquare->frame().maxY());
    EXPECT_EQ(duration->textColor(), gfx::Color::white());
    auto pictureImage = tileImage(*square(t[1]));
    ASSERT_TRUE(pictureImage);
    // The image view is there but holds no image, and the square keeps its full size.
    EXPECT_FALSE(pictureImage->image());
    EXPECT_EQ(square(t[1])->frame(), (gfx::Rect{0, 7.5, 75, 75}));
}
