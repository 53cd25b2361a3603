#include "Base/UI/HVNoteRatingView.h"
#include "Platform/UI/Driver.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Window.h"

#include <gtest/gtest.h>

namespace {

class RecordingRating : public HVRatingViewDelegate {
public:
    std::vector<unsigned> ratings;
    void ratingChanged(unsigned rating) override { ratings.push_back(rating); }
};

// The note screen's control: five stars 45 points high, its first star's left edge at screen x `left`.
struct RatingFixture {
    ui::Driver driver;
    std::shared_ptr<HVNoteRatingView> view = HVNoteRatingView::make({0, 100, 320, 45});
    std::shared_ptr<RecordingRating> delegate = std::make_shared<RecordingRating>();

    RatingFixture() {
        driver.mainWindow().addSubview(view);
        view->setDelegate(delegate);
        view->layoutIfNeeded();
    }
    double left() const { return view->stars().front()->frame().minX(); }
    gfx::Point at(double fromLeft) const { return {left() + fromLeft, 122}; }
    std::vector<bool> lit() const {
        std::vector<bool> out;
        for (const auto& star : view->stars())
            out.push_back(star->isHighlighted());
        return out;
    }
};

} // namespace

TEST(HVNoteRatingViewTest, StarsAreSquaresOfThreeQuartersOfTheHeightCentredInTheRow) {
    RatingFixture f;
    ASSERT_EQ(f.view->stars().size(), 5u);
    // s = 33.75; the row is 5 s + 4 x 10 = 208.75 wide, centred in 320.
    double s = 33.75, x0 = (320 - 5 * s - 40) / 2;
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(f.view->stars()[i]->frame(), (gfx::Rect{x0 + double(i) * (s + 10), (45 - s) / 2, s, s})) << i;
    // A narrow view puts the row's left edge outside it.
    f.view->setFrame({0, 100, 100, 45});
    f.view->layoutIfNeeded();
    EXPECT_LT(f.view->stars().front()->frame().minX(), 0);
    f.view->setHGap(0);
    f.view->setNeedsLayout();
    f.view->layoutIfNeeded();
    EXPECT_EQ(f.view->stars()[1]->frame().minX() - f.view->stars()[0]->frame().minX(), s);
}

TEST(HVNoteRatingViewTest, TouchesMapToRatingsAsInTheWorkedExample) {
    // The span from the first star's left edge is 4 x 43.75 + 2 x 33.75 = 242.5 points.
    struct Case {
        double fromLeft;
        unsigned rating;
    } cases[] = {
        {-20, 0},      // left of the first star
        {0, 0},        // its very edge: f = 0
        {16.875, 1},   // middle of the first star
        {148.125, 4},  // middle of the fourth
        {191.875, 4},  // middle of the fifth is still 4
        {193.9, 4},    // just short of 4/5 of the span
        {194.1, 5},    // 5 needs the right part of the last star
        {260, 5},      // beyond the span
    };
    for (const auto& c : cases) {
        RatingFixture f;
        f.view->setRating(c.rating == 3 ? 2 : 3); // something else, so that every case reports
        f.driver.touchDown(f.at(c.fromLeft));
        f.driver.touchUp(f.at(c.fromLeft));
        EXPECT_EQ(f.view->rating(), c.rating) << c.fromLeft;
        EXPECT_EQ(f.view->ratingForTouchAt(f.left() + c.fromLeft - f.view->frame().minX()), c.rating);
        EXPECT_EQ(f.delegate->ratings, std::vector<unsigned>{c.rating}) << c.fromLeft;
    }
}

TEST(HVNoteRatingViewTest, ADragReportsEachNewRatingOnceAndLiftingChangesNothing) {
    RatingFixture f;
    f.driver.touchDown(f.at(-10));
    for (double x = -10; x <= 260; x += 5)
        f.driver.touchMove(f.at(x));
    f.driver.touchUp(f.at(260));
    EXPECT_EQ(f.delegate->ratings, (std::vector<unsigned>{1, 2, 3, 4, 5}));
    EXPECT_EQ(f.lit(), std::vector<bool>(5, true));

    f.delegate->ratings.clear();
    f.driver.touchDown(f.at(250));
    f.driver.touchMove(f.at(100));
    f.driver.touchMove(f.at(-30));
    f.driver.touchUp(f.at(-30));
    EXPECT_EQ(f.delegate->ratings, (std::vector<unsigned>{3, 0}));
    EXPECT_EQ(f.lit(), std::vector<bool>(5, false));
}

TEST(HVNoteRatingViewTest, TwoFingersReportNothing) {
    RatingFixture f;
    f.driver.touchDown(f.at(300), 1); // a second finger elsewhere on the screen
    f.driver.touchDown(f.at(100), 0);
    f.driver.touchMove(f.at(150), 0);
    f.driver.touchUp(f.at(150), 0);
    f.driver.touchUp(f.at(300), 1);
    EXPECT_TRUE(f.delegate->ratings.empty());
    EXPECT_EQ(f.view->rating(), 0u);
}

TEST(HVNoteRatingViewTest, SetRatingLightsStarsWithoutTellingTheDelegate) {
    RatingFixture f;
    EXPECT_EQ(f.lit(), std::vector<bool>(5, false));
    f.view->setRating(3);
    EXPECT_EQ(f.lit(), (std::vector<bool>{true, true, true, false, false}));
    f.view->setRating(9); // larger than the range: every star
    EXPECT_EQ(f.lit(), std::vector<bool>(5, true));
    EXPECT_TRUE(f.delegate->ratings.empty());
    // A touch that gives the rating it already has says nothing.
    f.view->setRating(1);
    f.driver.touchDown(f.at(16.875));
    f.driver.touchUp(f.at(16.875));
    EXPECT_TRUE(f.delegate->ratings.empty());
}

TEST(HVNoteRatingViewTest, ARangeOfZeroRemovesTheStarsAndTouchesDoNothing) {
    RatingFixture f;
    f.view->setRating(2);
    auto first = f.view->stars().front();
    f.view->setRatingRange(5); // the same count keeps the same stars
    EXPECT_EQ(f.view->stars().front(), first);
    f.view->setRatingRange(3);
    ASSERT_EQ(f.view->stars().size(), 3u);
    EXPECT_EQ(f.lit(), (std::vector<bool>{true, true, false}));
    EXPECT_EQ(first->superview(), nullptr);
    f.view->setRatingRange(0);
    EXPECT_TRUE(f.view->stars().empty());
    EXPECT_TRUE(f.view->subviews().empty());
    f.view->layoutIfNeeded();
    f.driver.touchDown({160, 122});
    f.driver.touchMove({300, 122});
    f.driver.touchUp({300, 122});
    EXPECT_TRUE(f.delegate->ratings.empty());
    EXPECT_EQ(f.view->rating(), 2u);
}
