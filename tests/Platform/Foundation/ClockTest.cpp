/*
 * Checks the virtual clock that is moved by hand, its observers, and the replaceable current
 * clock. Advancing moves monotonic and wall time together, while setting the wall time leaves
 * monotonic time alone.
 */
#include "Platform/Foundation/Clock.h"

#include <gtest/gtest.h>

TEST(Clock, VirtualClockMovesOnlyForwardAndCarriesWallTime) {
    fnd::VirtualClock clock(1000.0);
    EXPECT_EQ(clock.now(), 0.0);
    EXPECT_EQ(clock.wallTime(), 1000.0);
    clock.advance(2.5);
    clock.advance(-10);   // ignored
    clock.advanceTo(1.0); // in the past: ignored
    EXPECT_EQ(clock.now(), 2.5);
    EXPECT_EQ(clock.wallTime(), 1002.5);

    clock.setWallTime(5000.0); // the user changes the date; monotonic time stays
    EXPECT_EQ(clock.now(), 2.5);
    clock.advanceTo(4.0);
    EXPECT_EQ(clock.now(), 4.0);
    // The wall time goes on from its new value: 5000 plus the 1.5 seconds between 2.5 and 4.0.
    EXPECT_EQ(clock.wallTime(), 5001.5);
    EXPECT_EQ(clock.date(), fnd::Date(5001.5));
}

TEST(Clock, AdvanceObserversAreToldUntilRemoved) {
    fnd::VirtualClock clock;
    int told = 0;
    auto id = clock.addAdvanceObserver([&] { ++told; });
    clock.advance(1);
    clock.advance(0); // no movement, no news
    clock.removeAdvanceObserver(id);
    clock.advance(1);
    EXPECT_EQ(told, 1);
}

TEST(Clock, CurrentIsRealUntilReplacedAndRestored) {
    EXPECT_EQ(fnd::Clock::current(), fnd::Clock::real());
    auto virtualClock = std::make_shared<fnd::VirtualClock>();
    fnd::Clock::setCurrent(virtualClock);
    EXPECT_EQ(fnd::Clock::current(), virtualClock);
    // Null brings back the real clock; without this, later tests in the process would run on the
    // virtual one.
    fnd::Clock::setCurrent(nullptr);
    EXPECT_EQ(fnd::Clock::current(), fnd::Clock::real());

    auto real = fnd::Clock::real();
    double before = real->now();
    EXPECT_GE(real->now(), before);
    EXPECT_GT(real->wallTime(), 1'600'000'000.0);
}
