#include "Platform/UI/ScrollPhysics.h"

#include <gtest/gtest.h>

#include <cmath>

using ui::ScrollAxis;

namespace {

// Steps the motion at 60 frames a second; returns the seconds it took to rest.
double run(ScrollAxis& axis, double& now, double limit = 10) {
    double start = now;
    while (axis.step(now) && now - start < limit)
        now += 1.0 / 60;
    return now - start;
}

} // namespace

TEST(ScrollPhysicsTest, DragRubberBandsPastTheEdgeAndSpringsBack) {
    ScrollAxis axis;
    axis.setRange(0, 1000, 500);
    axis.beginDrag();
    axis.dragTo(-100);
    EXPECT_LT(axis.offset(), 0);
    EXPECT_GT(axis.offset(), -100); // resists
    axis.dragTo(-10000);
    EXPECT_GT(axis.offset(), -500); // never further than the viewport
    double now = 0;
    EXPECT_TRUE(axis.endDrag(0, now));
    double took = run(axis, now);
    EXPECT_DOUBLE_EQ(axis.offset(), 0);
    EXPECT_LT(took, 2);

    axis.setBounces(false);
    axis.beginDrag();
    axis.dragTo(1200);
    EXPECT_DOUBLE_EQ(axis.offset(), 1000);
}

TEST(ScrollPhysicsTest, FlickDeceleratesAndStopsAtTheEdge) {
    ScrollAxis axis;
    axis.setRange(0, 100000, 500);
    axis.beginDrag();
    axis.dragTo(100);
    double now = 0;
    ASSERT_TRUE(axis.endDrag(1000, now));
    run(axis, now);
    // The travel of an exponential decay: v / (1000 ln(1/rate)), about 500 points for the normal rate.
    EXPECT_NEAR(axis.offset(), 100 + 1000 / (1000 * -std::log(ScrollAxis::NormalDeceleration)), 5);
    EXPECT_FALSE(axis.isMoving());

    // A flick toward the end overshoots when bouncing and settles on the edge.
    axis.setRange(0, 300, 500);
    axis.setOffset(250);
    axis.beginDrag();
    axis.dragTo(250);
    axis.endDrag(2000, now);
    double furthest = 0;
    while (axis.step(now)) {
        furthest = std::max(furthest, axis.offset());
        now += 1.0 / 60;
    }
    EXPECT_GT(furthest, 300);
    EXPECT_DOUBLE_EQ(axis.offset(), 300);
}

TEST(ScrollPhysicsTest, PagingSettlesOnOnePageAtATime) {
    struct Case {
        double dragTo;
        double velocity;
        double page;
    };
    // Pages of 320 from page 1 (offset 320).
    std::vector<Case> cases = {
        {380, 0, 1},     // small drag falls back
        {500, 0, 2},     // past half turns
        {340, 600, 2},   // a flick turns
        {300, -600, 0},  // either way
        {1000, 5000, 2}, // one page at most
        {-50, -5000, 0}, // never before the first
    };
    for (const auto& c : cases) {
        ScrollAxis axis;
        axis.setRange(0, 320 * 4, 320);
        axis.setPaging(true);
        axis.setOffset(320);
        axis.beginDrag();
        axis.dragTo(c.dragTo);
        double now = 0;
        axis.endDrag(c.velocity, now);
        run(axis, now);
        EXPECT_DOUBLE_EQ(axis.offset(), c.page * 320) << c.dragTo << " " << c.velocity;
    }
}

TEST(ScrollPhysicsTest, AnimatedOffsetEasesToTheTargetOnTime) {
    ScrollAxis axis;
    axis.setRange(0, 1000, 100);
    double now = 5;
    axis.animateTo(600, 0.3, now);
    axis.step(5.15);
    EXPECT_NEAR(axis.offset(), 300, 1);
    EXPECT_FALSE(axis.step(5.3));
    EXPECT_DOUBLE_EQ(axis.offset(), 600);
}
