/*
 * Checks the conversion between instants and calendar fields in a zone, and the date arithmetic
 * built on it. The expected values are fixed Unix seconds, so the results do not depend on the
 * machine's zone or on the current time. Zones with clock changes are used on purpose, because
 * there a calendar day and 24 hours differ. The helpers build a calendar for a named zone and a
 * set of day and time fields to compare with.
 */
#include "Platform/Foundation/Calendar.h"

#include <gtest/gtest.h>

namespace {

// 2023-11-14 22:13:20 UTC: Tuesday 23:13:20 in Paris.
constexpr fnd::Date instant(1700000000);

// The zone is dereferenced unchecked, so the name must be in the time zone data. The locale
// decides the first day of the week.
fnd::Calendar calendarIn(const char* zone, const char* locale = "en_US") {
    return fnd::Calendar(*fnd::TimeZone::named(zone), fnd::Locale(locale));
}

constexpr unsigned all = fnd::UnitYear | fnd::UnitMonth | fnd::UnitDay | fnd::UnitHour | fnd::UnitMinute |
                         fnd::UnitSecond | fnd::UnitWeekday;
constexpr unsigned relative = fnd::UnitDay | fnd::UnitHour | fnd::UnitMinute | fnd::UnitSecond;

// Year, month and weekday stay unset, which matches what components returns for units that were
// not asked for.
fnd::DateComponents dhms(int d, int h, int m, int s) {
    fnd::DateComponents c;
    c.day = d;
    c.hour = h;
    c.minute = m;
    c.second = s;
    return c;
}

} // namespace

TEST(Calendar, ComponentsOfADateInTheZone) {
    const auto paris = calendarIn("Europe/Paris");
    // The fields run from year to second, then weekday, where Sunday is 1 and so Tuesday is 3.
    EXPECT_EQ(paris.components(all, instant), (fnd::DateComponents{2023, 11, 14, 23, 13, 20, 3}));
    const auto tokyo = calendarIn("Asia/Tokyo");
    // Tokyo is eight hours ahead of Paris here: 23:13 becomes 07:13 on the next day, a Wednesday.
    EXPECT_EQ(tokyo.components(all, instant), (fnd::DateComponents{2023, 11, 15, 7, 13, 20, 4}));
    fnd::DateComponents dayOnly;
    dayOnly.day = 14;
    EXPECT_EQ(paris.components(fnd::UnitDay, instant), dayOnly);
    // A fraction of a second before a whole second stays in the second before.
    EXPECT_EQ(paris.components(fnd::UnitSecond, fnd::Date(1700000000 - 0.25)).second, 19);
    EXPECT_EQ(calendarIn("UTC", "en_US").firstWeekday(), 1);
    // Weeks start on Sunday (1) in the United States and on Monday (2) in France.
    EXPECT_EQ(calendarIn("UTC", "fr_FR").firstWeekday(), 2);
}

TEST(Calendar, DateFromComponentsRollsOver) {
    const auto paris = calendarIn("Europe/Paris");
    EXPECT_EQ(paris.date(fnd::DateComponents{2023, 11, 14, 23, 13, 20, {}}), instant);
    // Unset time fields count as zero, giving midnight in Paris, 83600 seconds (23:13:20) before
    // the instant above.
    EXPECT_EQ(paris.date(fnd::DateComponents{2023, 11, 14, {}, {}, {}, {}}), fnd::Date(1699916400));
    const auto utc = calendarIn("UTC");
    EXPECT_EQ(utc.date(fnd::DateComponents{2023, 1, 32, 0, 0, 0, {}}), fnd::Date(1675209600)); // February 1
}

TEST(Calendar, AddingDaysKeepsTheClockAddingHoursDoesNot) {
    const auto paris = calendarIn("Europe/Paris");
    const fnd::Date saturdayNoon(1711796400); // 2024-03-30 12:00 in Paris; clocks go forward that night
    fnd::DateComponents oneDay;
    oneDay.day = 1;
    fnd::DateComponents oneHour;
    oneHour.hour = 1;
    fnd::DateComponents day24;
    day24.hour = 24;
    // A day moves the date and keeps the clock time, here 82800 seconds, while 24 hours are
    // elapsed time, 86400 seconds, and land an hour later on the clock.
    EXPECT_EQ(paris.dateByAdding(oneDay, saturdayNoon), fnd::Date(1711879200)); // Sunday 12:00, 23 h later
    EXPECT_EQ(paris.dateByAdding(day24, saturdayNoon), fnd::Date(1711882800));  // Sunday 13:00
    EXPECT_EQ(paris.dateByAdding(oneHour, saturdayNoon), saturdayNoon + 3600);
    fnd::DateComponents month;
    month.month = 1;
    const auto utc = calendarIn("UTC");
    // January 31 plus one month is the last day of February.
    EXPECT_EQ(
        utc.components(fnd::UnitMonth | fnd::UnitDay,
                       *utc.dateByAdding(month, *utc.date(fnd::DateComponents{2023, 1, 31, 0, 0, 0, {}}))),
        (fnd::DateComponents{{}, 2, 28, {}, {}, {}, {}}));
    fnd::DateComponents back = dhms(-1, 0, 0, 0);
    // Going back a day must keep the half second.
    EXPECT_EQ(utc.dateByAdding(back, fnd::Date(86400.5)), fnd::Date(0.5));
}

TEST(Calendar, StartOfDay) {
    EXPECT_EQ(calendarIn("Europe/Paris").startOfDay(instant), fnd::Date(1699916400));
    EXPECT_EQ(calendarIn("Asia/Tokyo").startOfDay(instant), fnd::Date(1699974000)); // Nov 15 00:00 +09
    // Santiago skipped midnight on 2023-09-03: the day began at 01:00, 04:00 UTC.
    EXPECT_EQ(calendarIn("America/Santiago").startOfDay(fnd::Date(1693753200)), fnd::Date(1693713600));
}

TEST(Calendar, DifferencesInDaysHoursMinutesSeconds) {
    const auto paris = calendarIn("Europe/Paris");
    const fnd::Date now = instant;
    struct Case {
        double secondsAgo;
        fnd::DateComponents expected;
    };
    // Differences are cut toward zero in both directions: 59.9 seconds give 59, and three days and
    // half a second ahead give -3 days with no seconds. A negative secondsAgo lies in the future.
    const Case cases[] = {
        {90, dhms(0, 0, 1, 30)},         {59, dhms(0, 0, 0, 59)},
        {59.9, dhms(0, 0, 0, 59)},       {0.5, dhms(0, 0, 0, 0)},
        {26 * 3600, dhms(1, 2, 0, 0)},   {2 * 3600 + 5 * 60, dhms(0, 2, 5, 0)},
        {-3 * 86400, dhms(-3, 0, 0, 0)}, {-(3 * 86400 + 0.5), dhms(-3, 0, 0, 0)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(paris.components(relative, now - c.secondsAgo, now), c.expected) << c.secondsAgo;

    // A calendar day across the change to summer time is 23 hours long.
    const fnd::Date saturdayNoon(1711796400);
    EXPECT_EQ(paris.components(relative, saturdayNoon, fnd::Date(1711879200)), dhms(1, 0, 0, 0));
    // With only hours asked for, the same span shows its real length.
    EXPECT_EQ(paris.components(fnd::UnitHour, saturdayNoon, fnd::Date(1711879200)).hour, 23);
    fnd::DateComponents yearsMonths;
    yearsMonths.year = 1;
    yearsMonths.month = 2;
    const auto utc = calendarIn("UTC");
    // From January 15, 2022 to March 20, 2023 is one year, two months and five days; the days are
    // dropped because that unit is not requested.
    EXPECT_EQ(utc.components(fnd::UnitYear | fnd::UnitMonth, *utc.date({2022, 1, 15, 0, 0, 0, {}}),
                             *utc.date({2023, 3, 20, 0, 0, 0, {}})),
              yearsMonths);
}

TEST(Calendar, CopiesAreIndependentAndZoneCanChange) {
    auto calendar = calendarIn("Europe/Paris");
    // The copy is taken before the zone changes and must stay on Paris time.
    const auto copy = calendar;
    calendar.setTimeZone(*fnd::TimeZone::named("Asia/Tokyo"));
    EXPECT_EQ(calendar.timeZone().name(), "Asia/Tokyo");
    EXPECT_EQ(calendar.components(fnd::UnitHour, instant).hour, 7);
    EXPECT_EQ(copy.components(fnd::UnitHour, instant).hour, 23);
    fnd::Calendar moved = std::move(calendar);
    calendar = copy; // a moved-from calendar can be assigned again
    EXPECT_EQ(calendar.components(fnd::UnitHour, instant).hour, 23);
    // The moved calendar keeps Tokyo, untouched by the new assignment to its source.
    EXPECT_EQ(moved.components(fnd::UnitHour, instant).hour, 7);
}
