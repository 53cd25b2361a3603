#include "Modules/Catalogue/WyReelflowView.h"
#include "Platform/UI/Animation.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Driver.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/Window.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using Indexes = std::vector<std::int64_t>;

// Answers no request by itself: the test hands pictures over when it wants.
class Recorder : public WyReelflowViewDataSource, public WyReelflowViewDelegate {
public:
    void requestImageForIndex(WyReelflowView&, std::int64_t index) override { requests.push_back(index); }
    gfx::ImagePtr defaultImage() override { return nullptr; }
    void selectionDidChange(WyReelflowView&, std::int64_t index) override { changes.push_back(index); }
    void imageSelected(WyReelflowView&, std::int64_t index) override { opened.push_back(index); }

    Indexes requests, changes, opened;
};

class ReelflowTest : public ::testing::Test {
protected:
    void SetUp() override {
        static bool imagesFound = false;
        if (!std::exchange(imagesFound, true))
            ui::Application::shared().addImageSearchPath(SARVIK_SOURCE_DIR "/Resources");
    }

    // A 320 x 400 cover flow at the top of the window, over `count` indexes.
    std::shared_ptr<WyReelflowView> make(std::int64_t count) {
        auto view = WyReelflowView::make({0, 0, 320, 400});
        driver.mainWindow().addSubview(view);
        view->setDataSource(recorder);
        view->setViewDelegate(recorder);
        view->setDefaultImage(gfx::Image::filled(150, 150, gfx::Color::grey(0.5)));
        view->setNumberOfImages(count);
        driver.settle();
        return view;
    }

    static std::set<const WyItemView*> covers(const WyReelflowView& view) {
        std::set<const WyItemView*> all;
        for (const auto& [index, cover] : view.onscreenCovers())
            all.insert(cover.get());
        return all;
    }

    static Indexes windowOf(const WyReelflowView& view) {
        Indexes indexes;
        for (const auto& [index, cover] : view.onscreenCovers()) {
            EXPECT_EQ(cover->number(), index);
            indexes.push_back(index);
        }
        return indexes;
    }

    static Indexes range(std::int64_t first, std::int64_t last) {
        Indexes indexes;
        for (std::int64_t i = first; i <= last; ++i)
            indexes.push_back(i);
        return indexes;
    }

    // The covers moving now: an animation of theirs not yet over (a finished depth animation stays, filled).
    static Indexes animated(const WyReelflowView& view) {
        Indexes indexes;
        const double now = ui::Animator::shared().now();
        for (const auto& [index, cover] : view.onscreenCovers()) {
            const auto keys = cover->layer().animationKeys();
            if (std::any_of(keys.begin(), keys.end(), [&, &cover = cover](const std::string& key) {
                    auto animation = cover->layer().animationForKey(key);
                    return animation && !animation->isFinishedAt(now);
                }))
                indexes.push_back(index);
        }
        return indexes;
    }

    // A point of the view where the cover of the index shows, found by scanning; none when it is hidden.
    static std::optional<gfx::Point> visiblePointOf(const WyReelflowView& view, std::int64_t index) {
        for (double y = 10; y < 400; y += 4)
            for (double x = 2; x < 320; x += 4)
                if (auto cover = view.coverAtPoint({x, y}); cover && cover->number() == index)
                    return gfx::Point{x, y};
        return std::nullopt;
    }

    ui::Driver driver;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

} // namespace

// No count, no cover: nothing selected, and no touch begins anything.
TEST_F(ReelflowTest, ACountOfZeroHasNoCoverAndNoGesture) {
    auto view = make(0);
    EXPECT_TRUE(view->onscreenCovers().empty());
    EXPECT_EQ(view->selectedIndex(), -1);
    driver.tap(gfx::Point{160, 250});
    driver.swipe({160, 250}, {20, 250});
    EXPECT_TRUE(recorder->changes.empty());
    EXPECT_TRUE(recorder->opened.empty());
    EXPECT_EQ(view->scrollView()->contentOffset().x, 0);
}

// 150-point pictures make covers of 150 x 276 whose centres lie 75 points below the middle; the selected
// one faces the user at depth 0, the others stand 70 points further out, turned and 40 points deep.
TEST_F(ReelflowTest, CoversStandAroundTheSelection) {
    auto view = make(5);
    EXPECT_EQ(windowOf(*view), range(0, 4));
    EXPECT_EQ(view->selectedIndex(), 0);
    EXPECT_TRUE(recorder->changes.empty()) << "the first selection is not told";
    EXPECT_EQ(recorder->requests, range(0, 4));
    EXPECT_EQ(view->scrollView()->contentSize(), (gfx::Size{5 * 40 + 320, 400}));
    const auto& first = *view->onscreenCovers().at(0);
    EXPECT_EQ(first.bounds().size, (gfx::Size{150, 276}));
    EXPECT_EQ(first.center(), (gfx::Point{160, 275}));
    EXPECT_TRUE(first.layer().transform3D().isIdentity());
    EXPECT_EQ(first.layer().zPosition(), 0);
    const auto& third = *view->onscreenCovers().at(2);
    EXPECT_EQ(third.center(), (gfx::Point{160 + 80 + 70, 275}));
    EXPECT_EQ(third.layer().transform3D(), view->rightTransform());
    EXPECT_EQ(third.layer().zPosition(), -40);
    EXPECT_EQ(view->scrollView()->layer().sublayerTransform().m34, -0.01);

    view->setSelectedCover(3);
    driver.wait(1);
    EXPECT_EQ(third.layer().transform3D(), view->leftTransform());
    EXPECT_EQ(third.center(), (gfx::Point{160 + 80 - 70, 275}));
    // Selecting does not scroll; centring does.
    EXPECT_EQ(view->scrollView()->contentOffset().x, 0);
    view->centerOnSelectedCover(false);
    EXPECT_EQ(view->scrollView()->contentOffset().x, 120);
}

// In a count of 20, 0 to 13 is a jump: the window 7 to 19 is built from the old covers and new ones, and
// all of it moves. 0 to 10 is a move: the covers of 0 to 3 serve 7 to 10, 11 to 16 are made, and only 4 to
// 10 move. 2 to 3 adds one cover, for 9, and moves only 2 and 3.
TEST_F(ReelflowTest, AJumpRebuildsTheWindowAMoveReusesIt) {
    auto jump = make(20);
    auto before = covers(*jump);
    ASSERT_EQ(before.size(), 7u);
    jump->setSelectedCover(13);
    EXPECT_EQ(windowOf(*jump), range(7, 19));
    EXPECT_EQ(jump->offscreenCoversCount(), 0u);
    auto after = covers(*jump);
    for (const auto* cover : before)
        EXPECT_TRUE(after.count(cover));
    EXPECT_EQ(animated(*jump), range(7, 19));
    jump->removeFromSuperview();

    auto move = make(20);
    driver.wait(1);
    Indexes reused;
    std::map<const WyItemView*, std::int64_t> was;
    for (const auto& [index, cover] : move->onscreenCovers())
        was[cover.get()] = index;
    move->setSelectedCover(10);
    EXPECT_EQ(windowOf(*move), range(4, 16));
    for (const auto& [index, cover] : move->onscreenCovers())
        if (was.count(cover.get()) && was[cover.get()] != index)
            reused.push_back(was[cover.get()]);
    EXPECT_EQ(reused, range(0, 3));
    EXPECT_EQ(move->onscreenCovers().at(7)->number(), 7);
    // 4 to 10 are laid out with animation: those reused for 7 to 10 stand in place already.
    EXPECT_EQ(animated(*move), range(4, 6));
    move->removeFromSuperview();

    auto step = make(20);
    step->setSelectedCover(2);
    driver.wait(1);
    EXPECT_EQ(windowOf(*step), range(0, 8));
    step->setSelectedCover(3);
    EXPECT_EQ(windowOf(*step), range(0, 9));
    EXPECT_EQ(animated(*step), (Indexes{2, 3}));
}

// A drag scrolls a point for every 1.5 points of finger and selects by 40 points; past the last index the
// last stays selected and is told again at every move; lifting the finger centres the selection.
TEST_F(ReelflowTest, DragsSelectInDragUnits) {
    auto view = make(20);
    driver.touchDown({160, 250});
    driver.touchMove({150, 250}); // the drag begins here
    driver.touchMove({90, 250});
    EXPECT_EQ(view->scrollView()->contentOffset().x, 40);
    EXPECT_EQ(view->selectedIndex(), 1);
    EXPECT_EQ(recorder->changes, Indexes{1});
    recorder->changes.clear();
    driver.touchMove({-2000, 250});
    EXPECT_EQ(view->selectedIndex(), 19);
    driver.touchMove({-2100, 250});
    driver.touchMove({-2200, 250});
    EXPECT_EQ(recorder->changes, (Indexes{19, 19, 19}));
    driver.touchUp({-2200, 250});
    driver.wait(1);
    EXPECT_EQ(view->scrollView()->contentOffset().x, 19 * 40);
    // Backwards past the first: the first.
    driver.touchDown({160, 250});
    driver.touchMove({170, 250});
    driver.touchMove({5000, 250});
    EXPECT_EQ(view->selectedIndex(), 0);
    driver.touchUp({5000, 250});
}

// The selected cover opens without scrolling; a side cover is selected, scrolled to and told; a touch on a
// badge starts nothing.
TEST_F(ReelflowTest, TapsOnTheSelectedASideCoverAndABadge) {
    auto view = make(20);
    driver.tap(gfx::Point{160, 250});
    EXPECT_EQ(recorder->opened, Indexes{0});
    EXPECT_TRUE(recorder->changes.empty());
    EXPECT_EQ(view->scrollView()->contentOffset().x, 0);

    auto onSide = visiblePointOf(*view, 1);
    ASSERT_TRUE(onSide);
    driver.tap(*onSide);
    driver.wait(1);
    EXPECT_EQ(view->selectedIndex(), 1);
    EXPECT_EQ(recorder->changes, Indexes{1});
    EXPECT_EQ(view->scrollView()->contentOffset().x, 40);

    view->setHighlight(true, 1);
    auto badge = view->onscreenCovers().at(1)->highlightView();
    ASSERT_TRUE(badge);
    EXPECT_EQ(badge->center(), (gfx::Point{150, 0}));
    // On the badge where it stands out of the cover.
    gfx::Point onBadge = view->scrollView()->convertPointTo(
        gfx::Point{view->onscreenCovers().at(1)->frame().maxX() + 3, view->onscreenCovers().at(1)->frame().minY() - 3},
        view.get());
    EXPECT_FALSE(view->coverAtPoint(onBadge));
    recorder->opened.clear();
    driver.tap(onBadge);
    driver.swipe(onBadge, {onBadge.x - 200, onBadge.y});
    EXPECT_TRUE(recorder->opened.empty());
    EXPECT_EQ(view->selectedIndex(), 1);
    view->setHighlight(false, 1);
    EXPECT_FALSE(view->onscreenCovers().at(1)->highlightView());
}

// Pictures are asked for as indexes enter the window; one that arrived for an index outside it shows when
// the index comes in, without asking again; never more than 13 covers exist.
TEST_F(ReelflowTest, PicturesAndTheWindowsLimit) {
    auto view = make(500);
    EXPECT_EQ(recorder->requests, range(0, 6));
    auto picture = gfx::Image::filled(150, 150, gfx::Color::rgb(1, 0, 0));
    view->setImage(picture, 15);
    view->setSelectedCover(13);
    const auto& cover = *view->onscreenCovers().at(15);
    ASSERT_TRUE(cover.image());
    EXPECT_EQ(cover.image()->pixelHeight(), 150 + 127);
    EXPECT_EQ(cover.image()->pixel(75, 10).rgba().red, 1);
    EXPECT_EQ(std::count(recorder->requests.begin(), recorder->requests.end(), 15), 0);

    std::set<const WyItemView*> made;
    for (std::int64_t s = 13; s < 60; ++s) {
        view->setSelectedCover(s);
        for (const auto& [index, each] : view->onscreenCovers())
            made.insert(each.get());
        ASSERT_LE(view->onscreenCovers().size(), 13u);
    }
    EXPECT_LE(made.size(), 13u);
    std::set<std::int64_t> asked(recorder->requests.begin(), recorder->requests.end());
    EXPECT_EQ(asked.size(), recorder->requests.size()) << "each index asked for once while it has no picture";
}
