// The display link on the virtual clock, and the memory warning that the application hands to the screens
// shown and to its observers.
#include "Platform/UI/DisplayLink.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/UI/Driver.h"
#include "Platform/UI/ViewController.h"
#include "Platform/UI/Window.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace ui;

namespace {

TEST(DisplayLink, TicksAtTheRefreshOnTheVirtualClockPausesResumesAndStops) {
    Driver driver; // a virtual clock; wait and advance move it
    int calls = 0;
    auto link = DisplayLink::make(&calls, [&](DisplayLink&) { ++calls; });
    EXPECT_EQ(link->target(), &calls);
    driver.advance(0.1);
    EXPECT_EQ(calls, 0) << "not on a run loop yet";

    link->addToMainRunLoop();
    // A little past the half second: the timer's fire times are sums of 1/60 and round upwards.
    constexpr double slack = 1e-6;
    driver.advance(0.5 + slack);
    // Half a second at 60 ticks a second gives 30 calls; the 0.1 s before the link joined the run
    // loop adds none.
    EXPECT_EQ(calls, 30);
    EXPECT_DOUBLE_EQ(link->duration(), 1.0 / 60);
    EXPECT_NEAR(link->timestamp(), fnd::RunLoop::main().now(), 1.0 / 60);

    // With an interval of 2 the link ticks once in 1/30 s, so the 0.5 s below holds 15 ticks. The
    // 0 set next must leave the 2 in place.
    link->setFrameInterval(2);
    link->setFrameInterval(0); // ignored
    EXPECT_EQ(link->frameInterval(), 2);
    calls = 0;
    driver.wait(0.5);
    EXPECT_EQ(calls, 15);

    link->setPaused(true);
    calls = 0;
    driver.advance(1);
    EXPECT_EQ(calls, 0);
    link->setPaused(false);
    // One period at interval 2 is 2/60 = 1/30 s, so a single tick falls due after resuming; the
    // ticks missed during the paused second are not made up.
    driver.advance(1.0 / 30 + slack);
    EXPECT_EQ(calls, 1);

    link->invalidate();
    EXPECT_FALSE(link->isValid());
    driver.advance(1);
    EXPECT_EQ(calls, 1);
    link->setPaused(false);
    link->addToMainRunLoop(); // an invalidated link stays stopped
    driver.advance(1);
    EXPECT_EQ(calls, 1);
}

TEST(DisplayLink, ActionMayInvalidateOrDropItsLink) {
    Driver driver;
    std::shared_ptr<DisplayLink> link;
    int calls = 0;
    // The action captures the variable by reference and resets it, so the test gives up its own
    // reference in the middle of a tick. The weak pointer below then shows whether anything else
    // still keeps the link alive.
    link = DisplayLink::make(nullptr, [&](DisplayLink& self) {
        ++calls;
        self.invalidate();
        link.reset();
    });
    std::weak_ptr<DisplayLink> weak = link;
    link->addToMainRunLoop();
    // About six ticks would fit in 0.1 s; a count of one shows that invalidating from inside the
    // action stops the rest.
    driver.advance(0.1);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(weak.expired());
}

class WarnedScreen : public ViewController {
public:
    void didReceiveMemoryWarning() override { ++warnings; }
    int warnings = 0;
};

TEST(MemoryWarning, ReachesTheScreensShownAndTheObservers) {
    Driver driver;
    auto shown = ViewController::make<WarnedScreen>();
    auto child = ViewController::make<WarnedScreen>();
    auto offscreen = ViewController::make<WarnedScreen>();
    // Its view is loaded but never put in a window, so the 0 expected below shows that loading
    // alone does not bring a warning.
    offscreen->loadViewIfNeeded();
    driver.mainWindow().setRootView(shown->view());
    shown->addChildViewController(child);
    shown->view()->addSubview(child->view());

    int posted = 0;
    std::string heard;
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        DidReceiveMemoryWarningNotification, nullptr, [&](const fnd::Notification&) { ++posted; });
    auto observer = Application::shared().addStateObserver([&](const std::string& name) { heard = name; });

    Application::shared().receiveMemoryWarning();
    EXPECT_EQ(shown->warnings, 1);
    EXPECT_EQ(child->warnings, 1);
    EXPECT_EQ(offscreen->warnings, 0);
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(heard, "UIApplicationDidReceiveMemoryWarningNotification");

    // The driver's script step does the same.
    std::istringstream script("memorywarning\n");
    std::ostringstream log;
    // The result counts the failed steps, so 0 means the step was known and succeeded.
    EXPECT_EQ(driver.runScript(script, log), 0) << log.str();
    EXPECT_EQ(shown->warnings, 2);
    EXPECT_EQ(posted, 2);
    // The application is shared and outlives the test, while the observer writes to a local string
    // by reference, so it has to be removed here.
    Application::shared().removeStateObserver(observer);
}

} // namespace
