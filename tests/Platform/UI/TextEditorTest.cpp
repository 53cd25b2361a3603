/*
 * Checks a text editor without any view: typing, selection, limits, composed input and the edit
 * menu. Calls change the text and the selected range together, and the tests read both back.
 * Ranges are a start and a length in UTF-16 units, while the text itself goes in and out as UTF-8
 * strings.
 */
#include "Platform/UI/TextEditor.h"
#include "Platform/UI/Pasteboard.h"

#include <gtest/gtest.h>

using namespace ui;

TEST(TextEditorTest, TypesAndDeletesWholeCharacters) {
    TextEditor editor;
    editor.insertText("Caf");
    editor.insertText("é 😀");
    EXPECT_EQ(editor.text(), "Café 😀");
    EXPECT_EQ(editor.length(), 7u); // the emoji is two UTF-16 units
    // Removes both units of the emoji at once; taking only one would leave half a character.
    editor.deleteBackward();
    EXPECT_EQ(editor.text(), "Café ");
    // Replaces the two units from 1, "af", and leaves the caret after the new text, at 1 + 2 = 3.
    editor.setSelectedRange({1, 2});
    editor.insertText("ou");
    EXPECT_EQ(editor.text(), "Coué ");
    EXPECT_EQ(editor.selectedRange(), (TextRange{3, 0}));
    editor.moveLeft(true);
    editor.moveLeft(true);
    EXPECT_EQ(editor.selectedRange(), (TextRange{1, 2}));
    // With a selection, moving right only drops it and puts the caret at its end, 3, not one
    // further.
    editor.moveRight();
    EXPECT_EQ(editor.selectedRange(), (TextRange{3, 0}));
}

TEST(TextEditorTest, DelegateVetoesAndLimitsApply) {
    TextEditor editor;
    std::vector<std::pair<TextRange, std::string>> asked;
    editor.shouldChange = [&](TextRange range, const std::string& text) {
        asked.emplace_back(range, text);
        return text.find('x') == std::string::npos;
    };
    editor.maximumLength = 5;
    editor.singleLine = true;
    // The line break becomes a space on a single line, and the result is cut to 5 units.
    EXPECT_TRUE(editor.insertText("ab\ncdefg"));
    EXPECT_EQ(editor.text(), "ab cd");
    EXPECT_FALSE(editor.insertText("z")); // full
    // Selecting a character makes room for its replacement, so this time the refusal comes from
    // the callback and not from the limit.
    editor.setSelectedRange({0, 1});
    EXPECT_FALSE(editor.insertText("x"));
    EXPECT_EQ(editor.text(), "ab cd");
    // Only the first insertion and the "x" were asked about; the "z" was turned down by the limit
    // alone.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].first, (TextRange{0, 1}));
}

TEST(TextEditorTest, MarkedTextComposesThenCommits) {
    TextEditor editor;
    editor.setText("ab");
    editor.setMarkedText("k", {1, 0});
    // Replaces the earlier "k" instead of adding to it. The range given is the caret within the
    // marked text.
    editor.setMarkedText("ka", {2, 0});
    EXPECT_EQ(editor.text(), "abka");
    EXPECT_EQ(editor.markedRange(), (TextRange{2, 2}));
    // Takes the place of the whole marked text and ends the composition.
    editor.insertText("か");
    EXPECT_EQ(editor.text(), "abか");
    EXPECT_FALSE(editor.markedRange());
    EXPECT_EQ(editor.selectedRange(), (TextRange{3, 0}));
}

TEST(TextEditorTest, EditMenuCopiesCutsPastesAndGuardsSecrets) {
    Pasteboard board;
    TextEditor editor;
    editor.setText("hello world");
    editor.setSelectedRange({8, 0});
    // Nothing is selected and the board is still empty, so neither action is offered.
    EXPECT_FALSE(editor.canPerform(EditAction::Copy, board));
    EXPECT_FALSE(editor.canPerform(EditAction::Paste, board));
    // Picks the word around the caret: position 8 lies in "world", which starts at 6 and has 5
    // units.
    ASSERT_TRUE(editor.perform(EditAction::Select, board));
    EXPECT_EQ(editor.selectedRange(), (TextRange{6, 5}));
    ASSERT_TRUE(editor.perform(EditAction::Cut, board));
    EXPECT_EQ(editor.text(), "hello ");
    EXPECT_EQ(board.string(), "world");
    editor.setSelectedRange({0, 0});
    ASSERT_TRUE(editor.perform(EditAction::Paste, board));
    EXPECT_EQ(editor.text(), "worldhello ");
    ASSERT_TRUE(editor.perform(EditAction::SelectAll, board));
    EXPECT_FALSE(editor.canPerform(EditAction::SelectAll, board));
    ASSERT_TRUE(editor.perform(EditAction::Delete, board));
    EXPECT_EQ(editor.text(), "");

    editor.secure = true;
    editor.setText("secret");
    // Selects the text so that only the secure flag can be the reason for the refusals. The board
    // keeps the word cut earlier.
    editor.selectAll();
    EXPECT_FALSE(editor.perform(EditAction::Copy, board));
    EXPECT_FALSE(editor.perform(EditAction::Cut, board));
    EXPECT_EQ(board.string(), "world");
}
