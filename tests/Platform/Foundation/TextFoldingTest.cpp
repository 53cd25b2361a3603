#include "Platform/Foundation/TextFolding.h"
#include "Platform/Foundation/Locale.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(TextFolding, FoldUpperIsCaseDiacriticAndWidthInsensitive) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"", ""},
        {"éclair", "ECLAIR"},
        {"Ärger über Öl", "ARGER UBER OL"},
        {"straße", "STRASSE"},
        {"ＡＢＣ１２３", "ABC123"}, // full-width letters and digits
        {"ｶﾞｲﾄﾞ", "カイト"},        // half-width kana compose to full width, then lose their sound marks
        {"\x7F", "\x7F"},           // the terminator stays
        {"a\x7F"
         "b",
         "A\x7F"
         "B"},
        {"Ñandú", "NANDU"},
        {"Ελληνικά", "ΕΛΛΗΝΙΚΑ"},
        {"plain ASCII 42", "PLAIN ASCII 42"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fnd::foldUpper(c.text), c.expected) << c.text;
}

// An ASCII text goes up in one pass where the locale's casing allows: the same as folding it, then going up.
TEST(TextFolding, AsciiTextsGoUpAsTheirFoldsDo) {
    for (const char* locale : {"en_US", "tr_TR"}) {
        fnd::Locale::setCurrent(fnd::Locale(locale));
        for (const char* text : {"Istanbul isim", "plain ASCII 42", "MiXeD iI"})
            EXPECT_EQ(fnd::foldUpper(text), fnd::upperCase(fnd::fold(text))) << locale << " " << text;
    }
    fnd::Locale::setCurrent(std::nullopt);
    EXPECT_EQ(fnd::foldUpper("Istanbul isim"), "ISTANBUL ISIM");
}

TEST(TextFolding, OptionsFoldOnlyWhatTheyName) {
    EXPECT_EQ(fnd::fold("Éclair", fnd::FoldCase), "éclair");
    EXPECT_EQ(fnd::fold("Éclair", fnd::FoldDiacritics), "Eclair");
    EXPECT_EQ(fnd::fold("Ｅclair", fnd::FoldWidth), "Eclair");
    EXPECT_EQ(fnd::fold("Ｅcl\u00e1ir", fnd::FoldWidth), "Ecl\u00e1ir") << "width alone keeps diacritics";
    EXPECT_EQ(fnd::fold("ÉCLAIR"), "eclair");
    EXPECT_EQ(fnd::fold("ABC", 0), "ABC");
    EXPECT_EQ(fnd::upperCase("éclair"), "ÉCLAIR");
}

// Latin texts fold without ICU, character by character: the same as ICU folds them whole (a Greek letter
// at the end sends a text through ICU).
TEST(TextFolding, LatinTextsFoldAsICUFoldsThem) {
    const std::string greek = "\xCE\xA9"; // capital omega
    std::vector<std::string> texts = {"Room Rhône", "Straße", "ÆRØ İstanbul", "Ångström ǅ", "x\xC2\x85y"};
    for (char32_t c = 0x80; c < 0x250; ++c) {
        // Two bytes of UTF-8 between "A" and "b".
        texts.push_back(std::string("A") + static_cast<char>(0xC0 | (c >> 6)) +
                        static_cast<char>(0x80 | (c & 0x3F)) + "b");
    }
    for (unsigned options = 1; options <= fnd::FoldAll; ++options)
        for (const auto& text : texts)
            EXPECT_EQ(fnd::fold(text, options) + fnd::fold(greek, options), fnd::fold(text + greek, options))
                << text << " options " << options;
}

// Names as people read them: numbers by their value, case ignored, accents after the plain letter.
TEST(TextFolding, TheStandardComparisonOrdersNumbersByValueAndIgnoresCase) {
    fnd::Locale::setCurrent(fnd::Locale("en_US"));
    struct Pair {
        const char* a;
        const char* b;
        int order;
    } pairs[] = {
        {"Partner 2", "Partner 10", -1}, {"Partner 10", "Partner 11", -1}, {"Partner 9", "Partner 09", 0},
        {"partner 1", "Partner 1", 0},   {"Élan", "elan", 1},              {"Hall 2, 2-9", "Hall 2, 2-10", -1},
        {"", "A", -1},                   {"B", "a", 1},
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(std::string(p.a) + " / " + p.b);
        int c = fnd::localizedStandardCompare(p.a, p.b);
        EXPECT_EQ((c > 0) - (c < 0), p.order);
        int back = fnd::localizedStandardCompare(p.b, p.a);
        EXPECT_EQ((back > 0) - (back < 0), -p.order);
    }
    fnd::Locale::setCurrent(std::nullopt);
}
