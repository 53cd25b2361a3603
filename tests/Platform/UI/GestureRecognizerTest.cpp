/*
 * Feeds hand-made touches into a GestureArena and compares the states each recogniser reports with
 * an expected list. Time is virtual: it moves only when a test calls wait, which also runs the
 * timers due on the main run loop. An arena hands the touches to its recognisers and settles which
 * of them may go on together. Recognisers outlive an arena, so a double tap can be spread over two
 * of them. Touches carry a finger number and a point, and a sequence ends when its fingers are
 * lifted.
 */
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>

using namespace ui;

namespace {

// Drives recognisers with synthetic touches on a virtual clock.
class GestureTest : public ::testing::Test {
protected:
    // The clock must be in place before a test makes a recogniser or sends a touch, as both the
    // time stamps and the timers depend on it.
    void SetUp() override {
        clock_ = std::make_shared<fnd::VirtualClock>();
        fnd::Clock::setCurrent(clock_);
    }
    void TearDown() override {
        // Work still queued is run while the virtual clock is current, so that none of it is left
        // for the next test.
        fnd::RunLoop::main().runUntilIdle();
        fnd::Clock::setCurrent(nullptr);
    }
    double now() const { return clock_->now(); }
    void wait(double seconds) { fnd::RunLoop::main().advance(seconds); }

    // Makes a recogniser that appends each reported state to the log, if one is given. The
    // observer keeps the bare pointer, so the log must outlive the recogniser; the tests declare
    // it first, as locals are destroyed in reverse order.
    template <typename R> std::shared_ptr<R> make(std::vector<GestureState>* log = nullptr) {
        auto r = std::make_shared<R>();
        if (log)
            r->stateObserver = [log](GestureRecognizer&, GestureState s) { log->push_back(s); };
        return r;
    }

    void down(GestureArena& a, std::vector<GestureTouch> t) { a.touchesBegan(t, now()); }
    void move(GestureArena& a, std::vector<GestureTouch> t) { a.touchesMoved(t, now()); }
    void up(GestureArena& a, std::vector<GestureTouch> t) { a.touchesEnded(t, now()); }
    // A short tap with finger 1, held for 0.05 s, well under the time of a long press.
    void tap(GestureArena& a, gfx::Point p) {
        down(a, {{1, p}});
        wait(0.05);
        up(a, {{1, p}});
    }

    std::shared_ptr<fnd::VirtualClock> clock_;
};

using S = GestureState;

} // namespace

TEST_F(GestureTest, SingleTapDoesNotWaitForDoubleUnlessTold) {
    std::vector<S> single, dbl;
    auto one = make<TapGestureRecognizer>(&single);
    auto two = make<TapGestureRecognizer>(&dbl);
    two->numberOfTapsRequired = 2;
    one->shouldRecognizeSimultaneously = [](auto&, auto&) { return true; };
    {
        GestureArena arena({one, two});
        tap(arena, {10, 10});
    }
    EXPECT_EQ(single, (std::vector<S>{S::Ended})); // at once, on the first tap
    // Soon enough for the next tap to count as the second one. The double tap remembers the first
    // although its arena is gone.
    wait(0.1);
    {
        GestureArena arena({one, two});
        tap(arena, {12, 11});
    }
    EXPECT_EQ(dbl, (std::vector<S>{S::Ended}));

    // Told to wait: a lone tap recognises only once the double tap timed out; a double tap never does.
    single.clear();
    dbl.clear();
    // From here on the single tap is held back until the double tap has failed.
    one->requireToFail(two);
    {
        GestureArena arena({one, two});
        tap(arena, {10, 10});
    }
    EXPECT_TRUE(single.empty());
    // Longer than a double tap may take. With no touch and no arena left, the timeout alone fails
    // the double tap, and that releases the waiting single tap.
    wait(0.5);
    EXPECT_EQ(dbl, (std::vector<S>{S::Failed}));
    EXPECT_EQ(single, (std::vector<S>{S::Ended}));
    single.clear();
    dbl.clear();
    for (int i = 0; i < 2; ++i) {
        GestureArena arena({one, two});
        tap(arena, {10, 10});
        wait(0.1);
    }
    EXPECT_EQ(dbl, (std::vector<S>{S::Ended}));
    EXPECT_EQ(single, (std::vector<S>{S::Failed}));
}

// Here no recogniser is given leave to run beside another, and still the single tap's success must
// not cancel the double tap.
TEST_F(GestureTest, ATapDoesNotEndADoubleTapUnderWay) {
    std::vector<S> single, dbl;
    auto one = make<TapGestureRecognizer>(&single);
    auto two = make<TapGestureRecognizer>(&dbl);
    two->numberOfTapsRequired = 2;
    for (int i = 0; i < 2; ++i) {
        GestureArena arena({one, two});
        tap(arena, {10, 10});
        wait(0.1);
    }
    EXPECT_EQ(std::count(single.begin(), single.end(), S::Ended), 2) << "each tap of the two";
    EXPECT_EQ(dbl, (std::vector<S>{S::Ended}));
}

TEST_F(GestureTest, TapFailsWhenTheFingerWandersOrTheSecondTapIsLate) {
    std::vector<S> log;
    auto t = make<TapGestureRecognizer>(&log);
    GestureArena arena({t});
    down(arena, {{1, {0, 0}}});
    // Thirty points is more than a tap may wander, so it has failed before the finger is lifted.
    move(arena, {{1, {30, 0}}});
    up(arena, {{1, {30, 0}}});
    EXPECT_EQ(log, (std::vector<S>{S::Failed}));
    EXPECT_EQ(t->state(), S::Possible); // reset for the next sequence

    log.clear();
    t->numberOfTapsRequired = 2;
    tap(arena, {0, 0});
    // The wait fails the first tap by timeout. The late tap then counts as the first of a new pair
    // and is still pending, so the log holds just one Failed.
    wait(1);
    tap(arena, {0, 0});
    EXPECT_EQ(log, (std::vector<S>{S::Failed}));
}

TEST_F(GestureTest, LongPressBeginsWhenTheTimeIsUp) {
    std::vector<S> log;
    auto press = make<LongPressGestureRecognizer>(&log);
    int actions = 0;
    press->addTarget(this, [&](GestureRecognizer&) { ++actions; });
    GestureArena arena({press});
    down(arena, {{1, {50, 50}}});
    // The two waits put the required time between 0.4 and 0.6 s; the press begins from a timer,
    // without any touch event.
    wait(0.4);
    EXPECT_TRUE(log.empty());
    wait(0.2);
    EXPECT_EQ(log, (std::vector<S>{S::Began}));
    move(arena, {{1, {80, 50}}}); // movement after recognition is reported, not fatal
    up(arena, {{1, {80, 50}}});
    EXPECT_EQ(log, (std::vector<S>{S::Began, S::Changed, S::Ended}));
    // The action runs for Began, Changed and Ended alike.
    EXPECT_EQ(actions, 3);

    log.clear();
    down(arena, {{1, {50, 50}}});
    wait(0.2);
    up(arena, {{1, {50, 50}}});
    // Goes well past the press time to show that the timer of a press lifted early reports nothing
    // more.
    wait(1);
    EXPECT_EQ(log, (std::vector<S>{S::Failed}));
}

TEST_F(GestureTest, PanReportsTranslationAndVelocityAndExcludesATap) {
    std::vector<S> panLog, tapLog;
    auto pan = make<PanGestureRecognizer>(&panLog);
    auto tapper = make<TapGestureRecognizer>(&tapLog);
    GestureArena arena({tapper, pan});
    down(arena, {{1, {100, 100}}});
    // Each step moves by (4, -2). The finger is about 4.5, 8.9 and 13.4 points from its start
    // after three moves, and the pan begins with the third; moves four and five give the two
    // Changed.
    for (int i = 1; i <= 5; ++i) {
        wait(0.01);
        move(arena, {{1, {100.0 + 4 * i, 100.0 - 2 * i}}});
    }
    EXPECT_EQ(pan->state(), S::Changed);
    // Measured from where the finger went down, not from where the pan began: (120, 90) less (100,
    // 100).
    EXPECT_EQ(pan->translation(), (gfx::Point{20, -10}));
    // Four points in 0.01 s make 400 points a second, and two upwards make -200.
    EXPECT_NEAR(pan->velocity().x, 400, 1);
    EXPECT_NEAR(pan->velocity().y, -200, 1);
    EXPECT_TRUE(arena.claimsTouches());
    up(arena, {{1, {120, 90}}});
    // Every move after the start is reported.
    EXPECT_EQ(panLog, (std::vector<S>{S::Began, S::Changed, S::Changed, S::Ended}));
    EXPECT_EQ(tapLog, (std::vector<S>{S::Failed}));
}

TEST_F(GestureTest, DelegateRefusesOrAllowsCompany) {
    std::vector<S> log;
    auto pan = make<PanGestureRecognizer>(&log);
    pan->shouldBegin = [](GestureRecognizer&) { return false; };
    {
        GestureArena arena({pan});
        down(arena, {{1, {0, 0}}});
        move(arena, {{1, {40, 0}}});
        up(arena, {{1, {40, 0}}});
    }
    EXPECT_EQ(log, (std::vector<S>{S::Failed}));

    // Pinch and rotation on the same two fingers run together only when allowed.
    auto pinch = make<PinchGestureRecognizer>();
    auto rotation = make<RotationGestureRecognizer>();
    // Sends only the finger that moved; the arena still counts finger 1 at the origin. The
    // distance goes from 100 to 200 and the line between the fingers from 0 to 90 degrees.
    auto twoFingers = [&](GestureArena& arena) {
        down(arena, {{1, {0, 0}}, {2, {100, 0}}});
        wait(0.01);
        move(arena, {{2, {0, 200}}}); // distance doubles, turns a quarter
    };
    {
        GestureArena arena({pinch, rotation});
        twoFingers(arena);
        EXPECT_EQ(pinch->state(), S::Began);
        EXPECT_DOUBLE_EQ(pinch->scale(), 2);
        // Both would qualify on the same move; the pinch begins and shuts the rotation out.
        EXPECT_EQ(rotation->state(), S::Failed);
        up(arena, {{1, {0, 0}}, {2, {0, 200}}});
    }
    // Consent from one of the two is enough: the pinch has no such callback.
    rotation->shouldRecognizeSimultaneously = [](auto&, auto&) { return true; };
    {
        GestureArena arena({pinch, rotation});
        twoFingers(arena);
        EXPECT_EQ(pinch->state(), S::Began);
        EXPECT_EQ(rotation->state(), S::Began);
        EXPECT_NEAR(rotation->rotation(), std::numbers::pi / 2, 1e-9);
        up(arena, {{1, {0, 0}}, {2, {0, 200}}});
    }
}

// Each case but the accepted ones breaks a single condition. "too slow" covers the same 80 points
// at 100 a second instead of 800, and "diagonal" is about 41 degrees off the axis.
TEST_F(GestureTest, SwipeNeedsDirectionDistanceAndSpeed) {
    struct Case {
        const char* name;
        unsigned direction;
        gfx::Point end;
        double duration;
        S expected;
    };
    std::vector<Case> cases = {
        {"right", SwipeDirectionRight, {80, 5}, 0.1, S::Ended},
        {"left refused", SwipeDirectionRight, {-80, 0}, 0.1, S::Failed},
        {"left or up", SwipeDirectionLeft | SwipeDirectionUp, {0, -80}, 0.1, S::Ended},
        {"too short", SwipeDirectionRight, {30, 0}, 0.1, S::Failed},
        {"too slow", SwipeDirectionRight, {80, 0}, 0.8, S::Failed},
        {"diagonal", SwipeDirectionRight, {80, 70}, 0.1, S::Failed},
    };
    for (const auto& c : cases) {
        std::vector<S> log;
        auto swipe = make<SwipeGestureRecognizer>(&log);
        swipe->direction = c.direction;
        GestureArena arena({swipe});
        down(arena, {{1, {0, 0}}});
        for (int i = 1; i <= 4; ++i) {
            wait(c.duration / 4);
            // The division must be in floating point: as integers the first three steps would all
            // be zero.
            move(arena, {{1, c.end * (i / 4.0)}});
        }
        up(arena, {{1, c.end}});
        // Must stop the test here, because front() on an empty log is undefined.
        ASSERT_FALSE(log.empty()) << c.name;
        EXPECT_EQ(log.front(), c.expected) << c.name;
    }
}
