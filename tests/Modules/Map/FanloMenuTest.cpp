// The radial menu through the headless driver: the arc of end, near and far points, opening and closing one
// item per tick of the virtual clock, toggle and action items reporting, touches that end away, and touches
// between the items going to the view behind.
#include "MapViewSupport.h"

#include "Modules/Map/FanloMenu.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Graphics/Image.h"
#include "Platform/UI/Animation.h"
#include "Platform/UI/Driver.h"
#include "Platform/UI/Window.h"
#include "tests/Platform/UI/GoldenImage.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// What the menu reports, in order: "+2" selected, "-2" deselected.
struct RecordingMenuDelegate : FanloMenuDelegate {
    // Entries are appended in call order, so a test that compares the whole vector also proves
    // that nothing else was reported in between.
    std::vector<std::string> heard;
    void fanloMenuDidSelectIndex(FanloMenu&, long index) override {
        heard.push_back("+" + std::to_string(index));
    }
    void fanloMenuDidDeselectIndex(FanloMenu&, long index) override {
        heard.push_back("-" + std::to_string(index));
    }
};

// Counts the touches that reach it: the map behind the menu.
class TouchCountingView : public ui::View {
public:
    using ui::View::View;
    int touches = 0;
    void touchesBegan(const ui::Touches&, const ui::Event&) override { ++touches; }
};

class RadialMenu : public ::testing::Test {
protected:
    // The counting view goes into the window before makeMenu adds the menu, so the menu lies above
    // it and a touch reaches it only when the menu declines that point.
    void SetUp() override {
        searchApplicationImages();
        behind = std::make_shared<TouchCountingView>(gfx::Rect{0, 0, 320, 480});
        driver.mainWindow().addSubview(behind);
    }
    // Members are destroyed in reverse order of declaration, so without this the fixture would let
    // go of the delegate before the menu that reports to it.
    void TearDown() override { menu.reset(); }

    // Both images are 44 by 44, the size behind the 5 * 44 and 1.2 * 44 of the arc tests and the
    // tag's limits; change them together.
    std::shared_ptr<FanloMenuItem> item(const gfx::Color& colour, int type = FanloMenuItem::Toggle) {
        auto i = std::make_shared<FanloMenuItem>(gfx::Image::filled(44, 44, colour),
                                                 gfx::Image::filled(44, 44, gfx::Color::black()), nullptr,
                                                 nullptr);
        i->setType(type);
        return i;
    }
    // The angle is set before the menu joins the window and settles; a test that changes an angle
    // afterwards calls layoutMenu itself. The colours stay within 0 to 1 for up to six items: the
    // sixth has red 0.2 * 5 = 1 and blue 0.
    void makeMenu(std::size_t count, int type = FanloMenuItem::Toggle) {
        std::vector<std::shared_ptr<FanloMenuItem>> items;
        for (std::size_t i = 0; i < count; ++i)
            items.push_back(item(gfx::Color::rgb(0.2 * double(i), 0.5, 1 - 0.2 * double(i)), type));
        menu = FanloMenu::create({0, 0, 320, 480}, items);
        menu->setDelegate(delegate);
        // A quarter circle, as the map screen fans its items: the whole turn would stack three items
        // under the button.
        menu->menuWholeAngle = M_PI / 2;
        driver.mainWindow().addSubview(menu);
        driver.settle();
    }
    static double distance(gfx::Point a, gfx::Point b) { return std::hypot(a.x - b.x, a.y - b.y); }
    // Items whose flight has begun.
    int thrown() const {
        // Counts the items whose layer holds an animation under the key "Expand", adding each
        // comparison as 0 or 1. An item still counts on later ticks as long as its animation stays
        // attached.
        int n = 0;
        for (const auto& i : menu->menusArray())
            n += i->layer().animationForKey("Expand") != nullptr;
        return n;
    }

    ui::Driver driver;
    std::shared_ptr<TouchCountingView> behind;
    std::shared_ptr<FanloMenu> menu;
    // Google Test builds a new fixture for each test, so the record starts empty every time.
    std::shared_ptr<RecordingMenuDelegate> delegate = std::make_shared<RecordingMenuDelegate>();
};

TEST_F(RadialMenu, ArcOfEndNearAndFarPoints) {
    makeMenu(5);
    menu->layoutMenu();
    const gfx::Point s = menu->startPoint();
    // The radius at which five widths of 44 fill a quarter circle: 220 / (pi / 2) = 140.06. The
    // near and far points below lie at 0.8 and 1.2 times that, 112.05 and 168.07.
    const double end = 5 * 44 * 4 / (2 * M_PI);
    for (const auto& i : menu->menusArray()) {
        EXPECT_NEAR(distance(i->endPoint, s), end, 1e-3);
        EXPECT_NEAR(distance(i->nearPoint, s), 112.05, 0.01);
        EXPECT_NEAR(distance(i->farPoint, s), 168.07, 0.01);
    }
    const auto& items = menu->menusArray();
    // Five items over a quarter turn are four steps of 22.5 degrees apart, so the first lies at 0
    // degrees and the last at exactly 90. Screen y grows downwards, hence the minus for up.
    EXPECT_NEAR(items[0]->endPoint.x, s.x, 1e-4) << "the first straight up";
    EXPECT_NEAR(items[0]->endPoint.y, s.y - end, 1e-3);
    EXPECT_NEAR(items[4]->endPoint.x, s.x + end, 1e-3) << "the last a quarter turn clockwise";
    EXPECT_NEAR(items[4]->endPoint.y, s.y, 1e-3);

    // The map screen's fan: turned by half a turn, from straight below to straight left.
    menu->rotateAngle = M_PI;
    // The points are worked out by layoutMenu, so it runs again after each change of angle; items
    // is a reference and shows the new values.
    menu->layoutMenu();
    EXPECT_NEAR(items[0]->endPoint.y, s.y + end, 1e-3);
    EXPECT_NEAR(items[4]->endPoint.x, s.x - end, 1e-3);

    // The whole turn by default: the first and the last land together.
    menu->menuWholeAngle = 2 * M_PI;
    menu->rotateAngle = 0;
    menu->layoutMenu();
    // Four steps of 90 degrees bring the last item round to the first.
    EXPECT_NEAR(distance(items[0]->endPoint, items[4]->endPoint), 0, 1e-3);
    // The tag is 1000 plus the item's index.
    EXPECT_EQ(items[2]->tag(), 1002);
}

TEST_F(RadialMenu, SingleItemGoesUpAndRightAtFortyFiveDegrees) {
    makeMenu(1);
    menu->menuWholeAngle = M_PI / 3; // not read for one item
    menu->layoutMenu();
    const gfx::Point s = menu->startPoint(), e = menu->menusArray()[0]->endPoint;
    // The radius is 52.8, so the item lands about 37.3 points to the right of the button and as
    // far above it.
    const double r = 1.2 * 44;
    EXPECT_NEAR(e.x, s.x + r * M_SQRT1_2, 1e-3);
    EXPECT_NEAR(e.y, s.y - r * M_SQRT1_2, 1e-3);
    menu->rotateAngle = M_PI / 2;
    menu->layoutMenu();
    const gfx::Point turned = menu->menusArray()[0]->endPoint;
    EXPECT_NEAR(turned.x, s.x + r * M_SQRT1_2, 1e-3) << "a quarter turn clockwise on the screen";
    EXPECT_NEAR(turned.y, s.y + r * M_SQRT1_2, 1e-3);
}

TEST_F(RadialMenu, OpensAndClosesOneItemPerTick) {
    makeMenu(3);
    driver.tap(menu->startPoint());
    EXPECT_TRUE(menu->isExpanding());
    EXPECT_TRUE(menu->isAnimating());
    // The tap only starts the timer; the first item leaves once a whole timeOffset has passed.
    EXPECT_EQ(thrown(), 0);
    for (int tick = 1; tick <= 3; ++tick) {
        driver.advance(menu->timeOffset);
        EXPECT_EQ(thrown(), tick);
    }
    const auto& items = menu->menusArray();
    // The third item was thrown on this very tick, yet its centre is already the end point: the
    // animation shows the flight while the position is set at once.
    EXPECT_EQ(items[2]->center(), items[2]->endPoint);
    // A fourth interval for three items: the check for the stopped timer comes one tick after the
    // last throw.
    driver.advance(menu->timeOffset);
    EXPECT_FALSE(menu->isAnimating()) << "the timer stops after the last item";
    // Lets the flights finish, so that the next tap closes an open menu and does not interrupt an
    // opening one.
    driver.wait(1);

    driver.tap(menu->startPoint());
    EXPECT_FALSE(menu->isExpanding());
    driver.advance(menu->timeOffset);
    EXPECT_NE(items[2]->layer().animationForKey("Close"), nullptr) << "the last comes back first";
    EXPECT_EQ(items[0]->layer().animationForKey("Close"), nullptr);
    EXPECT_EQ(items[2]->center(), items[2]->startPoint);
    driver.advance(3 * menu->timeOffset);
    EXPECT_NE(items[0]->layer().animationForKey("Close"), nullptr);
    EXPECT_FALSE(menu->isAnimating());
}

TEST_F(RadialMenu, SecondTouchDuringTheOpeningOnlyTurnsTheButtonBack) {
    makeMenu(3);
    driver.tap(menu->startPoint());
    driver.advance(menu->timeOffset);
    driver.tap(menu->startPoint());
    // The tap flips the expanding state at once, but the running timer keeps its direction. With
    // one tick before it and three after, all three items are thrown and the timer has stopped.
    EXPECT_FALSE(menu->isExpanding());
    driver.advance(3 * menu->timeOffset);
    EXPECT_EQ(thrown(), 3) << "the items go on flying out";
    EXPECT_FALSE(menu->isAnimating());
}

TEST_F(RadialMenu, EmptyMenuOpensAndClosesAndItsTimerStopsAtOnce) {
    makeMenu(0);
    driver.tap(menu->startPoint());
    EXPECT_TRUE(menu->isExpanding());
    // With no items the first tick already finds nothing to throw, so one interval is enough in
    // either direction.
    driver.advance(menu->timeOffset);
    EXPECT_FALSE(menu->isAnimating());
    driver.tap(menu->startPoint());
    EXPECT_FALSE(menu->isExpanding());
    driver.advance(menu->timeOffset);
    EXPECT_FALSE(menu->isAnimating());
    EXPECT_TRUE(delegate->heard.empty());
}

TEST_F(RadialMenu, ToggleItemsReportSelectAndDeselectAndTheMenuStaysOpen) {
    makeMenu(3);
    driver.tap(menu->startPoint());
    driver.wait(1);
    const auto& items = menu->menusArray();
    driver.tap(items[1]->endPoint);
    EXPECT_TRUE(items[1]->isSelected());
    EXPECT_TRUE(items[1]->isHighlighted());
    driver.tap(items[2]->endPoint);
    driver.tap(items[1]->endPoint);
    EXPECT_FALSE(items[1]->isSelected());
    // Selecting item 2 leaves item 1 selected: no "-1" appears until item 1 is tapped again.
    EXPECT_EQ(delegate->heard, (std::vector<std::string>{"+1", "+2", "-1"}));
    EXPECT_TRUE(menu->isExpanding());

    // A touch that ends more than half an item away reports nothing and changes nothing.
    const gfx::Point at = items[0]->endPoint;
    // While the finger is down the highlight previews the state a release would give; moving away
    // restores it before the touch ends.
    driver.touchDown(at);
    EXPECT_TRUE(items[0]->isHighlighted()) << "highlighted as it would become";
    driver.touchMove({at.x + 70, at.y});
    EXPECT_FALSE(items[0]->isHighlighted());
    driver.touchUp({at.x + 70, at.y});
    EXPECT_FALSE(items[0]->isSelected());
    EXPECT_EQ(delegate->heard.size(), 3u);
}

TEST_F(RadialMenu, ActionItemBlowsUpClosesTheMenuAndReports) {
    makeMenu(3, FanloMenuItem::Action);
    driver.tap(menu->startPoint());
    driver.wait(1);
    const auto& items = menu->menusArray();
    driver.tap(items[2]->endPoint);
    // No time is advanced after the tap, so the report, the closed state and the items' return to
    // the start point do not wait for the animations.
    EXPECT_EQ(delegate->heard, (std::vector<std::string>{"+2"}));
    EXPECT_FALSE(menu->isExpanding());
    EXPECT_FALSE(menu->isAnimating()) << "closed at once, without the closing sequence";
    EXPECT_NE(items[2]->layer().animationForKey("blowup"), nullptr);
    EXPECT_NE(items[0]->layer().animationForKey("shrink"), nullptr);
    EXPECT_EQ(items[2]->center(), items[2]->startPoint);
}

TEST_F(RadialMenu, OnlyTheButtonAndTheItemsTakeTouches) {
    makeMenu(3);
    // This point lies inside the menu's 320 by 480 frame, so a plain test against the frame would
    // keep the touch from the view behind.
    driver.tap(gfx::Point{40, 40});
    EXPECT_EQ(behind->touches, 1) << "away from the button";
    driver.tap(menu->startPoint());
    driver.wait(1);
    const auto& items = menu->menusArray();
    const gfx::Point between{(items[0]->endPoint.x + items[1]->endPoint.x) / 2,
                             (items[0]->endPoint.y + items[1]->endPoint.y) / 2};
    EXPECT_FALSE(menu->pointInside(between, nullptr));
    driver.tap(between);
    EXPECT_EQ(behind->touches, 2);
    driver.tap(items[0]->endPoint);
    // The count stays at 2 because the item took this touch, which the delegate's "+0" confirms.
    EXPECT_EQ(behind->touches, 2);
    EXPECT_EQ(delegate->heard, (std::vector<std::string>{"+0"}));
}

} // namespace

// An icon alone does not say what an item does: a titled item carries a tag under it, no wider than the item
// and a margin of ten points each side, that goes where the item goes, and the title names the item.
TEST_F(RadialMenu, TitledItemsCarryTheirTagUnderThemWithinTheirMargin) {
    auto cafe = item(gfx::Color::rgb(1, 0, 0));
    auto long_ = item(gfx::Color::rgb(0, 1, 0));
    auto plain = item(gfx::Color::rgb(0, 0, 1));
    cafe->setTitle("Café");
    long_->setTitle("Information and lost property");
    for (const auto& i : {cafe, long_, plain}) {
        // The items stand in the window without a menu and on top of one another, which does no
        // harm here as only labels and frames are read.
        i->setCenter({100, 100});
        driver.mainWindow().addSubview(i);
    }
    driver.settle();
    ASSERT_TRUE(cafe->titleLabel());
    EXPECT_EQ(cafe->titleLabel()->text(), "Café");
    EXPECT_EQ(cafe->accessibilityLabel(), "Café");
    EXPECT_TRUE(driver.find("Café")) << "found by its title";
    const gfx::Rect tag = cafe->titleLabel()->frame();
    // The tag's frame is in the item's own coordinates: 22 is half of the width 44, and y from 44
    // on is below the image.
    EXPECT_NEAR(tag.midX(), 22, 1e-9) << "centred under the item";
    EXPECT_GE(tag.y(), 44);
    EXPECT_LE(tag.maxY(), 44 + cafe->titleHeight() + 1e-9);
    EXPECT_GT(tag.width(), 0);
    EXPECT_LE(long_->titleLabel()->frame().width(), 44 + 20) << "a long title is shrunk or cut, not wider";
    EXPECT_FALSE(plain->titleLabel());
    EXPECT_EQ(plain->titleHeight(), 0);
    cafe->setTitle("");
    EXPECT_FALSE(cafe->titleLabel()) << "an empty title takes the tag away";
    for (const auto& i : {cafe, long_, plain})
        i->removeFromSuperview();
}
