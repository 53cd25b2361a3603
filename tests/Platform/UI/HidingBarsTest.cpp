/*
 * Checks HidingBars in two parts. Attached to a scroll view, it tells its delegate how far and in
 * which direction the user drags, while the scroll view's own delegate goes on being called. Its
 * static functions move the bars of a navigation controller and leave the content's frame alone.
 * The first test swipes a real scroll view and adds up the reports; the second compares frames
 * before and after.
 */
#include "Platform/UI/HidingBars.h"
#include "Platform/UI/Driver.h"
#include "Platform/UI/NavigationBar.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Window.h"

#include <gtest/gtest.h>

using namespace ui;

namespace {

// Adds up the distances for each direction and keeps the ends of drags in order, so a test can
// check totals as well as sequence.
class Reports : public HidingBarsDelegate {
public:
    void scrolledUp(HidingBars&, double d) override { up += d; }
    void scrolledDown(HidingBars&, double d) override { down += d; }
    void endedDraggingScrollingUp(HidingBars&) override { ends.push_back("up"); }
    void endedDraggingScrollingDown(HidingBars&) override { ends.push_back("down"); }
    double up = 0, down = 0;
    std::vector<std::string> ends;
};

class Counter : public ScrollViewDelegate {
public:
    void scrollViewDidScroll(ScrollView&) override { ++scrolls; }
    int scrolls = 0;
};

} // namespace

TEST(HidingBars, ReportsTheDirectionAndDistanceOfDragsBesideTheDelegate) {
    Driver driver;
    auto scroll = std::make_shared<ScrollView>(driver.mainWindow().bounds());
    scroll->setContentSize({320, 3000});
    driver.mainWindow().addSubview(scroll);
    auto counter = std::make_shared<Counter>();
    scroll->setDelegate(counter);
    auto bars = std::make_shared<HidingBars>();
    auto reports = std::make_shared<Reports>();
    bars->setDelegate(reports);
    bars->attach(scroll);

    driver.swipe({160, 400}, {160, 200}, 0.5);
    // The content started at offset 0, so the sum of the reports must equal the offset now.
    EXPECT_NEAR(reports->up, scroll->contentOffset().y, 1) << "every move of the content is reported";
    EXPECT_GT(reports->up, 100);
    EXPECT_EQ(reports->down, 0);
    EXPECT_EQ(reports->ends, (std::vector<std::string>{"up"}));
    EXPECT_GT(counter->scrolls, 0) << "the delegate still hears the scrolling";
    // Lets the content come to rest, so that the offset read next is a fixed starting point.
    driver.wait(3);

    double before = scroll->contentOffset().y;
    driver.swipe({160, 200}, {160, 300}, 0.5);
    EXPECT_GT(reports->down, 50);
    // The content cannot move down by more than it had been scrolled; one point is left for
    // rounding.
    EXPECT_LE(reports->down, before + 1);
    EXPECT_EQ(reports->ends.back(), "down");
    driver.wait(3);

    // Scrolling by program reports nothing; neither does a pull past the top.
    scroll->setContentOffset({0, 0});
    // The totals so far are the baseline: from here on nothing may be added to them.
    double up = reports->up, down = reports->down;
    driver.swipe({160, 200}, {160, 400}, 0.5);
    driver.wait(3);
    EXPECT_EQ(reports->up, up);
    EXPECT_EQ(reports->down, down);
    // Still the one "up" and one "down" from the first two swipes.
    EXPECT_EQ(reports->ends.size(), 2u);

    // Switched off (iPad) or detached: silent.
    bars->enabled = false;
    driver.swipe({160, 400}, {160, 200}, 0.5);
    driver.wait(3);
    // Switched on again before detaching, so that the silence after the last swipe is due to
    // detach alone.
    bars->enabled = true;
    bars->detach();
    driver.swipe({160, 400}, {160, 200}, 0.5);
    EXPECT_EQ(reports->up, up);
    EXPECT_EQ(reports->ends.size(), 2u);
}

TEST(HidingBars, SlidesTheNavigationBarAndMovesTheToolbarWithoutResizingTheContent) {
    Driver driver;
    auto screen = std::make_shared<ViewController>();
    auto nav = std::make_shared<NavigationController>(screen);
    ViewController::setRootViewController(driver.mainWindow(), nav);
    nav->setToolbarHidden(false);
    driver.settle();
    // Taken with both bars showing and the layout settled; the content's frame must match this
    // while the bars are away.
    Rect content = screen->view()->frame();
    Rect barFrame = nav->navigationBar().frame();

    HidingBars::setNavigationBarSlidOut(*nav, true, true);
    HidingBars::setToolbarOffset(*nav, 30, true);
    driver.wait(0.5);
    EXPECT_TRUE(HidingBars::isNavigationBarSlidOut(*nav));
    // The bar's lower edge is at or above the top of its container, so no part of it shows.
    EXPECT_LE(nav->navigationBar().frame().maxY(), 0);
    EXPECT_EQ(HidingBars::toolbarOffset(*nav), 30);
    EXPECT_EQ(screen->view()->frame(), content);

    // An offset of 500 is cut to the toolbar's height, at which it is already fully out of the
    // way.
    HidingBars::setToolbarOffset(*nav, 500, false);
    EXPECT_EQ(HidingBars::toolbarOffset(*nav), Toolbar::Height) << "never further than its height";
    HidingBars::setNavigationBarSlidOut(*nav, false, true);
    HidingBars::setToolbarOffset(*nav, 0, false);
    driver.wait(0.5);
    EXPECT_FALSE(HidingBars::isNavigationBarSlidOut(*nav));
    // Sliding back must restore the exact frame, with no drift left from the trip.
    EXPECT_EQ(nav->navigationBar().frame(), barFrame);
}
