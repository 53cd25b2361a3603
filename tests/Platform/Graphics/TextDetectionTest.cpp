/*
 * Checks how links and words are found in UTF-16 text. A range is a location and a length in
 * UTF-16 units, not bytes, so the expected numbers count units of the converted text.
 */
#include "Platform/Graphics/TextDetection.h"

#include <gtest/gtest.h>

using namespace gfx;

TEST(TextDetection, FindsWebMailAndPhoneLinks) {
    std::u16string text = toUTF16("Visit www.example.com, write to info@example.org (or https://a.b/c?d=1). "
                                  "Call +33 1 23 45 67 89 today; stand 12 is near.");
    std::vector<DetectedLink> links = detectLinks(text);
    ASSERT_EQ(links.size(), 4u);
    EXPECT_EQ(links[0].kind, DetectedLink::Kind::Web);
    EXPECT_EQ(links[0].url, "http://www.example.com");
    // The six units of "Visit " come first, and the comma after the address is left out.
    EXPECT_EQ(links[0].range, (Range{6, 15}));
    EXPECT_EQ(links[1].url, "mailto:info@example.org");
    EXPECT_EQ(links[2].url, "https://a.b/c?d=1");
    EXPECT_EQ(links[3].kind, DetectedLink::Kind::Phone);
    // The link drops the spaces of the number while the range keeps them.
    EXPECT_EQ(links[3].url, "tel:+33123456789");
    EXPECT_EQ(toUTF8(text.substr(links[3].range.location, links[3].range.length)), "+33 1 23 45 67 89");
    EXPECT_TRUE(detectLinks(toUTF16("no links @ all, just 42 and a.b")).empty());
}

TEST(TextDetection, WordRangesCountUTF16Units) {
    // The accented letters take one unit each and the emoji two (7 and 8), which puts the last
    // word at 10.
    std::u16string text = toUTF16("H\xC3\xA9llo, \xF0\x9F\x98\x80 w\xC3\xB6rld!");
    std::vector<Range> words = wordRanges(text);
    ASSERT_GE(words.size(), 2u);
    EXPECT_EQ(words.front(), (Range{0, 5}));
    EXPECT_EQ(words.back(), (Range{10, 5}));
    EXPECT_EQ(wordRangeAt(text, 12), (Range{10, 5}));
    EXPECT_EQ(wordRangeAt(text, 5), (Range{0, 5})) << "the word that ends at the index";
    // Index 6 is the space after the comma, where no word lies or ends.
    EXPECT_EQ(wordRangeAt(text, 6).length, 0u);
}

TEST(TextDetection, WordsComeWithEnclosingRangesThatCoverTheirRange) {
    std::u16string text = toUTF16("  don't stop, 42 w\xC3\xB6rlds!\n");
    std::vector<std::pair<Range, Range>> seen;
    enumerateWords(text, {0, text.size()}, [&](Range word, Range enclosing) { seen.push_back({word, enclosing}); });
    ASSERT_EQ(seen.size(), 4u);
    // The enclosing ranges join without gaps: 0 + 8 = 8, 8 + 6 = 14, 14 + 3 = 17, and 17 + 8 = 25,
    // the length of the text.
    EXPECT_EQ(seen[0], (std::pair<Range, Range>{{2, 5}, {0, 8}})) << "the first reaches back to the start";
    EXPECT_EQ(seen[1], (std::pair<Range, Range>{{8, 4}, {8, 6}})) << "punctuation and spaces up to the next";
    EXPECT_EQ(seen[2], (std::pair<Range, Range>{{14, 2}, {14, 3}}));
    EXPECT_EQ(seen[3], (std::pair<Range, Range>{{17, 6}, {17, 8}})) << "the last reaches to the end";

    // Within a part of the text only; a range without words reports none.
    seen.clear();
    // Units 9 to 16 start inside "stop", so that word is reported as its last three letters.
    enumerateWords(text, {9, 8}, [&](Range word, Range enclosing) { seen.push_back({word, enclosing}); });
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (std::pair<Range, Range>{{9, 3}, {9, 5}}));
    EXPECT_EQ(seen[1], (std::pair<Range, Range>{{14, 2}, {14, 3}}));
    bool any = false;
    enumerateWords(text, {12, 2}, [&](Range, Range) { any = true; });
    enumerateWords(text, {100, 2}, [&](Range, Range) { any = true; });
    EXPECT_FALSE(any);
}
