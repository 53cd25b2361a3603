/*
 * Checks AffineTransform and Path through points whose images can be worked out by hand. The
 * transform test fixes which operation acts first, since translated, scaled and concat give other
 * results in another order. The path tests build shapes, then question them through contains,
 * bounds, currentPoint and flattened. Coordinates are y-down throughout, so "clockwise" and "top"
 * are meant as seen on screen.
 */
#include "Platform/Graphics/Affine.h"
#include "Platform/Graphics/Path.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace gfx;

static void expectNear(Point a, Point b) {
    EXPECT_NEAR(a.x, b.x, 1e-9);
    EXPECT_NEAR(a.y, b.y, 1e-9);
}

TEST(Affine, ComposesInThePlatformOrder) {
    // translate then scale: the scale acts first on the point.
    AffineTransform t = AffineTransform::identity().translated(10, 0).scaled(2, 2);
    // (1,1) is scaled to (2,2), then moved by 10 to (12,2); the other order would give (22,2).
    expectNear(t.apply(Point{1, 1}), {12, 2});
    AffineTransform r = AffineTransform::rotation(M_PI / 2);
    expectNear(r.apply(Point{1, 0}), {0, 1}); // y-down: a quarter turn clockwise on screen
    // With concat the receiver acts first: (1,1) becomes (2,3), then (7,10).
    AffineTransform both = AffineTransform::scaling(2, 3).concat(AffineTransform::translation(5, 7));
    expectNear(both.apply(Point{1, 1}), {7, 10});
    expectNear(both.inverted().apply(Point{7, 10}), {1, 1});
    // A scale of 0 in x loses that coordinate, so no inverse exists and the receiver comes back
    // unchanged instead of an error.
    EXPECT_EQ(AffineTransform::scaling(0, 1).inverted(), AffineTransform::scaling(0, 1)) << "singular stays";
    // The bounding box of the turned square: its corners land on (0,0), (√2,√2), (0,2√2) and
    // (-√2,√2).
    Rect bounds = AffineTransform::rotation(M_PI / 4).apply(Rect(0, 0, 2, 2));
    EXPECT_NEAR(bounds.width(), 2 * std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(bounds.minX(), -std::sqrt(2.0), 1e-9);
}

TEST(Path, RoundedRectCornersAreCutPerCorner) {
    // The first radius is the top-left one and the third the bottom-right. The point (1,1) lies
    // about 26.9 from the first arc's centre (20,20), beyond its radius of 20.
    Path p = Path::roundedRect({0, 0, 100, 50}, CornerRadii{20, 0, 10, 0});
    EXPECT_FALSE(p.contains({1, 1})) << "top-left corner is rounded";
    EXPECT_TRUE(p.contains({99, 1})) << "top-right corner is square";
    EXPECT_FALSE(p.contains({99, 49})) << "bottom-right corner is rounded";
    EXPECT_TRUE(p.contains({1, 49}));
    EXPECT_TRUE(p.contains({50, 25}));
    Rect b = p.bounds();
    EXPECT_NEAR(b.width(), 100, 1e-6);
    EXPECT_NEAR(b.height(), 50, 1e-6);
    // Radii larger than half the short side are limited, as the platform does.
    EXPECT_TRUE(Path::roundedRect({0, 0, 10, 10}, 50).contains({5, 5}));
}

TEST(Path, ArcsCurvesAndTangentArcs) {
    Path circle = Path::ellipse({0, 0, 20, 20});
    Rect b = circle.bounds();
    EXPECT_NEAR(b.minX(), 0, 0.01);
    EXPECT_NEAR(b.maxY(), 20, 0.01);
    EXPECT_TRUE(circle.contains({10, 10}));
    EXPECT_FALSE(circle.contains({1, 1}));

    // A half circle clockwise from angle 0 to pi passes through the bottom (y-down).
    Path half;
    half.arc({0, 0}, 10, 0, M_PI, true);
    EXPECT_NEAR(half.bounds().maxY(), 10, 0.01);
    EXPECT_NEAR(half.bounds().minY(), 0, 0.01);
    Path other;
    other.arc({0, 0}, 10, 0, M_PI, false);
    EXPECT_NEAR(other.bounds().minY(), -10, 0.01);

    // arcTo: the corner at (10, 0) between (0,0) and (10,10) is rounded with radius 5.
    Path corner;
    corner.moveTo({0, 0});
    corner.arcTo({10, 0}, {10, 10}, 5);
    // At a right angle the tangent points lie one radius from the corner, so the arc ends 5 below
    // (10,0).
    expectNear(corner.currentPoint(), {10, 5});
    EXPECT_NEAR(corner.bounds().maxX(), 10, 1e-6);

    Path quad;
    quad.moveTo({0, 0});
    quad.quadCurveTo({10, 20}, {20, 0});
    // At t = 0.5 the height is 2 · 0.5 · 0.5 · 20 = 10; bounds taken from the control points would
    // give 20.
    EXPECT_NEAR(quad.bounds().maxY(), 10, 0.01) << "a quadratic reaches half way to its control point";

    Path combined = Path::rect({0, 0, 10, 10});
    // The transform moves only the added rectangle, to x 20 to 30, which leaves a gap from 10 to
    // 20.
    combined.addPath(Path::rect({0, 0, 10, 10}), AffineTransform::translation(20, 0));
    EXPECT_TRUE(combined.contains({25, 5}));
    EXPECT_FALSE(combined.contains({15, 5}));
    Path ring = Path::ellipse({0, 0, 20, 20});
    ring.addEllipse({5, 5, 10, 10});
    EXPECT_FALSE(ring.contains({10, 10}, true)) << "even-odd leaves the hole";
    auto flat = Path::rect({0, 0, 4, 4}).flattened();
    // An assert, because the next line indexes flat[0]. The closed rectangle repeats its first
    // point at the end.
    ASSERT_EQ(flat.size(), 1u);
    EXPECT_EQ(flat[0].front(), flat[0].back());
}
