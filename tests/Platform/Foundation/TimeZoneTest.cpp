/*
 * Checks the offsets and names of time zones, then how locale identifiers split into language,
 * country and clock style. The two dates lie on either side of daylight saving, which separates
 * zones with rules from fixed offsets. The current zone and locale are shared by the process, so
 * the tests that choose one hand the choice back with nullopt.
 */
#include "Platform/Foundation/TimeZone.h"
#include "Platform/Foundation/Locale.h"

#include <gtest/gtest.h>

// 2023-11-14 22:13:20 UTC and 2023-07-01 12:00:00 UTC.
constexpr fnd::Date winter(1700000000);
constexpr fnd::Date summer(1688212800);

TEST(TimeZone, NamedZonesFollowTheirRules) {
    const auto paris = fnd::TimeZone::named("Europe/Paris");
    ASSERT_TRUE(paris);
    EXPECT_EQ(paris->name(), "Europe/Paris");
    EXPECT_FALSE(paris->isFixed());
    // Paris is one hour ahead of UTC in November and two in July, so the offset must be looked up
    // for the date asked about.
    EXPECT_EQ(paris->secondsFromGMT(winter), 3600);
    EXPECT_EQ(paris->secondsFromGMT(summer), 7200);
    EXPECT_EQ(fnd::TimeZone::named("UTC")->secondsFromGMT(summer), 0);
    EXPECT_EQ(fnd::TimeZone::utc().secondsFromGMT(summer), 0);
    // Names that are no real zone give nullopt rather than quietly falling back to GMT, and one
    // shaped like a path is no exception.
    for (const char* unknown : {"", "Mars/Olympus_Mons", "Etc/Unknown", "../../etc/passwd"})
        EXPECT_EQ(fnd::TimeZone::named(unknown), std::nullopt) << unknown;
}

TEST(TimeZone, FixedOffsetsAreNamedByTheirOffset) {
    struct Case {
        int seconds;
        const char* name;
    };
    // Names carry hours and minutes, with seconds added when there are some: -19800 is GMT-0530,
    // while 3661 is 1 h 1 min 1 s and becomes GMT+010101.
    const Case cases[] = {
        {7200, "GMT+0200"}, {-(5 * 3600 + 1800), "GMT-0530"}, {0, "GMT+0000"}, {3661, "GMT+010101"}};
    for (const auto& c : cases) {
        const auto zone = fnd::TimeZone::withSecondsFromGMT(c.seconds);
        EXPECT_EQ(zone.name(), c.name);
        EXPECT_TRUE(zone.isFixed());
        EXPECT_EQ(zone.secondsFromGMT(winter), c.seconds);
        EXPECT_EQ(zone.secondsFromGMT(summer), c.seconds);
    }
    // The spelling with a colon is accepted as input as well, though the names produced above have
    // none.
    const auto byName = fnd::TimeZone::named("GMT+02:00");
    ASSERT_TRUE(byName);
    EXPECT_EQ(byName->fixedOffset(), 7200);
}

TEST(TimeZone, CurrentCanBeChosen) {
    fnd::TimeZone::setCurrent(fnd::TimeZone::named("Asia/Tokyo"));
    EXPECT_EQ(fnd::TimeZone::current().name(), "Asia/Tokyo");
    fnd::TimeZone::setCurrent(std::nullopt);
    // Without a choice the zone depends on the machine, so only a non-empty name can be expected.
    EXPECT_FALSE(fnd::TimeZone::current().name().empty());
}

TEST(Locale, KnowsLanguageRegionAndClock) {
    struct Case {
        const char* identifier;
        const char* language;
        const char* country;
        bool twelveHour;
    };
    // With no region the country is empty and the clock is 24-hour; a third part such as POSIX
    // leaves the country as US.
    const Case cases[] = {
        {"en_US", "en", "US", true}, {"en_GB", "en", "GB", false},      {"fr_FR", "fr", "FR", false},
        {"fr", "fr", "", false},     {"en_US_POSIX", "en", "US", true},
    };
    for (const auto& c : cases) {
        const fnd::Locale locale(c.identifier);
        EXPECT_EQ(locale.languageCode(), c.language) << c.identifier;
        EXPECT_EQ(locale.countryCode(), c.country) << c.identifier;
        EXPECT_EQ(locale.usesTwelveHourClock(), c.twelveHour) << c.identifier;
    }
}

TEST(Locale, CurrentCanBeChosen) {
    // The comparison at the end holds only if no choice was in force on entry, so earlier tests
    // must have reset theirs.
    const auto before = fnd::Locale::current();
    fnd::Locale::setCurrent(fnd::Locale("fr_FR"));
    EXPECT_EQ(fnd::Locale::current().identifier(), "fr_FR");
    fnd::Locale::setCurrent(std::nullopt);
    EXPECT_EQ(fnd::Locale::current(), before);
}
