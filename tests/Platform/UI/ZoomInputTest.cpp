// Zooms from a desktop's inputs: the wheel's notches, the spread of a touchpad's two fingers, and the way a
// zoom finds the view under the pointer that takes it.
#include "Platform/UI/ZoomInput.h"
#include "Platform/UI/Driver.h"
#include "Platform/UI/Window.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ui;

namespace {

// A view that zooms and says what it was asked.
class Zooming : public View, public ZoomTarget {
public:
    using View::View;
    bool zoomBy(double scale, Point location) override {
        heard.push_back({scale, location});
        return takes;
    }
    struct Heard {
        double scale;
        Point location;
    };
    std::vector<Heard> heard;
    bool takes = true;
};

} // namespace

TEST(ZoomInput, NotchesAwayMagnifyAndNotchesTowardsShrinkByTheSameStep) {
    EXPECT_DOUBLE_EQ(wheelZoomScale(1), kWheelZoomStep);
    EXPECT_DOUBLE_EQ(wheelZoomScale(-1), 1 / kWheelZoomStep);
    EXPECT_DOUBLE_EQ(wheelZoomScale(3) * wheelZoomScale(-3), 1);
    EXPECT_DOUBLE_EQ(wheelZoomScale(0.5), std::sqrt(kWheelZoomStep)) << "a smooth wheel's fractions";
}

TEST(ZoomInput, ATouchpadsTwoFingersZoomByTheirSpreadAndNothingElseDoes) {
    TouchpadPinch pad;
    pad.fingerDown(7, {0.4, 0.5});
    EXPECT_FALSE(pad.scale()) << "one finger";
    pad.fingerDown(9, {0.6, 0.5});
    EXPECT_FALSE(pad.scale()) << "the spread is only measured";
    pad.fingerMoved(7, {0.3, 0.5});
    pad.fingerMoved(9, {0.7, 0.5});
    std::optional<double> apart = pad.scale();
    ASSERT_TRUE(apart);
    EXPECT_NEAR(*apart, 2, 1e-9);
    EXPECT_FALSE(pad.scale()) << "told once";
    // Both fingers moving the same way (scrolling): no zoom, however long it goes on.
    for (int i = 1; i <= 50; ++i) {
        pad.fingerMoved(7, {0.3, 0.5 - 0.002 * i});
        pad.fingerMoved(9, {0.7, 0.5 - 0.002 * i});
        EXPECT_FALSE(pad.scale()) << i;
    }
    // Together: below 1, the ratio of the spreads.
    pad.fingerMoved(7, {0.4, 0.4});
    pad.fingerMoved(9, {0.6, 0.4});
    std::optional<double> together = pad.scale();
    ASSERT_TRUE(together);
    EXPECT_NEAR(*together, 0.5, 1e-9);
    // A slow pinch, steps too small to count alone, adds up.
    int told = 0;
    double product = 1;
    for (int i = 1; i <= 40; ++i) {
        pad.fingerMoved(9, {0.6 + 0.001 * i, 0.4});
        if (std::optional<double> s = pad.scale()) {
            ++told;
            product *= *s;
        }
    }
    EXPECT_GT(told, 0);
    EXPECT_LT(told, 40);
    EXPECT_NEAR(product, 0.24 / 0.2, 0.012) << "the spreads' ratio, within a step";
    // A third finger, or one lifted, starts the measure again.
    pad.fingerDown(11, {0.1, 0.1});
    EXPECT_FALSE(pad.scale());
    pad.fingerUp(11);
    EXPECT_FALSE(pad.scale()) << "measured anew";
    pad.fingerUp(7);
    EXPECT_FALSE(pad.scale());
}

TEST(ZoomInput, AZoomGoesToTheViewUnderThePointerOrTheFirstOfItsSuperviewsThatZooms) {
    Driver driver;
    Window& window = driver.mainWindow();
    auto map = std::make_shared<Zooming>(Rect{0, 100, 300, 300});
    auto overlay = std::make_shared<View>(Rect{10, 10, 50, 50}); // a button's place on the map
    map->addSubview(overlay);
    auto aside = std::make_shared<View>(Rect{0, 420, 300, 100});
    window.addSubview(map);
    window.addSubview(aside);
    driver.settle();

    EXPECT_TRUE(sendZoom(window, 1.25, {100, 200}));
    EXPECT_TRUE(sendZoom(window, 0.8, {20, 120}));
    ASSERT_EQ(map->heard.size(), 2u);
    EXPECT_EQ(map->heard[0].scale, 1.25);
    EXPECT_EQ(map->heard[0].location, (Point{100, 100})) << "in the map's own coordinates";
    EXPECT_EQ(map->heard[1].location, (Point{20, 20})) << "through the view over it";
    EXPECT_FALSE(sendZoom(window, 1.25, {100, 450})) << "nothing there zooms";
    EXPECT_FALSE(sendZoom(window, 0, {100, 200})) << "no scale";
    map->takes = false;
    EXPECT_FALSE(sendZoom(window, 1.25, {100, 200}));
    // The driver's wheel goes the same way.
    map->takes = true;
    EXPECT_TRUE(driver.wheel({100, 200}, 2));
    EXPECT_DOUBLE_EQ(map->heard.back().scale, wheelZoomScale(2));
    map->removeFromSuperview();
    aside->removeFromSuperview();
}
