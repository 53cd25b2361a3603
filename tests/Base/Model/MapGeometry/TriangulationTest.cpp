/*
 * Checks how a map outline is cut into triangles. Outlines are packed into bytes,
 * triangulateOutline may rewrite them in counter-clockwise order, and the resulting 16-bit indices
 * refer to the points as they are then stored; triangulatePolygon does the cutting on plain points
 * with 32-bit indices. Helpers compare the area of the triangles with that of the outline, for
 * squares, concave shapes and outlines that must be refused. The last test covers the bounding box
 * and the test for a point inside.
 */
#include "Base/Model/MapGeometry/Triangulation.h"

#include "Platform/Foundation/Log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Copied with memcpy rather than read through a cast pointer, which would break the aliasing
// rules. Each index takes two bytes.
std::vector<std::uint16_t> unpackIndices(const fnd::Bytes& data) {
    std::vector<std::uint16_t> out(data.size() / 2);
    std::memcpy(out.data(), data.data(), out.size() * 2);
    return out;
}

// Signed area: positive when a, b, c run counter-clockwise with y upwards. (0,0), (10,0), (10,10)
// gives 0.5 * (10 * 10 - 0 * 10) = 50.
double triangleArea(const std::vector<gfx::Point>& pts, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    return 0.5 *
           ((pts[b].x - pts[a].x) * (pts[c].y - pts[a].y) - (pts[b].y - pts[a].y) * (pts[c].x - pts[a].x));
}

// Checks the invariants of a stored triangulation and that the triangles cover the outline's area exactly.
void expectCovers(const std::vector<gfx::Point>& pts, const std::vector<std::uint32_t>& indices) {
    // Cutting n points gives n - 2 triangles, so 6 points give 12 indices. The subtraction is
    // unsigned, so at least two points are required.
    ASSERT_EQ(indices.size(), 3 * (pts.size() - 2));
    double sum = 0;
    for (std::size_t t = 0; t < indices.size(); t += 3) {
        // Checked before the area is computed, since triangleArea reads the points without a
        // bounds check.
        for (std::size_t k = 0; k < 3; ++k)
            ASSERT_LT(indices[t + k], pts.size());
        double area = triangleArea(pts, indices[t], indices[t + 1], indices[t + 2]);
        // Without this check a flipped triangle could cancel an overlap and the sum would still
        // look right.
        EXPECT_GT(area, 0) << "triangle " << t / 3;
        sum += area;
    }
    // outlineSignedArea returns twice the area, hence the half. The tolerance grows with the size
    // of the outline.
    EXPECT_NEAR(sum, std::fabs(outlineSignedArea(pts)) / 2, 1e-6 * std::fabs(outlineSignedArea(pts)));
}

} // namespace

TEST(Triangulation, ClockwiseSquareIsStoredReversedWithSixIndicesBelowFour) {
    // The cross products add up to -200, and the negative sign marks the order as clockwise.
    std::vector<gfx::Point> square = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};
    fnd::Bytes packed = packPoints(square);
    std::optional<fnd::Bytes> indices;
    EXPECT_EQ(triangulateOutline(packed, indices), OutlineTriangulation::Triangulated);

    std::vector<gfx::Point> stored = unpackPoints(packed);
    // The whole list is reversed, so the former last point becomes the first.
    EXPECT_EQ(stored, (std::vector<gfx::Point>{{10, 0}, {10, 10}, {0, 10}, {0, 0}}));
    ASSERT_TRUE(indices);
    auto idx = unpackIndices(*indices);
    ASSERT_EQ(idx.size(), 6u);
    for (auto i : idx)
        EXPECT_LT(i, 4);
}

TEST(Triangulation, CounterClockwiseSquareKeepsItsOrderAndClipsTheFirstEar) {
    std::vector<gfx::Point> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    fnd::Bytes packed = packPoints(square);
    // Kept for comparison, because the call may rewrite the packed points in place.
    const fnd::Bytes original = packed;
    std::optional<fnd::Bytes> indices;
    EXPECT_EQ(triangulateOutline(packed, indices), OutlineTriangulation::Triangulated);
    EXPECT_EQ(packed, original);
    ASSERT_TRUE(indices);
    // The first triangle is the corner at point 0 with its neighbours 3 and 1; the remaining
    // points 1, 2 and 3 form the second.
    EXPECT_EQ(unpackIndices(*indices), (std::vector<std::uint16_t>{3, 0, 1, 1, 2, 3}));
}

TEST(Triangulation, LShapeLeavesTheNotchUncovered) {
    // Counter-clockwise L: the notch is the square (5,5)-(10,10).
    std::vector<gfx::Point> l = {{0, 0}, {10, 0}, {10, 5}, {5, 5}, {5, 10}, {0, 10}};
    std::vector<std::uint32_t> indices;
    ASSERT_TRUE(triangulatePolygon(l, indices));
    expectCovers(l, indices);
    gfx::Point notch{7.5, 7.5};
    for (std::size_t t = 0; t < indices.size(); t += 3) {
        const gfx::Point &a = l[indices[t]], &b = l[indices[t + 1]], &c = l[indices[t + 2]];
        // Tells on which side of the line from p to q the notch lies. The triangles run
        // counter-clockwise, so a point strictly inside has a positive result for all three edges.
        auto side = [&](gfx::Point p, gfx::Point q) {
            return (q.x - p.x) * (notch.y - p.y) - (q.y - p.y) * (notch.x - p.x);
        };
        EXPECT_FALSE(side(a, b) > 0 && side(b, c) > 0 && side(c, a) > 0) << "triangle " << t / 3;
    }
    // The notch lies inside the bounding box but outside the outline, so the box alone cannot
    // decide. (2.5, 7.5) is in the upright arm of the L.
    EXPECT_FALSE(outlineContainsPoint(l, outlineBoundingBox(l), notch));
    EXPECT_TRUE(outlineContainsPoint(l, outlineBoundingBox(l), {2.5, 7.5}));
}

TEST(Triangulation, ConcaveOutlinesWithManyPointsPreserveTheirArea) {
    // Stars and combs: many reflex corners, both orientations.
    for (std::size_t spikes : {5u, 17u, 40u, 200u}) {
        std::vector<gfx::Point> star;
        for (std::size_t i = 0; i < 2 * spikes; ++i) {
            double angle = M_PI * static_cast<double>(i) / static_cast<double>(spikes);
            double radius = i % 2 ? 40 : 100;
            star.push_back({500 + radius * std::cos(angle), 500 + radius * std::sin(angle)});
        }
        fnd::Bytes packed = packPoints(star);
        std::optional<fnd::Bytes> indices;
        ASSERT_EQ(triangulateOutline(packed, indices), OutlineTriangulation::Triangulated) << spikes;
        auto idx = unpackIndices(*indices);
        // Unpacked again after the call, because the indices refer to the stored order, which may
        // differ from the one passed in.
        expectCovers(unpackPoints(packed), std::vector<std::uint32_t>(idx.begin(), idx.end()));
    }
    std::vector<gfx::Point> comb = {{0, 0}, {0, 30}};
    // Each step adds a gap 2 wide, cut from 30 down to 10. The points at x = 10, 20 and so on lie
    // in the middle of a straight top edge, which adds collinear points to the reflex corners.
    for (int tooth = 0; tooth < 10; ++tooth) {
        double x = tooth * 10;
        comb.insert(comb.end(), {{x + 4, 30}, {x + 4, 10}, {x + 6, 10}, {x + 6, 30}, {x + 10, 30}});
    }
    comb.push_back({100, 0});
    std::vector<std::uint32_t> indices;
    // Clockwise as written: triangulate the reversed outline the way the outline triangulation does.
    fnd::Bytes packed = packPoints(comb);
    std::optional<fnd::Bytes> stored;
    ASSERT_EQ(triangulateOutline(packed, stored), OutlineTriangulation::Triangulated);
    auto idx = unpackIndices(*stored);
    expectCovers(unpackPoints(packed), std::vector<std::uint32_t>(idx.begin(), idx.end()));
}

TEST(Triangulation, AMidEdgePointDoesNotPreventTriangulation) {
    std::vector<gfx::Point> pts = {{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}};
    std::vector<std::uint32_t> indices;
    EXPECT_TRUE(triangulatePolygon(pts, indices));
    // The point (5, 0) is kept as a corner: five points give three triangles and so nine indices.
    EXPECT_EQ(indices.size(), 9u);
}

TEST(Triangulation, DegenerateOutlinesFailAndClearOldIndices) {
    struct Case {
        const char* name;
        std::vector<gfx::Point> points;
        OutlineTriangulation result;
    };
    // Two outlines contain an edge of length zero. In the bow tie two edges cross and the halves
    // cancel, 100 - 100 = 0, so it has no orientation. The last two cannot form a triangle at all.
    const std::vector<Case> cases = {
        {"closing point repeated",
         {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}},
         OutlineTriangulation::Failed},
        {"consecutive duplicate",
         {{0, 0}, {10, 0}, {10, 0}, {10, 10}, {0, 10}},
         OutlineTriangulation::Failed},
        {"bow tie", {{0, 0}, {10, 10}, {10, 0}, {0, 10}}, OutlineTriangulation::Failed},
        {"two points", {{0, 0}, {10, 10}}, OutlineTriangulation::TooFewPoints},
        {"no points", {}, OutlineTriangulation::TooFewPoints},
    };
    for (const Case& c : cases) {
        // Start from the indices of a good outline: they must not survive a bad update.
        fnd::Bytes good = packPoints(std::vector<gfx::Point>{{0, 0}, {10, 0}, {10, 10}, {0, 10}});
        std::optional<fnd::Bytes> indices;
        ASSERT_EQ(triangulateOutline(good, indices), OutlineTriangulation::Triangulated);

        fnd::Bytes packed = packPoints(c.points);
        EXPECT_EQ(triangulateOutline(packed, indices), c.result) << c.name;
        // The optional itself must be reset; an empty list of indices would not do.
        EXPECT_FALSE(indices.has_value()) << c.name;
    }
}

TEST(Triangulation, MorePointsThanSixteenBitIndicesAddressAreRefused) {
    std::vector<gfx::Point> circle;
    // One point above the limit. The circle is otherwise a valid outline, so the number of points
    // is the only reason to refuse it.
    const std::size_t n = kMaxOutlinePoints + 1;
    for (std::size_t i = 0; i < n; ++i) {
        double angle = 2 * M_PI * static_cast<double>(i) / static_cast<double>(n);
        circle.push_back({std::cos(angle), std::sin(angle)});
    }
    fnd::Bytes packed = packPoints(circle);
    // Three indices as if left from an earlier outline; the refusal has to clear them too.
    std::optional<fnd::Bytes> indices = fnd::Bytes{0, 0, 1, 0, 2, 0};
    EXPECT_EQ(triangulateOutline(packed, indices), OutlineTriangulation::TooManyPoints);
    EXPECT_FALSE(indices.has_value());
}

TEST(Triangulation, BoundingBoxAndContainment) {
    std::vector<gfx::Point> two = {{2, 3}, {12, 8}};
    gfx::Rect box = outlineBoundingBox(two);
    // The last two numbers are width and height: 12 - 2 = 10 and 8 - 3 = 5.
    EXPECT_EQ(box, gfx::Rect(2, 3, 10, 5));

    // Without points the size is negative, which tells this box from that of a single point, whose
    // size would be zero.
    gfx::Rect empty = outlineBoundingBox({});
    EXPECT_LT(empty.width(), 0);
    EXPECT_LT(empty.height(), 0);

    std::vector<gfx::Point> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    gfx::Rect squareBox = outlineBoundingBox(square);
    // The left and top edges belong to the box, the right and bottom ones do not.
    EXPECT_TRUE(outlineContainsPoint(square, squareBox, {0, 0}));
    EXPECT_TRUE(outlineContainsPoint(square, squareBox, {5, 5}));
    EXPECT_FALSE(outlineContainsPoint(square, squareBox, {10, 5})) << "right edge of the box";
    EXPECT_FALSE(outlineContainsPoint(square, squareBox, {5, 10})) << "bottom edge of the box";
    // The box is tested as well as the outline: with the empty box even the centre of the square
    // is outside.
    EXPECT_FALSE(outlineContainsPoint(square, empty, {5, 5}));
}
