/*
 * Feeds .strings text to the parser, first from memory and then from files in several encodings,
 * and compares the entries as UTF-8. Errors are values here: a table carries its error text beside
 * whatever entries it could read, so the tests check both.
 */
#include "Platform/Foundation/StringsTable.h"

#include "ScratchFolder.h"

#include <gtest/gtest.h>

TEST(StringsTable, ReadsQuotedEntriesCommentsAndEscapes) {
    // The raw literal hands backslashes to the parser untouched. In the quote entry, \\n is an
    // escaped backslash followed by a plain n, not a line break.
    const auto table = fnd::StringsTable::parse(R"(/* Buttons */
"global_ok" = "OK";
// line comment
"quote" = "Say \"hi\"\\n";
"lines"="one\ntwo\ttab";
"unicode" = "caf\u00E9 \U00e9 \uD83D\uDE00";
bare_key = "bare";
"global_ok" = "Okay";
"same";
"empty" = "";
)");
    EXPECT_EQ(table.error(), "");
    // The key appears twice, and the later value wins over "OK".
    EXPECT_EQ(table.find("global_ok"), "Okay");
    EXPECT_EQ(table.find("quote"), "Say \"hi\"\\n");
    EXPECT_EQ(table.find("lines"), "one\ntwo\ttab");
    // The surrogate pair D83D DE00 joins into the single code point U+1F600, four bytes in UTF-8.
    EXPECT_EQ(table.find("unicode"), "caf\xC3\xA9 \xC3\xA9 \xF0\x9F\x98\x80");
    EXPECT_EQ(table.find("bare_key"), "bare");
    // An entry with no value stands for its own key.
    EXPECT_EQ(table.find("same"), "same");
    EXPECT_EQ(table.find("empty"), "");
    // A missing key gives nullopt, which callers can tell from the empty text stored under
    // "empty".
    EXPECT_EQ(table.find("missing"), std::nullopt);
}

TEST(StringsTable, MalformedInputKeepsWhatCameBeforeAndSaysWhere) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"\"a\" = \"1\";\n\"b\" = \"2\"\n\"c\" = \"3\";", "line 3: expected ';'"},
        {"\"a\" = \"1\";\n\"b\" \"2\";", "line 2: expected '='"},
        {"\"a\" = \"1\";\n\"b\" = \"unterminated", "line 2: unterminated text"},
        {"\"a\" = \"1\";\n/* open", "line 2: unterminated comment"},
        {"\"a\" = \"1\";\n\"b\" = \"\\u12\";", "line 2: bad \\u escape"},
        {"\"a\" = \"1\";\n= \"x\";", "line 2: expected a text"},
    };
    for (const auto& c : cases) {
        const auto table = fnd::StringsTable::parse(c.text);
        EXPECT_EQ(table.error(), c.error) << c.text;
        EXPECT_EQ(table.find("a"), "1") << c.text;
        // An entry is kept only once complete, so b is absent even where its value had been read.
        EXPECT_EQ(table.find("b"), std::nullopt) << c.text;
    }
}

TEST(StringsTable, LoadsUtf8WithBomAndUtf16Files) {
    ScratchFolder folder;
    const auto utf8 = fnd::StringsTable::load(folder.write("a.strings", "\xEF\xBB\xBF\"k\" = \"\xC3\xA9\";"));
    EXPECT_EQ(utf8.find("k"), "\xC3\xA9");

    std::string utf16 = "\xFF\xFE";
    // Writes each unit low byte first, to match the FF FE mark: U+00E9 becomes E9 00.
    for (char16_t unit : std::u16string(u"\"k\" = \"\u00E9\";"))
        utf16 += {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    const auto wide = fnd::StringsTable::load(folder.write("b.strings", utf16));
    EXPECT_EQ(wide.error(), "");
    EXPECT_EQ(wide.find("k"), "\xC3\xA9");

    const auto missing = fnd::StringsTable::load(folder / "none.strings");
    EXPECT_TRUE(missing.entries().empty());
    EXPECT_FALSE(missing.error().empty());
}
