/*
 * Checks dates held as seconds since 1970: their arithmetic and order, the current time, and ISO
 * 8601 text in both directions.
 */
#include "Platform/Foundation/Date.h"

#include <gtest/gtest.h>

using fnd::Date;

TEST(Date, ArithmeticAndOrdering) {
    const Date a(1000);
    const Date b = a + 60.5;
    EXPECT_DOUBLE_EQ(b.seconds, 1060.5);
    EXPECT_DOUBLE_EQ(b - a, 60.5);
    EXPECT_DOUBLE_EQ(b.timeIntervalSince(a), 60.5);
    EXPECT_EQ(b - 60.5, a);
    EXPECT_LT(a, b);
    EXPECT_GT(Date::distantFuture(), Date::now());
    EXPECT_LT(Date::distantPast(), Date(0));
    Date c = a;
    c += 10;
    c -= 4;
    EXPECT_EQ(c, Date(1006));
}

TEST(Date, NowIsTheWallClock) {
    // 2020-01-01 .. 2200-01-01: catches a wrong epoch or unit, not timing.
    EXPECT_GT(Date::now().seconds, 1577836800.0);
    EXPECT_LT(Date::now().seconds, 7258118400.0);
}

TEST(Date, WritesISO8601InUTC) {
    // Text is rounded to milliseconds: 1714555799.9996 carries into the next whole second and
    // shows no fraction. Before 1970 the fraction still counts forward, so -86400.5 ends in
    // 59.500.
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "1970-01-01T00:00:00Z"},
        {951782400, "2000-02-29T00:00:00Z"},
        {1714555800, "2024-05-01T09:30:00Z"},
        {1714555800.25, "2024-05-01T09:30:00.250Z"},
        {1714555799.9996, "2024-05-01T09:30:00Z"},
        {-1, "1969-12-31T23:59:59Z"},
        {-86400.5, "1969-12-30T23:59:59.500Z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Date(c.seconds).iso8601(), c.text) << c.seconds;
        const auto back = Date::fromISO8601(c.text);
        ASSERT_TRUE(back) << c.text;
        // Rounding can shift a value by up to half a millisecond, hence the tolerance.
        EXPECT_NEAR(back->seconds, c.seconds, 0.001) << c.text;
    }
}

TEST(Date, ReadsOffsetsAndRejectsNonsense) {
    EXPECT_EQ(Date::fromISO8601("2024-05-01T11:30:00+02:00"), Date(1714555800));
    EXPECT_EQ(Date::fromISO8601("2024-05-01T04:30:00-0500"), Date(1714555800));
    // A space may stand for the T, and a text without a zone is read as UTC.
    EXPECT_EQ(Date::fromISO8601("2024-05-01 09:30:00"), Date(1714555800));
    // 2023 is no leap year, hour 24 is refused, and an offset needs more than one digit.
    for (const char* bad :
         {"", "2024", "2024-13-01T00:00:00Z", "2023-02-29T00:00:00Z", "2024-05-01T24:00:00Z",
          "2024-05-01T09:30:00Zjunk", "2024-05-01T09:30:00.Z", "not a date", "2024-05-01T09:30:00+2"}) {
        EXPECT_FALSE(Date::fromISO8601(bad)) << bad;
    }
}
