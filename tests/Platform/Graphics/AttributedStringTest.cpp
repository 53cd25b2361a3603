/*
 * Checks how AttributedString stores text with attributes over ranges, and how it reports them
 * back as runs. Ranges count UTF-16 units while text goes in and out as UTF-8. Queries hand back a
 * value together with the range over which it holds, either for one attribute or for the whole
 * set. Edits must shift, keep or merge those runs, which the tests follow by asking for the range
 * again after each change.
 */
#include "Platform/Graphics/AttributedString.h"

#include <gtest/gtest.h>

using namespace gfx;

TEST(AttributedString, RangesCountUTF16Units) {
    // The literal is split because b is a hex digit and would otherwise be read as part of the
    // \x80 escape.
    AttributedString s("a\xF0\x9F\x98\x80"
                       "b\xC3\xA9"); // a, an emoji (two units), b, e-acute
    EXPECT_EQ(s.length(), 5u);
    EXPECT_EQ(s.string(), "a\xF0\x9F\x98\x80"
                          "b\xC3\xA9");
    s.addAttribute(attr::Link, std::string("x"), {1, 2});
    Range r;
    // Index 2 is the second unit of the emoji's surrogate pair, and still finds the link that
    // starts at 1.
    EXPECT_EQ(std::get<std::string>(s.attributeAt(attr::Link, 2, &r)), "x");
    EXPECT_EQ(r, (Range{1, 2}));
    EXPECT_EQ(toUTF8(toUTF16("\xff"
                             "ok")),
              "\xEF\xBF\xBD"
              "ok")
        << "invalid UTF-8 becomes a replacement";
}

TEST(AttributedString, EffectiveAndLongestEffectiveRanges) {
    AttributedString s("Hello brave new world");
    // The two attributes overlap, so the 21 units fall into runs 0 to 6 (colour), 6 to 11 (colour
    // and font) and 11 to 21 (none).
    s.addAttribute(attr::ForegroundColor, Color::rgb(1, 0, 0), {0, 11});
    s.addAttribute(attr::Font, Font::boldSystem(12), {6, 5});
    Range effective, longest;
    // Asked for one attribute, the range runs on across the font's start at 6, because the colour
    // is the same on both sides.
    s.attributeAt(attr::ForegroundColor, 2, &effective);
    EXPECT_EQ(effective, (Range{0, 11}));
    s.attributesAt(2, &effective);
    EXPECT_EQ(effective, (Range{0, 6})) << "the run ends where the font starts";
    // The limit covers 3 to 21 and the colour 0 to 11; what they share is 3 to 11, so a length of
    // 8.
    s.attributeAt(attr::ForegroundColor, 8, &longest, {3, 18});
    EXPECT_EQ(longest, (Range{3, 8})) << "limited to the range asked";
    // A missing attribute gives monostate, and the range then tells how far it stays missing.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(s.attributeAt(attr::ForegroundColor, 15, &effective)));
    EXPECT_EQ(effective, (Range{11, 10}));

    std::vector<Range> runs;
    // Stretches without the attribute are visited as well, so the runs cover the whole range
    // without gaps.
    s.enumerateAttribute(attr::Font, {0, s.length()},
                         [&](const AttributeValue&, Range r) { runs.push_back(r); });
    EXPECT_EQ(runs, (std::vector<Range>{{0, 6}, {6, 5}, {11, 10}}));
}

// Whatever range is asked, from any run's middle or edge to any other's, the runs visited cover exactly the
// part of it inside the text, in order, each with the attributes its characters have.
TEST(AttributedString, RunsOfEveryRangeCoverItWithTheirCharactersAttributes) {
    AttributedString s("Hello brave new world");
    s.addAttribute(attr::ForegroundColor, Color::rgb(1, 0, 0), {0, 11});
    s.addAttribute(attr::Font, Font::boldSystem(12), {6, 5});
    s.addAttribute(attr::Link, std::string("x"), {13, 2});
    // Both loops go past the end of the text, so empty ranges and ranges partly or wholly outside
    // it are tried too.
    for (std::size_t location = 0; location <= s.length() + 1; ++location)
        for (std::size_t length = 0; location + length <= s.length() + 2; ++length) {
            SCOPED_TRACE(std::to_string(location) + "+" + std::to_string(length));
            // Holds where the next run must start; a gap, an overlap or a run out of order fails
            // the first check in the callback.
            std::size_t next = location;
            s.enumerateRuns({location, length}, [&](const Attributes& attributes, Range r) {
                EXPECT_EQ(r.location, next);
                EXPECT_GT(r.length, 0u);
                for (std::size_t i = r.location; i < r.end(); ++i)
                    EXPECT_EQ(attributes, s.attributesAt(i)) << "at " << i;
                next = r.end();
            });
            // For location 20 and length 3 the runs stop at 21, the text's end. For location 22
            // nothing is visited and next stays 22.
            EXPECT_EQ(next, std::max(location, std::min(location + length, s.length())));
        }
}

TEST(AttributedString, EditingKeepsAttributesInPlace) {
    AttributedString s("one two three");
    s.addAttribute(attr::UnderlineStyle, std::int64_t(1), {4, 3});
    s.replaceCharacters({4, 3}, "2"); // takes the replaced text's attributes
    EXPECT_EQ(s.string(), "one 2 three");
    Range r;
    EXPECT_EQ(std::get<std::int64_t>(s.attributeAt(attr::UnderlineStyle, 4, &r)), 1);
    EXPECT_EQ(r, (Range{4, 1}));
    // Five units inserted in front move the underline from 4 to 9; deleting them below brings it
    // back to 4.
    s.insert(AttributedString("zero "), 0);
    s.attributeAt(attr::UnderlineStyle, 9, &r);
    EXPECT_EQ(r, (Range{9, 1}));
    s.deleteCharacters({0, 5});
    AttributedString sub = s.substring({2, 5});
    EXPECT_EQ(sub.string(), "e 2 t");
    // Ranges in a substring count from its own start: 4 - 2 = 2.
    sub.attributeAt(attr::UnderlineStyle, 2, &r);
    EXPECT_EQ(r, (Range{2, 1}));
    s.removeAttribute(attr::UnderlineStyle, {0, s.length()});
    s.attributesAt(0, &r);
    EXPECT_EQ(r.length, s.length()) << "runs merge once equal";
    AttributedString a = AttributedString::attachment(std::make_shared<TextAttachment>());
    EXPECT_EQ(a.utf16()[0], AttachmentCharacter);
}
