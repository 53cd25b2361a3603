#include "Base/Core/PolygonHelpers.h"

#include <gtest/gtest.h>

#include <vector>

TEST(PolygonHelpers, PolygonContainsPointByCrossings) {
    // A square from (0,0) to (10,10).
    std::vector<double> square{0, 0, 10, 0, 10, 10, 0, 10};
    struct Case {
        double x, y;
        bool inside;
    } cases[] = {
        {5, 5, true},   {-1, 5, false},  {11, 5, false},
        {5, -1, false}, {5, 11, false},  {0, 5, true}, // the left edge counts: x < the crossing's x
        {10, 5, false},                                // the right edge does not
        {5, 0, true},                                  // the bottom edge counts: yi > y differs
        {5, 10, false},                                // the top edge does not
        {0, 0, true},   {10, 10, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(polygonContainsPoint(square.data(), 4, c.x, c.y), c.inside) << c.x << "," << c.y;
        std::vector<gfx::Point> points{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
        EXPECT_EQ(polygonContainsPoint(points, {c.x, c.y}), c.inside);
    }
    EXPECT_FALSE(polygonContainsPoint(nullptr, 0, 0, 0)) << "an empty polygon holds nothing";
    EXPECT_FALSE(polygonContainsPoint(std::vector<gfx::Point>{}, {0, 0}));

    // A concave U: the notch is outside.
    std::vector<double> u{0, 0, 30, 0, 30, 30, 20, 30, 20, 10, 10, 10, 10, 30, 0, 30};
    EXPECT_FALSE(polygonContainsPoint(u.data(), 8, 15, 20));
    EXPECT_TRUE(polygonContainsPoint(u.data(), 8, 5, 20));
    EXPECT_TRUE(polygonContainsPoint(u.data(), 8, 25, 20));
}
