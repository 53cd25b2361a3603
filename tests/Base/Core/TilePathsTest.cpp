/*
 * Checks tile names, which hold the scale in thousandths and then the two indexes: 0.5, 1 and 2
 * give "_500_1_2".
 */
#include "Base/Core/TilePaths.h"

#include <gtest/gtest.h>

TEST(TilePaths, TilePath) {
    EXPECT_EQ(tilePathForfilePath("base", "png", 0.5, 1, 2), "base_500_1_2.png");
    EXPECT_EQ(tilePathForfilePath("http://h/maps/hall", "jpg", 1, 0, 0), "http://h/maps/hall_1000_0_0.jpg");
    EXPECT_EQ(tilePathForfilePath("m", "png", 0.125, 3, 4), "m_125_3_4.png");
    EXPECT_EQ(tilePathForfilePath("m", "png", 1.0 / 3, 0, 0), "m_333_0_0.png") << "truncated";
    // A negative scale is written as 0.
    EXPECT_EQ(tilePathForfilePath("m", "png", -1, 0, 0), "m_0_0_0.png");
}
