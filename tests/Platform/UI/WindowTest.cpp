#include "Platform/UI/Window.h"
#include "Platform/UI/Driver.h"
#include "Platform/UI/ViewController.h"

#include <gtest/gtest.h>

using namespace ui;

namespace {

// A screen that counts how often it hears of the screen's rotation.
class RotationCounter : public ViewController {
public:
    void didRotateFromInterfaceOrientation(Orientation) override { ++rotations; }
    int rotations = 0;
};

} // namespace

TEST(WindowTest, AWindowGoingAwayReleasesItsRootScreenAndStopsFollowingTheScreen) {
    Driver driver;
    auto screen = std::make_shared<RotationCounter>();
    std::weak_ptr<RotationCounter> weak = screen;
    {
        auto window = std::make_shared<Window>(Screen::main().bounds());
        ViewController::setRootViewController(*window, screen);
        EXPECT_EQ(ViewController::rootViewController(*window), screen);
        driver.rotate(Orientation::LandscapeLeft);
        EXPECT_EQ(screen->rotations, 1);
        EXPECT_EQ(screen->view()->frame(), window->bounds());
    }
    // The window is gone: a rotation must not reach its root screen, nor touch the freed window.
    driver.rotate(Orientation::Portrait);
    EXPECT_EQ(screen->rotations, 1);
    screen.reset();
    EXPECT_TRUE(weak.expired());

    // A window made afterwards starts without a root screen, even at the same address.
    auto next = std::make_shared<Window>(Screen::main().bounds());
    EXPECT_EQ(ViewController::rootViewController(*next), nullptr);
}

TEST(WindowTest, ReplacingTheRootScreenKeepsOneEntryPerWindow) {
    Driver driver;
    auto first = std::make_shared<RotationCounter>();
    auto second = std::make_shared<RotationCounter>();
    std::weak_ptr<RotationCounter> weakFirst = first, weakSecond = second;
    {
        auto window = std::make_shared<Window>(Screen::main().bounds());
        ViewController::setRootViewController(*window, std::move(first));
        ViewController::setRootViewController(*window, std::move(second));
        EXPECT_TRUE(weakFirst.expired());
        EXPECT_FALSE(weakSecond.expired());
    }
    EXPECT_TRUE(weakSecond.expired());
}
