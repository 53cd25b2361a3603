/*
 * Checks the two pieces behind a control's events without any view or window. The tracker turns a
 * touch's points into event flags, remembering between calls whether the touch is down and inside;
 * the target list then passes such flags to the registered actions.
 */
#include "Platform/UI/ControlEvents.h"

#include <gtest/gtest.h>

using namespace ui;

TEST(ControlTrackerTest, FollowsAFingerInAndOutOfTheControl) {
    ControlTracker tracker(10);
    gfx::Rect bounds(0, 0, 100, 40);
    EXPECT_EQ(tracker.began({5, 5}, bounds), ControlEventTouchDown);
    EXPECT_EQ(tracker.moved({105, 5}, bounds), ControlEventTouchDragInside); // within the margin
    // The margin of 10 stretches the right edge from 100 to 110, so 105 still counted as inside.
    // Crossing it adds Exit to this one move; the next move outside reports the drag alone.
    EXPECT_EQ(tracker.moved({200, 5}, bounds), ControlEventTouchDragOutside | ControlEventTouchDragExit);
    EXPECT_FALSE(tracker.isTouchInside());
    EXPECT_EQ(tracker.moved({300, 5}, bounds), ControlEventTouchDragOutside);
    EXPECT_EQ(tracker.moved({50, 5}, bounds), ControlEventTouchDragInside | ControlEventTouchDragEnter);
    EXPECT_EQ(tracker.ended({50, 5}, bounds), ControlEventTouchUpInside);
    EXPECT_EQ(tracker.moved({50, 5}, bounds), 0u);

    tracker.began({5, 5}, bounds, 2);
    EXPECT_EQ(tracker.ended({500, 5}, bounds), ControlEventTouchUpOutside);
    EXPECT_EQ(tracker.began({5, 5}, bounds, 2), ControlEventTouchDown | ControlEventTouchDownRepeat);
    EXPECT_EQ(tracker.cancelled(), ControlEventTouchCancel);
    EXPECT_EQ(tracker.cancelled(), 0u);
}

TEST(ControlTargetsTest, SendsToTheTargetsOfAnEventInOrderAndRemoves) {
    struct Sender {};
    ControlTargets<Sender> targets;
    std::vector<std::string> calls;
    int a = 0, b = 0;
    targets.add(&a, ControlEventTouchUpInside, [&](Sender&) { calls.push_back("a-up"); });
    targets.add(&b, ControlEventTouchUpInside | ControlEventValueChanged,
                [&](Sender&) { calls.push_back("b"); });
    // An action that removes a target mid-send does not disturb the pass.
    targets.add(&a, ControlEventValueChanged, [&](Sender&) {
        calls.push_back("a-value");
        targets.remove(&b, ControlEventAllEvents);
    });
    Sender sender;
    // Here b runs first and a's action then removes it. In the second send a-up precedes a-value:
    // registration order decides, not the order of the flags.
    targets.send(ControlEventValueChanged, sender);
    targets.send(ControlEventValueChanged | ControlEventTouchUpInside, sender);
    EXPECT_EQ(calls, (std::vector<std::string>{"b", "a-value", "a-up", "a-value"}));
    EXPECT_EQ(targets.eventsFor(&b), 0u);
    targets.remove(&a, ControlEventTouchUpInside);
    EXPECT_EQ(targets.eventsFor(&a), ControlEventValueChanged);
}
