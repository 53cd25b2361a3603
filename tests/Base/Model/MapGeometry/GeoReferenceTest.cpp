/*
 * Checks the conversion between coordinates and relative positions inside a latitude/longitude
 * box, with and without rotation, and the parsing of the comma-separated texts that describe boxes
 * and map locations. A parsed box supplies the edges for the transform, which runs in both
 * directions and gives nothing for a box without area.
 */
#include "Base/Model/MapGeometry/GeoReference.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(GeoReference, BoxWithoutRotationMapsCornersAndCentre) {
    // The order of the text is north, south, east, west.
    auto box = parseLatLonBoxText("48.9,48.8,2.4,2.3");
    ASSERT_TRUE(box);
    EXPECT_FALSE(box->rotation);
    LatLonTransform t(box->north, box->south, box->east, box->west, box->rotation.value_or(0));

    auto centre = t.coordFromPoint({0.5, 0.5});
    ASSERT_TRUE(centre);
    EXPECT_NEAR(centre->latitude, 48.85, 1e-12);
    EXPECT_NEAR(centre->longitude, 2.35, 1e-12);

    struct Case {
        GeoCoordinate coordinate;
        gfx::Point point;
    };
    // y grows southwards: the north-west corner is (0, 0) and the south-east corner (1, 1).
    for (const Case& c :
         {Case{{48.85, 2.35}, {0.5, 0.5}}, Case{{48.9, 2.3}, {0, 0}}, Case{{48.8, 2.4}, {1, 1}}}) {
        auto p = t.pointFromCoord(c.coordinate);
        ASSERT_TRUE(p);
        EXPECT_NEAR(p->x, c.point.x, 1e-9);
        EXPECT_NEAR(p->y, c.point.y, 1e-9);
    }
    // Positions outside the box are not clamped: x = (2.5 - 2.3) / 0.1 = 2 and y = (48.9 - 49.0) /
    // 0.1 = -1.
    auto outside = t.pointFromCoord({49.0, 2.5});
    ASSERT_TRUE(outside);
    EXPECT_TRUE(outside->x > 1 && outside->y < 0);
}

TEST(GeoReference, RotationKeepsTheCentreAndTurnsAlongTheMeridian) {
    LatLonTransform t(48.9, 48.8, 2.4, 2.3, 90);
    auto centre = t.coordFromPoint({0.5, 0.5});
    ASSERT_TRUE(centre);
    EXPECT_NEAR(centre->latitude, 48.85, 1e-12);
    EXPECT_NEAR(centre->longitude, 2.35, 1e-12);

    // A degree of longitude is shorter than one of latitude by the cosine of the latitude, here
    // about 0.658.
    const double g = std::fabs(std::cos(48.85 * M_PI / 180));
    auto east = t.coordFromPoint({1, 0.5});
    ASSERT_TRUE(east);
    EXPECT_NEAR(east->longitude, 2.35, 1e-12);
    // Turned by 90 degrees, the half box east of the centre points north: 0.05 degrees of
    // longitude become about 0.033 of latitude.
    EXPECT_NEAR(east->latitude, 48.85 + 0.5 * 0.1 * g, 1e-12);

    auto back = t.pointFromCoord(*east);
    ASSERT_TRUE(back);
    EXPECT_NEAR(back->x, 1, 1e-9);
    EXPECT_NEAR(back->y, 0.5, 1e-9);
}

TEST(GeoReference, SingularBoxesPlaceNothing) {
    // No height, no width, and neither.
    for (auto [n, s, e, w] : {std::array{48.9, 48.9, 2.4, 2.3}, std::array{48.9, 48.8, 2.3, 2.3},
                              std::array{0.0, 0.0, 0.0, 0.0}}) {
        LatLonTransform t(n, s, e, w, 0);
        EXPECT_FALSE(t.isInvertible()) << n << "," << s << "," << e << "," << w;
        EXPECT_FALSE(t.pointFromCoord({48.85, 2.35}));
        EXPECT_FALSE(t.coordFromPoint({0.5, 0.5}));
    }
}

TEST(GeoReference, LatLonBoxTexts) {
    EXPECT_FALSE(parseLatLonBoxText("48.9,48.8,2.4"));
    EXPECT_FALSE(parseLatLonBoxText(""));

    // The fifth and sixth values are rotation and altitude; a seventh does not make the text
    // invalid.
    auto full = parseLatLonBoxText("48.9,48.8,2.4,2.3,15,120,7");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->rotation, 15);
    EXPECT_EQ(full->altitude, 120);

    // Unreadable or empty fields count as 0 but keep their place, and "1e1" is read as 10. Without
    // a sixth field the altitude stays unset.
    auto odd = parseLatLonBoxText(" 48.9,abc,+2.4,,1e1");
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->north, 48.9);
    EXPECT_EQ(odd->south, 0);
    EXPECT_EQ(odd->east, 2.4);
    EXPECT_EQ(odd->west, 0);
    EXPECT_EQ(odd->rotation, 10);
    EXPECT_FALSE(odd->altitude);
}

TEST(GeoReference, LocationTexts) {
    auto location = parseMapLocationText("3,120.5,88");
    ASSERT_TRUE(location);
    EXPECT_EQ(location->mapId, 3);
    EXPECT_EQ(location->x, 120.5f);
    EXPECT_EQ(location->y, 88.0f);

    // Unlike a box, a location needs exactly three fields.
    EXPECT_FALSE(parseMapLocationText("3,120.5"));
    EXPECT_FALSE(parseMapLocationText("3,120.5,88,1"));
    // Trailing letters are cut off, so "7x" gives 7, and the empty third field still counts as
    // one.
    auto partial = parseMapLocationText("7x,1.5y,");
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->mapId, 7);
    EXPECT_EQ(partial->x, 1.5f);
    EXPECT_EQ(partial->y, 0.0f);
}
