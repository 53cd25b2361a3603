#include "Platform/Foundation/Utf16.h"

#include <gtest/gtest.h>

// "é" is one unit, "😀" (U+1F600) two, "€" one.
static const std::string mixed = "a\xC3\xA9\xF0\x9F\x98\x80\xE2\x82\xAC";

TEST(Utf16, LengthCountsCodeUnits) {
    EXPECT_EQ(fnd::utf16Length(""), 0u);
    EXPECT_EQ(fnd::utf16Length("abc"), 3u);
    EXPECT_EQ(fnd::utf16Length(mixed), 5u);
    // Malformed bytes count one unit each: a stray continuation, a truncated sequence, an overlong "/".
    EXPECT_EQ(fnd::utf16Length("\x80"), 1u);
    EXPECT_EQ(fnd::utf16Length("a\xE2\x82"), 3u);
    EXPECT_EQ(fnd::utf16Length("\xC0\xAF"), 2u);
}

TEST(Utf16, ConvertsBothWays) {
    const std::u16string units = fnd::toUtf16(mixed);
    EXPECT_EQ(units, (std::u16string{u'a', 0xE9, 0xD83D, 0xDE00, 0x20AC}));
    EXPECT_EQ(fnd::fromUtf16(units), mixed);
    // Lone surrogates and invalid input become U+FFFD rather than bad UTF-8.
    EXPECT_EQ(fnd::fromUtf16(std::u16string{0xD83D, u'x'}), "\xEF\xBF\xBDx");
    EXPECT_EQ(fnd::fromUtf16(std::u16string{0xDE00}), "\xEF\xBF\xBD");
    EXPECT_EQ(fnd::toUtf16("\xFF"), std::u16string{0xFFFD});
    // Encoded surrogates (CESU) are not accepted as UTF-8.
    EXPECT_EQ(fnd::toUtf16("\xED\xA0\xBD").size(), 3u);
}

TEST(Utf16, SubstringTakesUnitRanges) {
    struct Case {
        std::size_t location, length;
        std::string expected;
    };
    const Case cases[] = {
        {0, 2, "a\xC3\xA9"},
        {1, 3, "\xC3\xA9\xF0\x9F\x98\x80"},
        {2, 2, "\xF0\x9F\x98\x80"},
        {2, 1, "\xEF\xBF\xBD"},             // first half of the pair
        {3, 2, "\xEF\xBF\xBD\xE2\x82\xAC"}, // second half, then the euro sign
        {4, 100, "\xE2\x82\xAC"},           // clamped to the end
        {5, 3, ""},
        {99, 1, ""},
        {0, 0, ""},
        {3, 0, ""},
        {1, SIZE_MAX, "\xC3\xA9\xF0\x9F\x98\x80\xE2\x82\xAC"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fnd::utf16Substring(mixed, c.location, c.length), c.expected)
            << "location " << c.location << " length " << c.length;
}

TEST(Utf16, IndexMapsToByteOffset) {
    EXPECT_EQ(fnd::utf8OffsetOfUtf16Index(mixed, 0), 0u);
    EXPECT_EQ(fnd::utf8OffsetOfUtf16Index(mixed, 1), 1u);
    EXPECT_EQ(fnd::utf8OffsetOfUtf16Index(mixed, 2), 3u);
    EXPECT_EQ(fnd::utf8OffsetOfUtf16Index(mixed, 3), 3u); // inside the pair
    EXPECT_EQ(fnd::utf8OffsetOfUtf16Index(mixed, 4), 7u);
    EXPECT_EQ(fnd::utf8OffsetOfUtf16Index(mixed, 5), mixed.size());
    EXPECT_EQ(fnd::utf8OffsetOfUtf16Index(mixed, 50), mixed.size());
}
