// The rich text view's editing mode: first responder, the input system's positions and ranges, marked text,
// typing, deleting and the editing commands.
#include "Base/UI/TroviCaretView.h"
#include "Base/UI/TroviTextView.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/UI/EditMenu.h"
#include "Platform/UI/Keyboard.h"
#include "Platform/UI/Pasteboard.h"
#include "Platform/UI/TextChecker.h"
#include "Platform/UI/Window.h"

#include <algorithm>

using gfx::Range;

namespace {

// Indexes and ranges in this file count UTF-16 units, so a character beyond U+FFFF takes two: a
// high surrogate followed by a low one. deleteBackward uses this test and the next to recognise
// such a pair; U+1F600, for instance, is stored as D83D DE00.
bool isLowSurrogate(char16_t c) {
    return c >= 0xdc00 && c <= 0xdfff;
}
bool isHighSurrogate(char16_t c) {
    return c >= 0xd800 && c <= 0xdbff;
}

// The part two ranges share, as the input system takes it: an empty range inside the other counts as shared.
std::optional<Range> overlap(Range a, Range b) {
    // Only a start past the end counts as no overlap, so ranges that merely touch share an empty
    // range: {0, 3} and {3, 2} give {3, 0}, and a caret {5, 0} within {3, 4} gives {5, 0}.
    // rangeIntersection answers {NotFound, 0} where ranges touch, so the two can't stand in for
    // each other.
    std::size_t start = std::max(a.location, b.location), end = std::min(a.end(), b.end());
    if (start > end)
        return std::nullopt;
    return Range{start, end - start};
}

} // namespace

// --- Editing mode and first responder ---

void TroviTextView::setEditable(bool editable) {
    if (editable) {
        makeEditingObjects();
    } else {
        if (caretView_)
            caretView_->removeFromSuperview();
        caretView_.reset();
        correctionAttributes_.clear();
        copy_ = {};
        checker_.reset();
        // With the flag cleared, the next makeEditingObjects builds the caret view, checker and
        // correction attributes anew.
        hasEditingObjects_ = false;
    }
    editable_ = editable;
}

void TroviTextView::makeEditingObjects() {
    // Made on first need, so that a view editable from its creation has them once it edits.
    if (hasEditingObjects_)
        return;
    hasEditingObjects_ = true;
    if (!caretView_)
        caretView_ = std::make_shared<TroviCaretView>();
    checker_ = std::make_unique<ui::TextChecker>();
    language_ = ui::TextChecker::availableLanguages().front();
    copy_ = {};
    // Attributes given to setCorrectionAttributes before this runs are replaced here; those given
    // later hold until setEditable(false) clears them.
    correctionAttributes_ = {
        {gfx::attr::UnderlineStyle, std::int64_t(gfx::UnderlineStyle::ThickDotted)},
        {gfx::attr::UnderlineColor, gfx::Color::rgb(1, 0, 0, 1)},
    };
}

// A read-only view may take the focus without the delegate being asked. An editable one asks only
// when the delegate is alive and its bit is set in answers_; otherwise the answer is yes.
bool TroviTextView::canBecomeFirstResponder() const {
    if (!editable_)
        return true;
    auto d = delegate_.lock();
    if (d && (answers_ & TroviTextViewDelegate::ShouldBeginEditing))
        return d->troviTextViewShouldBeginEditing(const_cast<TroviTextView&>(*this));
    return true;
}

bool TroviTextView::canResignFirstResponder() const {
    if (!editable_)
        return true;
    auto d = delegate_.lock();
    if (d && (answers_ & TroviTextViewDelegate::ShouldEndEditing))
        return d->troviTextViewShouldEndEditing(const_cast<TroviTextView&>(*this));
    return true;
}

// The window holds the only record of who has the focus, so a view outside a window is never first
// responder.
bool TroviTextView::isFirstResponder() const {
    ui::Window* w = window();
    return w && w->firstResponder() == this;
}

// Asking again while already focused succeeds without a second round of callbacks. The delegate's
// consent comes before the focus is taken, so a refusal changes nothing. A read-only view gets the
// focus alone: no keyboard, no editing mode and no DidBeginEditing.
bool TroviTextView::becomeFirstResponder() {
    if (isFirstResponder())
        return true;
    if (!canBecomeFirstResponder() || !ui::takeInputFocus(*this, window()))
        return false;
    if (editable_) {
        makeEditingObjects();
        // Set before the keyboard and the delegate are called, so that isEditing() already answers
        // true inside their callbacks.
        editing_ = true;
        ui::Keyboard::shared().show(this);
        callDelegate(TroviTextViewDelegate::DidBeginEditing,
                     [this](TroviTextViewDelegate& d) { d.troviTextViewDidBeginEditing(*this); });
        selectionChanged();
    }
    return true;
}

// Mirrors becomeFirstResponder: a view without the focus has nothing to give up and answers true,
// and a refusal by the delegate leaves focus and editing mode as they were. Focus and editing_ are
// both given up before DidEndEditing is sent.
bool TroviTextView::resignFirstResponder() {
    if (!isFirstResponder())
        return true;
    if (!canResignFirstResponder())
        return false;
    ui::releaseInputFocus(*this, window());
    if (editable_) {
        editing_ = false;
        callDelegate(TroviTextViewDelegate::DidEndEditing,
                     [this](TroviTextViewDelegate& d) { d.troviTextViewDidEndEditing(*this); });
        selectionChanged();
    }
    return true;
}

void TroviTextView::willMoveToWindow(ui::Window* newWindow) {
    ui::ScrollView::willMoveToWindow(newWindow);
    // A window never keeps a first responder that has left it.
    if (newWindow != window() && isFirstResponder()) {
        // The move is still to come, so window() is the old window, the one whose focus must be
        // released. This path does not go through resignFirstResponder: the delegate can't refuse
        // it and gets no DidEndEditing from here.
        ui::releaseInputFocus(*this, window());
        editing_ = false;
    }
}

// --- The input system ---

void TroviTextView::textWillChange() {
    // The input delegate is held weakly, so these four calls do nothing once it is gone. Typing,
    // deleting and marking text bracket their change with textWillChange and textDidChange; a new
    // editing command of that kind needs both.
    if (auto d = inputDelegate_.lock())
        d->textWillChange();
}
void TroviTextView::textDidChange() {
    if (auto d = inputDelegate_.lock())
        d->textDidChange();
}
void TroviTextView::selectionWillChange() {
    if (auto d = inputDelegate_.lock())
        d->selectionWillChange();
}
void TroviTextView::selectionDidChange() {
    if (auto d = inputDelegate_.lock())
        d->selectionDidChange();
}

std::string TroviTextView::textInRange(const TroviIndexedRange& range) const {
    // The start is clamped first, because the length left depends on it: in a text of 5 units {3,
    // 10} yields the 2 units from 3, and a start past the end yields an empty string.
    std::size_t start = std::min(range.range.location, text_.length());
    std::size_t length = std::min(range.range.length, text_.length() - start);
    return gfx::toUTF8(text_.utf16().substr(start, length));
}

TroviIndexedRange TroviTextView::textRangeFromPosition(TroviIndexedPosition from, TroviIndexedPosition to) const {
    // The positions may come in either order: 7 and 3 give {3, 4}, just as 3 and 7 do.
    std::size_t start = std::min(from.index, to.index), end = std::max(from.index, to.index);
    return {{start, end - start}};
}

std::optional<TroviIndexedPosition> TroviTextView::positionFromPosition(TroviIndexedPosition position,
                                                                        long offset) const {
    // Signed arithmetic lets a move before the start show up as a negative number instead of
    // wrapping. An index equal to the length is valid, being the position after the last
    // character.
    long index = long(position.index) + offset;
    if (index < 0 || index > long(text_.length()))
        return std::nullopt;
    return TroviIndexedPosition{std::size_t(index)};
}

TroviIndexedPosition TroviTextView::positionFromPosition(TroviIndexedPosition position, ui::TextDirection direction,
                                                         long offset) const {
    // Up and Down leave the index alone, and a negative offset moves against the direction. In a
    // text of 10 units, 5 to the right of 8 comes to 13 and is clamped to 10.
    long index = long(position.index);
    switch (direction) {
    case ui::TextDirection::Right:
    case ui::TextDirection::Forward:
        index += offset;
        break;
    case ui::TextDirection::Left:
    case ui::TextDirection::Backward:
        index -= offset;
        break;
    case ui::TextDirection::Up:
    case ui::TextDirection::Down:
        break;
    }
    return {std::size_t(std::clamp(index, 0L, long(text_.length())))};
}

int TroviTextView::comparePosition(TroviIndexedPosition position, TroviIndexedPosition other) const {
    return position.index < other.index ? -1 : position.index == other.index ? 0 : 1;
}

long TroviTextView::offsetFromPosition(TroviIndexedPosition from, TroviIndexedPosition to) const {
    // Converted before subtracting, since the unsigned indexes would wrap: from 7 to 3 is -4.
    return long(to.index) - long(from.index);
}

TroviIndexedPosition TroviTextView::positionWithinRange(const TroviIndexedRange& range,
                                                        ui::TextDirection direction) const {
    bool toEnd = direction == ui::TextDirection::Right || direction == ui::TextDirection::Down ||
                 direction == ui::TextDirection::Forward;
    return toEnd ? range.end() : range.start();
}

std::optional<TroviIndexedRange> TroviTextView::characterRangeByExtendingPosition(TroviIndexedPosition position,
                                                                                  ui::TextDirection direction) const {
    bool forward = direction == ui::TextDirection::Right || direction == ui::TextDirection::Down ||
                   direction == ui::TextDirection::Forward;
    if (forward)
        return TroviIndexedRange{{position.index, 1}};
    // Nothing stands before index 0; from 4 the character behind is {3, 1}.
    if (position.index == 0)
        return std::nullopt;
    return TroviIndexedRange{{position.index - 1, 1}};
}

std::optional<gfx::Rect> TroviTextView::firstRectForRange(const TroviIndexedRange& range) const {
    return firstRectForNSRange(range.range);
}

gfx::Rect TroviTextView::caretRectForPosition(TroviIndexedPosition position) const {
    return caretRectForIndex(position.index);
}

TroviIndexedPosition TroviTextView::closestPositionToPoint(gfx::Point point) const {
    return {closestIndexToPoint(point)};
}

TroviIndexedPosition TroviTextView::closestPositionToPoint(gfx::Point point, const TroviIndexedRange&) const {
    return closestPositionToPoint(point);
}

std::optional<TroviIndexedRange> TroviTextView::textRangeAtPoint(gfx::Point point) const {
    return TroviIndexedRange::rangeWithNSRange(characterRangeAtPoint(point));
}

gfx::Attributes TroviTextView::textStylingAtPosition(TroviIndexedPosition position, ui::TextDirection) const {
    // The empty text is answered first, as length() - 1 below would wrap around. Where a character
    // carries no font attribute, the system font at 12 is reported.
    if (text_.length() == 0)
        return {{gfx::attr::Font, font_}};
    std::size_t index = std::min(position.index, text_.length() - 1);
    const gfx::Font* font = text_.get<gfx::Font>(gfx::attr::Font, index);
    return {{gfx::attr::Font, font ? *font : gfx::Font::system(12)}};
}

std::optional<TroviIndexedRange> TroviTextView::markedTextRange() const {
    return TroviIndexedRange::rangeWithNSRange(markedRange_);
}

// --- Typing ---

void TroviTextView::beginEdit() {
    // This must precede the copying, because on its first run makeEditingObjects empties copy_.
    makeEditingObjects();
    copy_ = text_;
}

void TroviTextView::showCopy() {
    // text_ changes only here during an edit. Callers set marked range and selection afterwards,
    // as those count in the new text.
    setAttributedString(copy_);
}

// Replaces the marked text if there is some, else the selection, else inserts at the caret. The
// selected location counts from the start of the marked text: with {4, 2} marked, "abc" and a
// location of 3 give the marked range {4, 3} and the caret at 7.
void TroviTextView::setMarkedText(const std::string& text, std::size_t selectedLocation, std::size_t selectedLength) {
    if (!editable_)
        return;
    textWillChange();
    beginEdit();
    gfx::AttributedString marked(text, defaultAttributes_);
    std::size_t start;
    if (markedRange_.location != Range::NotFound) {
        start = markedRange_.location;
        copy_.replaceCharacters(markedRange_, marked);
    } else if (selectedRange_.length > 0) {
        start = selectedRange_.location;
        copy_.replaceCharacters(selectedRange_, marked);
    } else {
        start = std::min(selectedRange_.location, copy_.length());
        copy_.insert(marked, start);
    }
    showCopy();
    markedRange_ = {start, marked.length()};
    // The selection is kept inside the marked text: with 3 units marked, location 2 and length 5
    // become 2 and 1.
    std::size_t location = std::min(selectedLocation, marked.length());
    setSelectedRange({start + location, std::min(selectedLength, marked.length() - location)});
    textDidChange();
}

// The characters stay in the text as ordinary ones; only the range is forgotten, and the content
// is redrawn without it.
void TroviTextView::unmarkText() {
    markedRange_ = {Range::NotFound, 0};
    if (contentView_)
        contentView_->setNeedsDisplay();
}

void TroviTextView::insertText(const std::string& text) {
    if (!editable_)
        return;
    textWillChange();
    beginEdit();
    gfx::AttributedString typed(text, defaultAttributes_);
    std::size_t length = typed.length();
    std::size_t caret;
    Range marked = markedRange_;
    // What the typed text replaces is chosen in this order: a word under correction, then the
    // marked text, then the selection, where an empty one makes it a plain insertion. In each case
    // the caret lands behind the new text: "ab" typed over {2, 3} puts it at 4.
    if (correctionRange_.location != Range::NotFound && correctionRange_.length > 0) {
        copy_.replaceCharacters(correctionRange_, typed);
        caret = correctionRange_.location + length;
        correctionRange_ = {Range::NotFound, 0};
    } else if (markedRange_.location == Range::NotFound) {
        Range selection{std::min(selectedRange_.location, copy_.length()), selectedRange_.length};
        copy_.replaceCharacters(selection, typed);
        caret = selection.location + length;
        marked = {Range::NotFound, 0};
    } else {
        copy_.replaceCharacters(markedRange_, typed);
        caret = markedRange_.location + length;
        marked = {Range::NotFound, 0};
    }
    showCopy();
    markedRange_ = marked;
    setSelectedRange({caret, 0});
    // Single characters within a word skip the checks; a space, a line break or several units at
    // once, as from a paste, start them. The caret stands behind the insertion, so caret - 1 is
    // its last unit, while links are looked for in the whole text.
    if (length > 1 || text == " " || text == "\n") {
        checkSpellingForRange(characterRangeAtIndex(caret > 0 ? caret - 1 : 0));
        checkLinksForRange({0, text_.length()});
    }
    textDidChange();
}

void TroviTextView::deleteBackward() {
    if (!editable_)
        return;
    // Another backspace within the delay withdraws the correction menu requested by the previous
    // one. The address of correctionRequests_ names the request.
    fnd::RunLoop::main().cancelPreviousPerformRequests(&correctionRequests_);
    textWillChange();
    beginEdit();
    const std::u16string& s = copy_.utf16();
    std::size_t caret = std::min(selectedRange_.location, s.size());
    Range marked = markedRange_;
    if (correctionRange_.location != Range::NotFound && correctionRange_.length > 0) {
        copy_.deleteCharacters(correctionRange_);
        correctionRange_ = {Range::NotFound, 0};
        caret = std::min(selectedRange_.location, copy_.length());
    } else if (markedRange_.location == Range::NotFound) {
        if (selectedRange_.length > 0) {
            copy_.deleteCharacters({caret, selectedRange_.length});
        } else if (caret > 0) {
            // A character of two units goes whole.
            std::size_t width = caret >= 2 && isLowSurrogate(s[caret - 1]) && isHighSurrogate(s[caret - 2]) ? 2 : 1;
            // The caret moves to the first unit to be deleted. With "a" and U+1F600 before it,
            // caret 3 has a width of 2, becomes 1, and {1, 2} is removed.
            caret -= width;
            // When the deleted character is a space, the caret comes to stand behind whatever
            // preceded it, and the correction menu is requested shortly after. The look at s has
            // to come before copy_ is changed below.
            if (s[std::min(caret, s.size() - 1)] == u' ') {
                // Held weakly, so that a waiting request neither keeps the view alive nor calls it
                // once it is gone.
                std::weak_ptr<ui::View> weak = weak_from_this();
                fnd::RunLoop::main().performAfterDelay(0.2, &correctionRequests_, [weak] {
                    if (auto self = std::static_pointer_cast<TroviTextView>(weak.lock()))
                        self->showCorrectionMenuWithoutSelection();
                });
            }
            copy_.deleteCharacters({caret, width});
        }
    } else {
        copy_.deleteCharacters({caret, selectedRange_.length});
        caret = markedRange_.location;
        marked = {Range::NotFound, 0};
    }
    showCopy();
    markedRange_ = marked;
    setSelectedRange({std::min(caret, text_.length()), 0});
    textDidChange();
}

void TroviTextView::replaceRange(const TroviIndexedRange& range, const std::string& text) {
    beginEdit();
    Range r{std::min(range.range.location, copy_.length()), 0};
    r.length = std::min(range.range.length, copy_.length() - r.location);
    gfx::AttributedString replacement(text, defaultAttributes_);
    Range selection = selectedRange_;
    Range next;
    // For example, {3, 4} selected while {2, 3} is replaced keeps the shared part {3, 2}. A caret
    // exactly at the end of the range takes the other branch and ends up behind the replacement.
    if (selection.location < r.end()) {
        // Within or over the range: what of it the range held. A selection wholly before the range stays.
        if (selection.end() <= r.location && !(selection.length == 0 && selection.location == r.location))
            next = selection;
        else
            next = overlap(selection, r).value_or(selection);
    } else {
        // The selection shifts by the change in length: a caret at 7 moves to 9 when {2, 3} gets 5
        // units. Adding before subtracting keeps the unsigned sum from wrapping, since the
        // location is at least r.end().
        next = {selection.location + replacement.length() - r.length, selection.length};
    }
    copy_.replaceCharacters(r, replacement);
    showCopy();
    // The new text can be shorter than the kept selection reaches: if {2, 3} is removed from 7
    // units, 4 remain, and {3, 2} is cut to {3, 1}.
    next.location = std::min(next.location, text_.length());
    next.length = std::min(next.length, text_.length() - next.location);
    setSelectedRange(next);
}

// --- Commands ---

void TroviTextView::paste() {
    // Without a string on the pasteboard nothing happens. Otherwise the text takes the same way as
    // typing, so it replaces the selection, gets the default attributes and is ignored by a
    // read-only view.
    if (auto text = ui::Pasteboard::general().string())
        insertText(*text);
}

void TroviTextView::cut() {
    // Copying comes first, because deleteSelection leaves only a caret.
    copy();
    deleteSelection();
}

void TroviTextView::deleteSelection() {
    beginEdit();
    Range selection{std::min(selectedRange_.location, copy_.length()), 0};
    selection.length = std::min(selectedRange_.length, copy_.length() - selection.location);
    copy_.deleteCharacters(selection);
    // Announced only now, because until showCopy the deletion has touched nothing but the copy.
    // Afterwards a caret remains where the selection began: {4, 3} leaves it at 4.
    textWillChange();
    showCopy();
    textDidChange();
    setSelectedRange({selection.location, 0});
}
