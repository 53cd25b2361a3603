/*
 * Pins down the arithmetic of points, sizes and rectangles: edges, containment, overlap, unions,
 * and the growth of a rectangle to whole coordinates.
 */
#include "Platform/Graphics/Geometry.h"
#include "Platform/Graphics/Integral.h"

#include <gtest/gtest.h>

using gfx::Point;
using gfx::Rect;
using gfx::Size;

TEST(Geometry, RectEdgesAndContainment) {
    // The arguments are origin then size, so the x edges are 10 and 10 + 30 = 40, and midY is 20 +
    // 40 / 2 = 40.
    Rect r(10, 20, 30, 40);
    EXPECT_EQ(r.minX(), 10);
    EXPECT_EQ(r.maxX(), 40);
    EXPECT_EQ(r.midY(), 40);
    EXPECT_EQ(r.center(), Point(25, 40));
    EXPECT_TRUE(r.contains({10, 20}));
    EXPECT_FALSE(r.contains({40, 30})) << "the maximum edge is outside";
    EXPECT_FALSE(Rect(0, 0, 0, 10).contains({0, 0})) << "an empty rectangle contains nothing";
    // A negative size still spans its area.
    Rect flipped(40, 60, -30, -40);
    EXPECT_EQ(flipped.minX(), 10);
    EXPECT_EQ(flipped.maxY(), 60);
}

TEST(Geometry, IntersectionUnionAndInsets) {
    Rect a(0, 0, 10, 10), b(5, 5, 10, 10), far(20, 20, 1, 1);
    EXPECT_EQ(a.intersection(b), Rect(5, 5, 5, 5));
    EXPECT_TRUE(a.intersects(b));
    EXPECT_FALSE(a.intersects(far));
    EXPECT_TRUE(a.intersection(far).isEmpty());
    EXPECT_FALSE(a.intersects(Rect(10, 0, 5, 5))) << "touching edges do not overlap";
    EXPECT_EQ(a.unite(b), Rect(0, 0, 15, 15));
    // A default rectangle adds nothing to a union, not even its origin.
    EXPECT_EQ(Rect().unite(b), b);
    // The inset comes off both sides: 10 - 2 * 2 = 6 wide, 10 - 2 * 3 = 4 high.
    EXPECT_EQ(a.insetBy(2, 3), Rect(2, 3, 6, 4));
    EXPECT_EQ(a.offsetBy(1, -1), Rect(1, -1, 10, 10));
    EXPECT_EQ(Size(2, 3) * 2, Size(4, 6));
    EXPECT_EQ(Point(1, 2) + Point(3, 4) - Point(1, 1), Point(3, 5));
}

TEST(Geometry, IntegralRectsCoverTheirArea) {
    struct Case {
        Rect in, out;
    } cases[] = {
        {{0.5, 1.2, 10, 3.3}, {0, 1, 11, 4}},
        {{2, 3, 4, 5}, {2, 3, 4, 5}},
        {{-0.5, -1.5, 1, 1}, {-1, -2, 2, 2}},
        {{10.4, 20, -5, 2}, {5, 20, 6, 2}}, // a negative size is taken as its span
        {{3.7, 4.2, 0, 0}, {3, 4, 0, 0}},   // empty: only the origin moves
    };
    // Edges move outwards: the first case spans y from 1.2 to 4.5, which becomes 1 to 5, so the
    // height is 4.
    for (const Case& c : cases)
        EXPECT_EQ(gfx::integral(c.in), c.out) << c.in.x() << "," << c.in.y();
}
