/*
 * Exercises a scroll view through simulated touches and direct calls, and compares its offset, its
 * zoom and the delegate calls it makes with the expected ones. Each test starts from a fixture
 * that puts the view in the driver's window with a recording delegate attached. The driver
 * supplies both the touches and the passing of time. Motion goes on after a finger lifts, so a
 * test has to wait before it checks where the view came to rest.
 */
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/Driver.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/Window.h"

#include <gtest/gtest.h>

using namespace ui;

namespace {

// Writes down the delegate calls and offers a picture to zoom.
class Watcher : public ScrollViewDelegate {
public:
    void scrollViewDidScroll(ScrollView&) override { ++scrolls; }
    void scrollViewWillBeginDragging(ScrollView&) override { calls.push_back("willBeginDragging"); }
    void scrollViewDidEndDragging(ScrollView&, bool decelerate) override {
        calls.push_back(decelerate ? "didEndDragging decelerating" : "didEndDragging");
    }
    void scrollViewDidEndDecelerating(ScrollView&) override { calls.push_back("didEndDecelerating"); }
    void scrollViewDidEndScrollingAnimation(ScrollView&) override { calls.push_back("didEndAnimation"); }
    bool scrollViewShouldScrollToTop(ScrollView&) override { return allowTop; }
    ViewPtr viewForZoomingInScrollView(ScrollView&) override { return picture; }
    void scrollViewWillBeginZooming(ScrollView&, View*) override { calls.push_back("willBeginZooming"); }
    void scrollViewDidZoom(ScrollView&) override { ++zooms; }
    void scrollViewDidEndZooming(ScrollView&, View*, double scale) override {
        // The scale is cut to whole hundredths: 3 gives "didEndZooming 300", while 1.999 would
        // give 199.
        calls.push_back("didEndZooming " + std::to_string(int(scale * 100)));
    }

    // Keeps the order of the begin and end calls. The frequent scroll and zoom calls are only
    // counted, so tests can compare this list exactly.
    std::vector<std::string> calls;
    int scrolls = 0, zooms = 0;
    bool allowTop = true;
    // Null until a test sets it, so by default no view is offered for zooming.
    ViewPtr picture;
};

struct Fixture {
    // Declared first, so it exists before the constructor body asks it for the main window.
    Driver driver;
    std::shared_ptr<ScrollView> scroll = std::make_shared<ScrollView>(Rect{0, 0, 320, 480});
    std::shared_ptr<Watcher> watcher = std::make_shared<Watcher>();
    Fixture() {
        scroll->setDelegate(watcher);
        driver.mainWindow().addSubview(scroll);
    }
};

} // namespace

TEST(ScrollView, DraggingDeceleratesAndReportsToTheDelegateInOrder) {
    Fixture f;
    f.scroll->setContentSize({320, 5000});
    EXPECT_EQ(f.scroll->panGestureRecognizer()->name(), "scrollViewPanGestureRecognizer");
    // The finger travels 300 points in 0.1 seconds, about 3000 points a second, which is fast
    // enough to coast after the release. The check for 250 leaves 50 points of slack.
    f.driver.swipe({160, 400}, {160, 100}, 0.1, 10);
    EXPECT_GT(f.scroll->contentOffset().y, 250);
    EXPECT_TRUE(f.scroll->isDecelerating());
    f.driver.wait(4);
    EXPECT_FALSE(f.scroll->isDecelerating());
    EXPECT_EQ(f.watcher->calls, (std::vector<std::string>{"willBeginDragging", "didEndDragging decelerating",
                                                          "didEndDecelerating"}));
    EXPECT_GT(f.watcher->scrolls, 10);

    // Scrolling off: the same drag moves nothing.
    f.watcher->calls.clear();
    // The offset is taken after the motion has ended; otherwise leftover coasting could pass for
    // the effect of the second swipe.
    Point rest = f.scroll->contentOffset();
    f.scroll->setScrollEnabled(false);
    f.driver.swipe({160, 400}, {160, 100}, 0.1, 10);
    f.driver.wait(1);
    EXPECT_EQ(f.scroll->contentOffset(), rest);
    EXPECT_TRUE(f.watcher->calls.empty());
}

TEST(ScrollView, ProgramScrollsShowARectAndGoToTheTop) {
    Fixture f;
    f.scroll->setContentSize({320, 2000});
    f.scroll->setContentInset({64, 0, 0, 0});
    EXPECT_EQ(f.scroll->minimumContentOffset(), (Point{0, -64}));
    EXPECT_EQ(f.scroll->maximumContentOffset(), (Point{0, 2000 - 480}));

    // The rectangle ends at 1000 and the view is 480 high, so the least movement that shows it
    // puts its lower edge at the bottom: 1000 - 480 = 520.
    f.scroll->scrollRectToVisible({0, 900, 320, 100}, false);
    EXPECT_DOUBLE_EQ(f.scroll->contentOffset().y, 1000 - 480);
    // The view now shows 520 to 1000, which holds 600 to 610.
    f.scroll->scrollRectToVisible({0, 600, 320, 10}, false); // already shown: stays
    EXPECT_DOUBLE_EQ(f.scroll->contentOffset().y, 1000 - 480);
    // The rectangle ends at 2390, which would ask for 1910, but the offset may not pass 2000 - 480
    // = 1520.
    f.scroll->scrollRectToVisible({0, 1990, 320, 400}, false); // clamped to the end
    EXPECT_DOUBLE_EQ(f.scroll->contentOffset().y, 2000 - 480);

    // Runs from 1520 down to 300. The first wait catches it between the two, the second outlasts
    // it.
    f.scroll->setContentOffset({0, 300}, true);
    f.driver.wait(0.1);
    EXPECT_GT(f.scroll->contentOffset().y, 300);
    EXPECT_LT(f.scroll->contentOffset().y, 2000 - 480);
    f.driver.wait(1);
    EXPECT_DOUBLE_EQ(f.scroll->contentOffset().y, 300);
    // A single entry also shows that the three unanimated scrolls above reported no end of
    // animation.
    EXPECT_EQ(f.watcher->calls, (std::vector<std::string>{"didEndAnimation"}));

    f.watcher->allowTop = false;
    EXPECT_FALSE(f.scroll->scrollToTop());
    f.watcher->allowTop = true;
    EXPECT_TRUE(f.scroll->scrollToTop());
    f.driver.wait(1);
    EXPECT_DOUBLE_EQ(f.scroll->contentOffset().y, -64) << "the top is under the inset";
}

TEST(ScrollView, PagingStopsOnAPage) {
    Fixture f;
    f.scroll->setContentSize({320 * 4, 480});
    f.scroll->setPagingEnabled(true);
    // The finger covers 100 of the 320 points, short of the half at 160, yet the page turns: the
    // release speed of roughly 333 points a second decides.
    f.driver.swipe({250, 200}, {150, 200}, 0.3, 10); // less than half a page, slowly
    f.driver.wait(1);
    EXPECT_DOUBLE_EQ(f.scroll->contentOffset().x, 320);
    f.driver.swipe({250, 200}, {200, 200}, 0.05, 5); // a flick
    f.driver.wait(1);
    EXPECT_DOUBLE_EQ(f.scroll->contentOffset().x, 640);
}

TEST(ScrollView, PinchZoomsBetweenTheLimitsAroundTheFingers) {
    Fixture f;
    f.watcher->picture = View::make(Rect{0, 0, 320, 480});
    f.scroll->addSubview(f.watcher->picture);
    f.scroll->setContentSize({320, 480});
    f.scroll->setMinimumZoomScale(1);
    f.scroll->setMaximumZoomScale(3);
    EXPECT_EQ(f.scroll->pinchGestureRecognizer()->name(), "scrollViewPinchGestureRecognizer");

    // Two fingers around (160, 240) spread from 100 to 200 points apart: double size, centre kept.
    f.driver.touchDown({110, 240}, 0);
    f.driver.touchDown({210, 240}, 1);
    for (int i = 1; i <= 10; ++i) {
        f.driver.wait(0.02);
        f.driver.touchMove({110 - 5.0 * i, 240}, 0);
        f.driver.touchMove({210 + 5.0 * i, 240}, 1);
    }
    EXPECT_TRUE(f.scroll->isZooming());
    EXPECT_NEAR(f.scroll->zoomScale(), 2, 0.05);
    f.driver.touchUp({60, 240}, 0);
    f.driver.touchUp({260, 240}, 1);
    f.driver.settle();
    EXPECT_NEAR(f.scroll->zoomScale(), 2, 0.05);
    EXPECT_NEAR(f.scroll->contentSize().width, 640, 20);
    // Content under x = 160 lies at 320 once doubled; keeping it at 160 in the view needs an
    // offset of 160.
    EXPECT_NEAR(f.scroll->contentOffset().x, 160 * 2 - 160, 20) << "the point under the fingers stays";
    ASSERT_FALSE(f.watcher->calls.empty());
    EXPECT_EQ(f.watcher->calls.front(), "willBeginZooming");
    // Only the start of the text is matched, because the scale reached is approximate and so is
    // the number after it.
    EXPECT_EQ(f.watcher->calls.back().rfind("didEndZooming", 0), 0u);
    EXPECT_GT(f.watcher->zooms, 3);

    // Past the maximum the pinch gives a little, then settles back on the limit.
    f.driver.touchDown({150, 240}, 0);
    f.driver.touchDown({170, 240}, 1);
    for (int i = 1; i <= 10; ++i) {
        f.driver.wait(0.02);
        f.driver.touchMove({150 - 10.0 * i, 240}, 0);
        f.driver.touchMove({170 + 10.0 * i, 240}, 1);
    }
    EXPECT_GT(f.scroll->zoomScale(), 3);
    f.driver.touchUp({50, 240}, 0);
    f.driver.touchUp({270, 240}, 1);
    f.driver.settle();
    EXPECT_DOUBLE_EQ(f.scroll->zoomScale(), 3);
    // The last report carries the limit, not the larger scale held while the fingers were down.
    EXPECT_EQ(f.watcher->calls.back(), "didEndZooming 300");

    // By program: clamped, and a rectangle fills the view.
    f.scroll->setZoomScale(0.2);
    EXPECT_DOUBLE_EQ(f.scroll->zoomScale(), 1);
    // The rectangle is half the view in both directions, 320 / 160 and 480 / 240, so the scale is
    // 2.
    f.scroll->zoomToRect({0, 0, 160, 240}, false);
    EXPECT_DOUBLE_EQ(f.scroll->zoomScale(), 2);
    EXPECT_EQ(f.scroll->contentOffset(), (Point{0, 0}));
}
