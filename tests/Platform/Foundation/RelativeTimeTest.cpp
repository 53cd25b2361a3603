/*
 * Checks the wording of time differences, in a long and a short form, against a fixed now. Under a
 * day apart, the calendar's zone decides whether two times fall on the same day, so "Yesterday"
 * can win over a count of hours. Larger units count whole elapsed steps.
 */
#include "Platform/Foundation/RelativeTime.h"

#include <gtest/gtest.h>

using fnd::Date;

namespace {

// Zone and locale are fixed so that results do not depend on the machine. The lookup is
// dereferenced unchecked, so the zone must exist.
fnd::Calendar paris() {
    return fnd::Calendar(*fnd::TimeZone::named("Europe/Paris"), fnd::Locale("en_US"));
}

} // namespace

TEST(RelativeTime, PastAndFutureTexts) {
    fnd::Calendar calendar = paris();
    // 2024-05-15 12:00 in Paris (10:00 UTC).
    Date now = *Date::fromISO8601("2024-05-15T10:00:00Z");
    struct Case {
        // Negative values therefore lie in the future.
        double offset; // seconds before now
        const char* text;
        // The short form does not tell past from future: 90 and -90 both give "1m".
        const char* shortText;
    } cases[] = {
        {0.5, "Just now", "now"},
        {-3, "Just now", "now"},
        {30, "30 seconds ago", "30s"},
        {90, "A minute ago", "1m"},
        {59 * 60 + 59, "59 minutes ago", "59m"},
        {3600, "An hour ago", "1h"},
        {5 * 3600 + 1800, "5 hours ago", "5h"},
        // Yesterday evening is "Yesterday" although less than a day has passed.
        {13 * 3600, "Yesterday", "1d"},
        {26 * 3600, "Yesterday", "1d"},
        {3 * 86400, "3 days ago", "3d"},
        {8 * 86400, "Last week", "1w"},
        {20 * 86400, "2 weeks ago", "2w"},
        {40 * 86400, "Last month", "1mo"},
        {200 * 86400, "6 months ago", "6mo"},
        {400 * 86400, "Last year", "1y"},
        {3 * 365 * 86400, "2 years ago", "2y"},
        {-90, "In a minute", "1m"},
        {-2 * 3600, "In 2 hours", "2h"},
        {-14 * 3600, "Tomorrow", "1d"},
        {-3 * 86400, "In 3 days", "3d"},
        {-15 * 86400, "In 2 weeks", "2w"},
    };
    // Some offsets sit just short of a step: 3 * 365 days reaches back to 16 May 2021, a day less
    // than three years because of the leap day in 2024, hence "2 years ago". Fourteen hours ahead
    // is 02:00 the next day, hence "Tomorrow".
    for (const Case& c : cases) {
        EXPECT_EQ(fnd::timeAgo(now - c.offset, now, calendar), c.text) << c.offset;
        EXPECT_EQ(fnd::shortTimeAgo(now - c.offset, now, calendar), c.shortText) << c.offset;
    }
}

TEST(RelativeTime, DaysFollowTheCalendarsZone) {
    // 00:30 in Paris; 23:00 the evening before is "Yesterday" there, but the same day in UTC.
    Date now = *Date::fromISO8601("2024-05-14T22:30:00Z");
    Date before = now - 5400;
    EXPECT_EQ(fnd::timeAgo(before, now, paris()), "Yesterday");
    fnd::Calendar utc(fnd::TimeZone::utc(), fnd::Locale("en_US"));
    // In UTC the times are 21:00 and 22:30 on one day, so the 90 minutes round down to an hour.
    EXPECT_EQ(fnd::timeAgo(before, now, utc), "An hour ago");
}
