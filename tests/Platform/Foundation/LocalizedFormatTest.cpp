/*
 * Pins down how a printf-like format string is filled from typed arguments, comparing each result
 * with its full expected text. Ordinary placeholders come first, then numbered ones, then formats
 * that do not fit their arguments, which must still give a predictable text.
 */
#include "Platform/Foundation/LocalizedFormat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

TEST(LocalizedFormat, FillsTextAndIntegerPlaceholdersInOrder) {
    EXPECT_EQ(fnd::formatLocalized("%lld days ago", std::int64_t{3}), "3 days ago");
    EXPECT_EQ(fnd::formatLocalized("in %@", std::string("2 h")), "in 2 h");
    EXPECT_EQ(fnd::formatLocalized("%@ - %d/%lu", "Hall 1", -4, 7ul), "Hall 1 - -4/7");
    EXPECT_EQ(fnd::formatLocalized("%02li:%02li", 9L, 5L), "09:05");
    EXPECT_EQ(fnd::formatLocalized("%i%%", 50), "50%");
    // The lowest int64 has no positive counterpart in its type, so negating it to get its digits
    // would overflow.
    EXPECT_EQ(fnd::formatLocalized("%lld", INT64_MIN), "-9223372036854775808");
    EXPECT_EQ(fnd::formatLocalized("%llu", UINT64_MAX), "18446744073709551615");
    // Width 5 pads 42 on the left with three spaces; the minus flag moves the padding to the
    // right.
    EXPECT_EQ(fnd::formatLocalized("[%5d|%-4d|%+d]", 42, 7, 3), "[   42|7   |+3]");
    EXPECT_EQ(fnd::formatLocalized("%x %X", 255, 255), "ff FF");
    EXPECT_EQ(fnd::formatLocalized("no placeholders"), "no placeholders");
}

TEST(LocalizedFormat, PositionsReorderArguments) {
    EXPECT_EQ(fnd::formatLocalized("%2$@ %1$@", "world", "hello"), "hello world");
    // One argument may serve several placeholders.
    EXPECT_EQ(fnd::formatLocalized("%1$lld and %1$lld", 4), "4 and 4");
}

TEST(LocalizedFormat, HostileFormatsNeverReadPastTheArguments) {
    // Placeholders without an argument stay as written.
    EXPECT_EQ(fnd::formatLocalized("%@ %@ %d", "one"), "one %@ %d");
    EXPECT_EQ(fnd::formatLocalized("%s%s%s%n%p"), "%s%s%s%n%p");
    // Positions count from one, so with a single argument both 3 and 0 name nothing.
    EXPECT_EQ(fnd::formatLocalized("%3$@ %0$@", "a"), "%3$@ %0$@");
    // Twenty nines exceed even UINT64_MAX, so reading the width must survive overflow.
    EXPECT_EQ(fnd::formatLocalized("%99999999999999999999d", 1), "%99999999999999999999d");
    EXPECT_EQ(fnd::formatLocalized("100%", 1), "100%");
    EXPECT_EQ(fnd::formatLocalized("%.2f", 1), "%.2f");
    // A mismatched kind shows the argument as it is.
    EXPECT_EQ(fnd::formatLocalized("%d items", "many"), "many items");
    EXPECT_EQ(fnd::formatLocalized("%@ items", 12), "12 items");
    // Width pads by characters, not bytes.
    EXPECT_EQ(fnd::formatLocalized("[%3@]", "\xC3\xA9"), "[  \xC3\xA9]");
}
