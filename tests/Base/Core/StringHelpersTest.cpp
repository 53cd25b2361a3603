/*
 * Checks the text helpers: folding for comparison, joining two texts, trimming, splitting at a
 * separator and escaping for a form body. Escaping is checked against literal results and also by
 * a round trip through unescape, a small decoder local to these tests.
 */
#include "Base/Core/StringHelpers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Reverses the escaping as a server reading a form body would.
std::string unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Two characters must follow the "%", so one at the very end is copied as it is. The
        // digits are assumed to be hexadecimal, since std::stoi throws when it finds none.
        if (text[i] == '%' && i + 2 < text.size()) {
            out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

} // namespace

TEST(StringHelpers, StandardizeFoldsAndKeepsTheTerminator) {
    // Folding turns letters to upper case and drops accents; the apostrophe and the space below
    // stay.
    EXPECT_EQ(standardize("éclair"), "ECLAIR");
    EXPECT_EQ(standardize(""), "");
    EXPECT_EQ(standardize(HVTerminator), HVTerminator);
    EXPECT_EQ(standardize("Zoë's Café"), "ZOE'S CAFE");
}

TEST(StringHelpers, JoinUsesOnlyUsableTexts) {
    // A "\x7F" counts as unusable just like an empty text. The separator appears only between two
    // usable texts, so nothing dangles when one is missing.
    struct Case {
        std::string_view first, second, separator, expected;
    } cases[] = {
        {"Hall 4", "B12", ", ", "Hall 4, B12"},
        {"\x7F", "B12", ", ", "B12"},
        {"Hall 4", "\x7F", ", ", "Hall 4"},
        {"Hall 4", "", ", ", "Hall 4"},
        {"", "", ", ", ""},
        {"\x7F", "\x7F", ", ", ""},
        {"Ada", "Lovelace", "", "AdaLovelace"}, // an empty separator is used as it stands
    };
    for (const auto& c : cases)
        EXPECT_EQ(stringWithString1(c.first, c.second, c.separator), c.expected)
            << c.first << "|" << c.second;
}

TEST(StringHelpers, CountEmptinessAndSplitting) {
    EXPECT_EQ(stringWithCount(0), "0");
    // This is 2 to the power 32, one more than 32 bits can hold, so a narrower count would give 0.
    EXPECT_EQ(stringWithCount(4294967296ul), "4294967296");

    EXPECT_FALSE(isNotEmpty(""));
    EXPECT_FALSE(isNotEmpty("   \t "));
    EXPECT_FALSE(isNotEmpty("\u00A0\u3000")) << "Unicode spaces trim too";
    EXPECT_TRUE(isNotEmpty("\n")) << "line breaks are not trimmed";
    EXPECT_TRUE(isNotEmpty("  x  "));

    // The split is at the first separator, so the rest may contain more of them. A missing
    // separator gives an empty text on either side, not the whole input.
    EXPECT_EQ(substringAfterSeparator("key=a=b", "="), "a=b");
    EXPECT_EQ(substringAfterSeparator("no separator", "="), "");
    EXPECT_EQ(substringAfterSeparator("ends=", "="), "");
    EXPECT_EQ(substringBeforeSeparator("key=a=b", "="), "key");
    EXPECT_EQ(substringBeforeSeparator("no separator", "="), "");
    EXPECT_EQ(substringBeforeSeparator("=leading", "="), "");
    EXPECT_EQ(substringAfterSeparator("a\xC2\xA7"
                                      "b",
                                      "\xC2\xA7"),
              "b")
        << "a separator of two UTF-8 bytes";
}

TEST(StringHelpers, EscapeStringEscapesReservedCharactersAndPercent) {
    EXPECT_EQ(escapeString(""), "");
    EXPECT_EQ(escapeString("a b/c?d=e"), "a%20b%2Fc%3Fd%3De");
    EXPECT_EQ(escapeString("Az09-._"), "Az09-._");
    EXPECT_EQ(escapeString("=,!$&'()*+;@?\n\"<>#\t :/"),
              "%3D%2C%21%24%26%27%28%29%2A%2B%3B%40%3F%0A%22%3C%3E%23%09%20%3A%2F");
    // Escaping works on UTF-8 bytes, so this single letter becomes two escapes.
    EXPECT_EQ(escapeString("é"), "%C3%A9");
    // "%" itself is escaped, so texts that hold it, even ones that look escaped already, survive.
    EXPECT_EQ(escapeString("100%"), "100%25");
    // If "%" were left alone, "%41" would come back from the decoder as "A".
    for (std::string_view value : {"100%", "%41", "50% off & more", "a%2Fb", "%", "%%zz"})
        EXPECT_EQ(unescape(escapeString(value)), value);
}
