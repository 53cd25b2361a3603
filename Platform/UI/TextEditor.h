// The editing model behind text fields and text views: text with a selection and marked (composing) text,
// the editing commands of the edit menu, and the delegate's veto over each change. Ranges count UTF-16
// units, as the delegates' ranges do.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace ui {

class Pasteboard;

struct TextRange {
    std::size_t location = 0;
    std::size_t length = 0;
    std::size_t end() const { return location + length; }
    bool operator==(const TextRange&) const = default;
};

enum class EditAction { Cut, Copy, Paste, Select, SelectAll, Delete };

class TextEditor {
public:
    TextEditor();

    // The whole text in UTF-8. Setting it puts the caret at the end and clears marked text; it does not ask
    // the delegate (it is the program's change, not the user's).
    std::string text() const;
    void setText(std::string_view utf8);
    std::size_t length() const { return text_.size(); }

    TextRange selectedRange() const { return selection_; }
    void setSelectedRange(TextRange range);
    std::optional<TextRange> markedRange() const { return marked_; }
    std::string textInRange(TextRange range) const;

    // Limits text to `maximumLength` UTF-16 units (0: no limit) and to one line when single-line.
    std::size_t maximumLength = 0;
    bool singleLine = false;
    // Secure entry: copy and cut are refused so the secret never reaches the pasteboard.
    bool secure = false;

    // Called before a user change replaces `range` with `replacement`; returning false refuses it.
    std::function<bool(TextRange range, const std::string& replacement)> shouldChange;
    // Called after the text changed through editing.
    std::function<void()> didChange;
    std::function<void()> didChangeSelection;

    // Typing: replaces the marked text, else the selection. Returns whether the change was made.
    bool insertText(std::string_view utf8);
    // Backspace: deletes the selection, else the character (whole surrogate pair) before the caret.
    bool deleteBackward();
    // Composing input: shows `utf8` as marked text in place of the marked text or selection, with the
    // caret at `selectedWithin` inside it. Empty text removes the marked text.
    void setMarkedText(std::string_view utf8, TextRange selectedWithin);
    // Commits the marked text as it stands.
    void unmarkText();

    // Caret movement.
    void moveLeft(bool extend = false);
    void moveRight(bool extend = false);
    void moveToStart(bool extend = false);
    void moveToEnd(bool extend = false);

    // The edit menu.
    bool canPerform(EditAction action, const Pasteboard& pasteboard) const;
    bool perform(EditAction action, Pasteboard& pasteboard);
    void selectAll();
    // Selects the word around the caret (letters and digits), or the caret's character when none.
    void selectWord();

private:
    bool replace(TextRange range, std::u16string replacement, bool fromUser);
    TextRange clampRange(TextRange range) const;
    std::size_t previousBoundary(std::size_t index) const;
    std::size_t nextBoundary(std::size_t index) const;
    void setSelection(TextRange range);

    std::u16string text_;
    TextRange selection_;
    std::size_t anchor_ = 0;
    std::optional<TextRange> marked_;
};

} // namespace ui
