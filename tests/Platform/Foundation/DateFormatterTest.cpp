/*
 * Checks formatting and parsing of dates by pattern and by style, and the weekday and month names
 * of a locale. One fixed instant is used throughout, chosen so that Paris and Tokyo show different
 * days. A formatter keeps state, so several checks format once before a change, copy or move and
 * again after it, to catch a stale text. The last test changes the process-wide locale and zone
 * and must clear them again.
 */
#include "Platform/Foundation/DateFormatter.h"

#include <gtest/gtest.h>

namespace {

// 2023-11-14 22:13:20 UTC: Tuesday 23:13:20 in Paris, Wednesday 07:13:20 in Tokyo.
constexpr fnd::Date formattedInstant(1700000000);

const fnd::Locale enUS("en_US");
const fnd::Locale frFR("fr_FR");
const fnd::Locale posix("en_US_POSIX");

// The name must be known to the time zone data, since the result is dereferenced unchecked.
fnd::TimeZone zone(const char* name) {
    return *fnd::TimeZone::named(name);
}

} // namespace

TEST(DateFormatter, PatternsInLocaleAndZone) {
    struct Case {
        const char* pattern;
        // A reference is enough because the locales above live as long as the program.
        const fnd::Locale& locale;
        const char* zone;
        const char* expected;
    };
    const Case cases[] = {
        {"yyyy-MM-dd", posix, "Europe/Paris", "2023-11-14"},
        {"yyyy-MM-dd", posix, "Asia/Tokyo", "2023-11-15"},
        {"HH:mm", posix, "Europe/Paris", "23:13"},
        {"HH", posix, "Asia/Tokyo", "07"},
        {"h:mm a", enUS, "Europe/Paris", "11:13 PM"},
        {"EEEE d MMMM", enUS, "Europe/Paris", "Tuesday 14 November"},
        {"EEEE d MMMM", frFR, "Europe/Paris", "mardi 14 novembre"},
        {"yyyy-MM-dd'T'HH:mm:ssZ", posix, "Europe/Paris", "2023-11-14T23:13:20+0100"},
        {"yyyy-MM-dd'T'HH:mm:ssZ", posix, "UTC", "2023-11-14T22:13:20+0000"},
    };
    for (const auto& c : cases) {
        const fnd::DateFormatter formatter(c.pattern, c.locale, zone(c.zone));
        EXPECT_EQ(formatter.string(formattedInstant), c.expected) << c.pattern << " " << c.locale.identifier();
        EXPECT_EQ(formatter.dateFormat(), c.pattern);
    }
    // The offset is -12600 seconds, or -03:30, so 22:13 UTC becomes 18:43.
    const fnd::DateFormatter fixed("HH:mm", posix, fnd::TimeZone::withSecondsFromGMT(-3 * 3600 - 1800));
    EXPECT_EQ(fixed.string(formattedInstant), "18:43");
}

TEST(DateFormatter, StylesFollowTheLocaleWithPlainSpaces) {
    struct Case {
        fnd::DateStyle date, time;
        const fnd::Locale& locale;
        const char* expected;
    };
    using S = fnd::DateStyle;
    // The expected texts hold ordinary spaces, although some locale data puts a narrow no-break
    // space before PM. With both styles None the text is empty.
    const Case cases[] = {
        {S::None, S::Short, enUS, "11:13 PM"},
        {S::None, S::Medium, enUS, "11:13:20 PM"},
        {S::Long, S::None, enUS, "November 14, 2023"},
        {S::Medium, S::None, enUS, "Nov 14, 2023"},
        {S::None, S::Short, frFR, "23:13"},
        {S::Long, S::None, frFR, "14 novembre 2023"},
        {S::None, S::None, enUS, ""},
    };
    for (const auto& c : cases) {
        const auto formatter = fnd::DateFormatter::withStyles(c.date, c.time, c.locale, zone("Europe/Paris"));
        EXPECT_EQ(formatter.string(formattedInstant), c.expected) << c.locale.identifier();
    }
    const auto time = fnd::DateFormatter::withStyles(S::None, S::Short, enUS, zone("Europe/Paris"));
    // A formatter made from styles still reports a pattern, the one the locale gives for that
    // style.
    EXPECT_EQ(time.dateFormat(), "h:mm a");
    const auto both = fnd::DateFormatter::withStyles(S::Long, S::Medium, enUS, zone("Europe/Paris"));
    const std::string text = both.string(formattedInstant);
    // Only the two parts are checked, since the words or marks joining date and time differ
    // between releases of the locale data.
    EXPECT_NE(text.find("November 14, 2023"), std::string::npos) << text;
    EXPECT_NE(text.find("11:13:20 PM"), std::string::npos) << text;
}

TEST(DateFormatter, ParsesWholeTextsOnly) {
    const fnd::DateFormatter day("yyyy-MM-dd", posix, zone("Europe/Paris"));
    EXPECT_EQ(day.date("2023-11-14"), fnd::Date(1699916400)); // midnight in Paris
    // Parsing is strict: month 13 and February 30 are refused rather than rolled over, and neither
    // leftover text nor a missing day is accepted.
    for (const char* bad : {"", "2023-11-14x", "2023-13-01", "2023-02-30", "14/11/2023", "2023-11"})
        EXPECT_EQ(day.date(bad), std::nullopt) << bad;

    // The server's dates: the zone in the text decides the formattedInstant.
    const fnd::DateFormatter server("yyyy'-'MM'-'dd'T'HH':'mm':'sszzzzz", posix, zone("Asia/Tokyo"));
    // 10:00 at +0200 and 08:00Z are the same instant. Had the formatter's own Tokyo zone been
    // used, the first would have come out as 01:00 UTC.
    EXPECT_EQ(server.date("2013-05-03T10:00:00+0200"), fnd::Date(1367568000));
    EXPECT_EQ(server.date("2013-05-03T08:00:00Z"), fnd::Date(1367568000));
    // The pattern asks for a zone, so a text without one is refused instead of falling back on
    // Tokyo.
    EXPECT_EQ(server.date("2013-05-03T10:00:00"), std::nullopt);

    const auto longDay = fnd::DateFormatter::withStyles(fnd::DateStyle::Long, fnd::DateStyle::None, enUS,
                                                        zone("Europe/Paris"));
    // The long style carries no time of day, so the round trip returns midnight in Paris and not
    // the original instant.
    EXPECT_EQ(longDay.date(longDay.string(formattedInstant)), fnd::Date(1699916400));
}

TEST(DateFormatter, ChangingZoneOrPatternChangesTheText) {
    // Each instant is formatted before the change too: a formatter keeps the texts it made.
    fnd::DateFormatter formatter("HH", posix, zone("Europe/Paris"));
    EXPECT_EQ(formatter.string(formattedInstant), "23");
    // The copy is made after a text was produced, so it must not follow the original to Tokyo.
    const fnd::DateFormatter copy = formatter;
    formatter.setTimeZone(zone("Asia/Tokyo"));
    EXPECT_EQ(formatter.string(formattedInstant), "07");
    EXPECT_EQ(formatter.timeZone().name(), "Asia/Tokyo");
    EXPECT_EQ(copy.string(formattedInstant), "23");
    fnd::DateFormatter moved = std::move(formatter);
    formatter = copy; // a moved-from formatter can be assigned again
    EXPECT_EQ(formatter.string(formattedInstant), "23");
    fnd::DateFormatter tokyo("HH", posix, zone("Asia/Tokyo"));
    EXPECT_EQ(tokyo.string(formattedInstant), "07");
    // Assignment must also replace what this formatter had already produced for the same instant.
    tokyo = copy;
    EXPECT_EQ(tokyo.string(formattedInstant), "23");
    // The moved formatter still has the Tokyo zone, which is why the short time below reads 7:13
    // AM.
    formatter = std::move(moved);
    formatter.setDateFormat("mm");
    EXPECT_EQ(formatter.string(formattedInstant), "13");
    formatter.setLocale(enUS);
    // Setting styles replaces the "mm" pattern set just before.
    formatter.setStyles(fnd::DateStyle::None, fnd::DateStyle::Short);
    EXPECT_EQ(formatter.string(formattedInstant), "7:13 AM");
    // A pattern ICU refuses formats and parses nothing rather than failing.
    formatter.setDateFormat("yyyy-PPP");
    EXPECT_EQ(formatter.string(formattedInstant), "");
    EXPECT_EQ(formatter.date("2023-"), std::nullopt);
}

TEST(DateFormatter, SymbolsOfTheLocale) {
    const fnd::DateFormatter english("HH", enUS, zone("UTC"));
    const auto weekdays = english.weekdaySymbols();
    ASSERT_EQ(weekdays.size(), 7u);
    EXPECT_EQ(weekdays.front(), "Sunday");
    EXPECT_EQ(weekdays.back(), "Saturday");
    // The lists start with Sunday, so index 1 is Monday. The same holds for French below, even
    // though the week starts on Monday there.
    EXPECT_EQ(english.shortWeekdaySymbols()[1], "Mon");
    const auto months = english.monthSymbols();
    ASSERT_EQ(months.size(), 12u);
    EXPECT_EQ(months.front(), "January");
    EXPECT_EQ(english.shortMonthSymbols().back(), "Dec");
    EXPECT_EQ(english.amSymbol(), "AM");
    EXPECT_EQ(english.pmSymbol(), "PM");

    const fnd::DateFormatter french("HH", frFR, zone("UTC"));
    EXPECT_EQ(french.weekdaySymbols()[1], "lundi");
    // The two escaped bytes are the UTF-8 form of the accented u. The second escape ends before
    // the t because t is not a hexadecimal digit.
    EXPECT_EQ(french.monthSymbols()[7], "ao\xC3\xBBt");
}

TEST(DateFormatter, DefaultsToTheCurrentLocaleAndZone) {
    fnd::Locale::setCurrent(frFR);
    fnd::TimeZone::setCurrent(zone("Asia/Tokyo"));
    const fnd::DateFormatter formatter("EEEE HH");
    const auto styled = fnd::DateFormatter::withStyles(fnd::DateStyle::None, fnd::DateStyle::Short);
    // The defaults are cleared before anything is formatted, so the French and Tokyo results below
    // prove that both formatters took them when they were made.
    fnd::Locale::setCurrent(std::nullopt);
    fnd::TimeZone::setCurrent(std::nullopt);
    EXPECT_EQ(formatter.string(formattedInstant), "mercredi 07");
    EXPECT_EQ(formatter.locale(), frFR);
    EXPECT_EQ(styled.string(formattedInstant), "07:13");
}
