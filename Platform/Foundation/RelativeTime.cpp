/*
 * Turns the distance between two dates into words or a compact label. measure() reduces the
 * distance to a Span, meaning one unit, a count and a direction, and both timeAgo() and
 * shortTimeAgo() only choose the wording for it, so the two forms agree on the unit. Words are
 * looked up in the localized table with English as the fallback.
 */
#include "Platform/Foundation/RelativeTime.h"
#include "Platform/Foundation/Bundle.h"

#include <cmath>
#include <cstdint>
#include <fmt/format.h>

namespace fnd {

namespace {

// shortTimeAgo() uses these values as indexes into its suffix table, so the order here and there
// must match.
enum class Unit { Now, Second, Minute, Hour, Day, Week, Month, Year };

struct Span {
    Unit unit = Unit::Now;
    std::int64_t count = 0;
    bool future = false;
};

// The largest unit that is at least one, elapsed time below a day, calendar units above.
Span measure(Date date, Date now, const Calendar& calendar) {
    Span span;
    // Positive for a date in the past. The sign is kept in `future`, and the rest works with the
    // absolute distance.
    double delta = now - date;
    span.future = delta < 0;
    double seconds = std::abs(delta);
    if (seconds < 5)
        return span;
    if (seconds < 60)
        return {Unit::Second, std::int64_t(seconds), span.future};
    // Counts are cut off, not rounded: 90 seconds give 1 minute and 3599 seconds give 59.
    if (seconds < 3600)
        return {Unit::Minute, std::int64_t(seconds / 60), span.future};
    // Put in time order, so that the calendar differences below come out non-negative in both
    // directions.
    Date from = span.future ? now : date, to = span.future ? date : now;
    // Whole days between the two calendar days, so that last evening is "Yesterday" even 10 hours on.
    auto dayComponents = calendar.components(UnitDay, calendar.startOfDay(from), calendar.startOfDay(to));
    std::int64_t days = dayComponents.day.value_or(0);
    // Hours need both conditions: 10 hours within one day read as hours, while 10 hours across
    // midnight have days == 1 and read as a day.
    if (seconds < 86400 && days == 0)
        return {Unit::Hour, std::int64_t(seconds / 3600), span.future};
    // On a 25-hour day, when clocks go back, 24 hours can pass with days still 0; the lower bound
    // of 1 then avoids "0 days".
    if (days < 7)
        return {Unit::Day, std::max<std::int64_t>(days, 1), span.future};
    // Only completed months and years count. From 1 January to 31 January is 30 days without a
    // full month, so it falls through to 30 / 7 = 4 weeks.
    auto c = calendar.components(UnitYear | UnitMonth, calendar.startOfDay(from), calendar.startOfDay(to));
    if (c.year.value_or(0) > 0)
        return {Unit::Year, *c.year, span.future};
    if (c.month.value_or(0) > 0)
        return {Unit::Month, *c.month, span.future};
    return {Unit::Week, days / 7, span.future};
}

// A lookup that returns the key itself is taken as a missing entry.
std::string text(const char* key, const char* english) {
    std::string found = localizedString(key);
    return found == key ? english : found;
}

// One has a text of its own without a number, which is how a single day becomes "Yesterday"; other
// counts fill the %d of the plural format.
std::string counted(const Span& span, const char* oneKey, const char* one, const char* manyKey,
                    const char* many) {
    if (span.count == 1)
        return text(oneKey, one);
    return formatLocalized(text(manyKey, many), span.count);
}

} // namespace

std::string timeAgo(Date date, Date now, const Calendar& calendar) {
    Span s = measure(date, now, calendar);
    if (!s.future) {
        switch (s.unit) {
        case Unit::Now:
            return text("RelativeTime.JustNow", "Just now");
        case Unit::Second:
            return counted(s, "RelativeTime.SecondAgo", "A second ago", "RelativeTime.SecondsAgo",
                           "%d seconds ago");
        case Unit::Minute:
            return counted(s, "RelativeTime.MinuteAgo", "A minute ago", "RelativeTime.MinutesAgo",
                           "%d minutes ago");
        case Unit::Hour:
            return counted(s, "RelativeTime.HourAgo", "An hour ago", "RelativeTime.HoursAgo", "%d hours ago");
        case Unit::Day:
            return counted(s, "RelativeTime.Yesterday", "Yesterday", "RelativeTime.DaysAgo", "%d days ago");
        case Unit::Week:
            return counted(s, "RelativeTime.LastWeek", "Last week", "RelativeTime.WeeksAgo", "%d weeks ago");
        case Unit::Month:
            return counted(s, "RelativeTime.LastMonth", "Last month", "RelativeTime.MonthsAgo",
                           "%d months ago");
        case Unit::Year:
            return counted(s, "RelativeTime.LastYear", "Last year", "RelativeTime.YearsAgo", "%d years ago");
        }
    }
    // Only dates ahead get here, since the switch above returns for every unit.
    switch (s.unit) {
    case Unit::Now:
        return text("RelativeTime.JustNow", "Just now");
    case Unit::Second:
        return counted(s, "RelativeTime.InSecond", "In a second", "RelativeTime.InSeconds", "In %d seconds");
    case Unit::Minute:
        return counted(s, "RelativeTime.InMinute", "In a minute", "RelativeTime.InMinutes", "In %d minutes");
    case Unit::Hour:
        return counted(s, "RelativeTime.InHour", "In an hour", "RelativeTime.InHours", "In %d hours");
    case Unit::Day:
        return counted(s, "RelativeTime.Tomorrow", "Tomorrow", "RelativeTime.InDays", "In %d days");
    case Unit::Week:
        return counted(s, "RelativeTime.NextWeek", "Next week", "RelativeTime.InWeeks", "In %d weeks");
    case Unit::Month:
        return counted(s, "RelativeTime.NextMonth", "Next month", "RelativeTime.InMonths", "In %d months");
    case Unit::Year:
        return counted(s, "RelativeTime.NextYear", "Next year", "RelativeTime.InYears", "In %d years");
    }
    return {};
}

std::string timeAgo(Date date) {
    return timeAgo(date, Date::now(), Calendar::current());
}

std::string shortTimeAgo(Date date, Date now, const Calendar& calendar) {
    Span s = measure(date, now, calendar);
    // Indexed by Unit. The first entry only holds the place of Now, which returns before the
    // lookup. The suffixes are fixed and not localized: 90 seconds give "1m" in any language.
    static const char* const suffix[] = {"", "s", "m", "h", "d", "w", "mo", "y"};
    if (s.unit == Unit::Now)
        return text("RelativeTime.Now", "now");
    return fmt::format("{}{}", s.count, suffix[int(s.unit)]);
}

} // namespace fnd
