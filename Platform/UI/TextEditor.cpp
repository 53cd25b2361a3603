/*
 * Holds UTF-16 text with a selection, an optional marked range and an anchor, the end of the
 * selection that stays put while the other is extended. Typing, deleting and composing go through
 * replace(), which fits the new text to the limits and asks shouldChange before touching text_.
 * After an accepted change the caller updates the anchor, then calls setSelection(), which leaves
 * the anchor alone, and fires didChange last so that callback sees settled state.
 */
#include "Platform/UI/TextEditor.h"

#include "Platform/Foundation/Utf16.h"
#include "Platform/UI/Pasteboard.h"

#include <algorithm>

namespace ui {

namespace {

bool isHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool isLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}
// Both halves of a surrogate pair lie above 0xC0 and count as word units, so selectWord() never
// stops between them.
bool isWordUnit(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' ||
           (c >= 0xC0 && !(c >= 0x2000 && c <= 0x206F) && !(c >= 0x3000 && c <= 0x303F));
}

} // namespace

TextEditor::TextEditor() = default;

std::string TextEditor::text() const {
    return fnd::fromUtf16(text_);
}

void TextEditor::setText(std::string_view utf8) {
    // The text must be in place before setSelection() clamps to it. The length limit and the
    // single-line rule are not applied on this path.
    text_ = fnd::toUtf16(utf8);
    marked_.reset();
    anchor_ = text_.size();
    setSelection({text_.size(), 0});
}

std::string TextEditor::textInRange(TextRange range) const {
    range = clampRange(range);
    return fnd::fromUtf16(text_.substr(range.location, range.length));
}

// An edge inside a pair is pushed outwards, so a range can grow: in a text of one pair, {1, 0}
// first becomes {0, 1}, then its end moves to give {0, 2}.
TextRange TextEditor::clampRange(TextRange range) const {
    std::size_t location = std::min(range.location, text_.size());
    std::size_t length = std::min(range.length, text_.size() - location);
    // Never split a surrogate pair.
    if (location > 0 && location < text_.size() && isLowSurrogate(text_[location]) &&
        isHighSurrogate(text_[location - 1])) {
        --location;
        ++length;
    }
    std::size_t end = location + length;
    if (end > 0 && end < text_.size() && isLowSurrogate(text_[end]) && isHighSurrogate(text_[end - 1]))
        ++length;
    return {location, length};
}

void TextEditor::setSelection(TextRange range) {
    range = clampRange(range);
    if (range == selection_)
        return;
    selection_ = range;
    if (didChangeSelection)
        didChangeSelection();
}

void TextEditor::setSelectedRange(TextRange range) {
    range = clampRange(range);
    anchor_ = range.location;
    setSelection(range);
}

std::size_t TextEditor::previousBoundary(std::size_t index) const {
    if (index == 0)
        return 0;
    --index;
    if (index > 0 && isLowSurrogate(text_[index]) && isHighSurrogate(text_[index - 1]))
        --index;
    return index;
}

std::size_t TextEditor::nextBoundary(std::size_t index) const {
    if (index >= text_.size())
        return text_.size();
    ++index;
    if (index < text_.size() && isLowSurrogate(text_[index]) && isHighSurrogate(text_[index - 1]))
        ++index;
    return index;
}

bool TextEditor::replace(TextRange range, std::u16string replacement, bool fromUser) {
    range = clampRange(range);
    if (singleLine)
        std::replace_if(
            replacement.begin(), replacement.end(), [](char16_t c) { return c == u'\n' || c == u'\r'; },
            u' ');
    if (maximumLength > 0) {
        // The inner min keeps the unsigned subtraction from wrapping when the kept text is already
        // over the limit. With a limit of 10, a text of 8 and a range of 3, 5 units are kept and
        // room is 5.
        std::size_t room = maximumLength - std::min(maximumLength, text_.size() - range.length);
        if (replacement.size() > room) {
            // A cut after a high surrogate would leave half a pair: with room 3, two letters
            // followed by a pair are cut to the two letters.
            if (room > 0 && isHighSurrogate(replacement[room - 1]))
                --room;
            replacement.resize(room);
            // Nothing fits and nothing would be removed, so the delegate is not asked. With a
            // non-empty range the edit goes on as a deletion.
            if (replacement.empty() && range.length == 0)
                return false;
        }
    }
    // The delegate sees the range and text as adjusted above, not as they were passed in.
    if (fromUser && shouldChange && !shouldChange(range, fnd::fromUtf16(replacement)))
        return false;
    text_.replace(range.location, range.length, replacement);
    return true;
}

bool TextEditor::insertText(std::string_view utf8) {
    TextRange target = marked_ ? *marked_ : selection_;
    auto replacement = fnd::toUtf16(utf8);
    std::size_t size = text_.size();
    if (!replace(target, replacement, true))
        return false;
    // replace() may have shortened its own copy, so the inserted count comes from the growth of
    // the text: 8 units with 3 replaced, now 10, gives 10 + 3 - 8 = 5.
    std::size_t inserted = text_.size() + target.length - size;
    marked_.reset();
    anchor_ = target.location + inserted;
    setSelection({anchor_, 0});
    if (didChange)
        didChange();
    return true;
}

bool TextEditor::deleteBackward() {
    if (marked_) {
        setMarkedText("", {});
        return true;
    }
    TextRange target = selection_;
    if (target.length == 0) {
        if (target.location == 0)
            return false;
        std::size_t start = previousBoundary(target.location);
        target = {start, target.location - start};
    }
    if (!replace(target, {}, true))
        return false;
    anchor_ = target.location;
    setSelection({target.location, 0});
    if (didChange)
        didChange();
    return true;
}

void TextEditor::setMarkedText(std::string_view utf8, TextRange selectedWithin) {
    TextRange target = marked_ ? *marked_ : selection_;
    auto replacement = fnd::toUtf16(utf8);
    if (!replace(target, replacement, true))
        return;
    if (replacement.empty()) {
        marked_.reset();
        anchor_ = target.location;
        setSelection({target.location, 0});
    } else {
        marked_ = TextRange{target.location, replacement.size()};
        // selectedWithin counts from the start of the composition and is cut to it: at location 4
        // with 3 units, {2, 5} selects {6, 1}.
        std::size_t caret = std::min(selectedWithin.location, replacement.size());
        anchor_ = target.location + caret;
        setSelection({anchor_, std::min(selectedWithin.length, replacement.size() - caret)});
    }
    if (didChange)
        didChange();
}

void TextEditor::unmarkText() {
    // The composed text is already in text_, so only the range is dropped, with no veto and no
    // didChange.
    marked_.reset();
}

void TextEditor::moveLeft(bool extend) {
    marked_.reset();
    // The caret is whichever end is not the anchor. With {3, 4} and anchor 3 it is 7, and
    // extending left shrinks the selection to {3, 3}; with anchor 7 it is 3, and the selection
    // grows to {2, 5}.
    std::size_t caret = selection_.location == anchor_ ? selection_.end() : selection_.location;
    if (!extend && selection_.length > 0) {
        anchor_ = selection_.location;
        setSelection({anchor_, 0});
        return;
    }
    caret = previousBoundary(extend ? caret : selection_.location);
    if (!extend)
        anchor_ = caret;
    setSelection({std::min(anchor_, caret), std::max(anchor_, caret) - std::min(anchor_, caret)});
}

void TextEditor::moveRight(bool extend) {
    marked_.reset();
    std::size_t caret = selection_.location == anchor_ ? selection_.end() : selection_.location;
    if (!extend && selection_.length > 0) {
        anchor_ = selection_.end();
        setSelection({anchor_, 0});
        return;
    }
    caret = nextBoundary(extend ? caret : selection_.end());
    if (!extend)
        anchor_ = caret;
    setSelection({std::min(anchor_, caret), std::max(anchor_, caret) - std::min(anchor_, caret)});
}

void TextEditor::moveToStart(bool extend) {
    marked_.reset();
    if (!extend)
        anchor_ = 0;
    setSelection({0, anchor_});
}

void TextEditor::moveToEnd(bool extend) {
    marked_.reset();
    if (!extend)
        anchor_ = text_.size();
    setSelection({anchor_, text_.size() - anchor_});
}

void TextEditor::selectAll() {
    anchor_ = 0;
    setSelection({0, text_.size()});
}

void TextEditor::selectWord() {
    std::size_t start = selection_.location, end = selection_.location;
    while (start > 0 && isWordUnit(text_[start - 1]))
        --start;
    while (end < text_.size() && isWordUnit(text_[end]))
        ++end;
    // No word unit touches the caret, so the character after it is taken; at the end of the text
    // the selection stays empty.
    if (start == end)
        end = nextBoundary(start);
    anchor_ = start;
    setSelection({start, end - start});
}

bool TextEditor::canPerform(EditAction action, const Pasteboard& pasteboard) const {
    switch (action) {
    case EditAction::Cut:
    case EditAction::Copy:
        return selection_.length > 0 && !secure;
    case EditAction::Delete:
        return selection_.length > 0;
    case EditAction::Paste:
        return pasteboard.hasString();
    case EditAction::Select:
        return selection_.length == 0 && !text_.empty() && !secure;
    case EditAction::SelectAll:
        return selection_.length < text_.size();
    }
    return false;
}

bool TextEditor::perform(EditAction action, Pasteboard& pasteboard) {
    if (!canPerform(action, pasteboard))
        return false;
    switch (action) {
    case EditAction::Copy:
        pasteboard.setString(textInRange(selection_));
        return true;
    case EditAction::Cut: {
        // The text is read before the deletion removes it and stored only afterwards, so a refused
        // cut leaves the pasteboard as it was.
        std::string cut = textInRange(selection_);
        if (!deleteBackward())
            return false;
        pasteboard.setString(std::move(cut));
        return true;
    }
    case EditAction::Delete:
        return deleteBackward();
    case EditAction::Paste:
        return insertText(pasteboard.string().value_or(""));
    case EditAction::Select:
        selectWord();
        return true;
    case EditAction::SelectAll:
        selectAll();
        return true;
    }
    return false;
}

} // namespace ui
