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

bool isLowSurrogate(char16_t c) {
    return c >= 0xdc00 && c <= 0xdfff;
}
bool isHighSurrogate(char16_t c) {
    return c >= 0xd800 && c <= 0xdbff;
}

// The part two ranges share, as the input system takes it: an empty range inside the other counts as shared.
std::optional<Range> overlap(Range a, Range b) {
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
        if (m_caretView)
            m_caretView->removeFromSuperview();
        m_caretView.reset();
        m_correctionAttributes.clear();
        m_copy = {};
        m_checker.reset();
        m_hasEditingObjects = false;
    }
    m_editable = editable;
}

void TroviTextView::makeEditingObjects() {
    // Made on first need, so that a view editable from its creation has them once it edits.
    if (m_hasEditingObjects)
        return;
    m_hasEditingObjects = true;
    if (!m_caretView)
        m_caretView = std::make_shared<TroviCaretView>();
    m_checker = std::make_unique<ui::TextChecker>();
    m_language = ui::TextChecker::availableLanguages().front();
    m_copy = {};
    m_correctionAttributes = {
        {gfx::attr::UnderlineStyle, std::int64_t(gfx::UnderlineStyle::ThickDotted)},
        {gfx::attr::UnderlineColor, gfx::Color::rgb(1, 0, 0, 1)},
    };
}

bool TroviTextView::canBecomeFirstResponder() const {
    if (!m_editable)
        return true;
    auto d = m_delegate.lock();
    if (d && (m_answers & TroviTextViewDelegate::ShouldBeginEditing))
        return d->troviTextViewShouldBeginEditing(const_cast<TroviTextView&>(*this));
    return true;
}

bool TroviTextView::canResignFirstResponder() const {
    if (!m_editable)
        return true;
    auto d = m_delegate.lock();
    if (d && (m_answers & TroviTextViewDelegate::ShouldEndEditing))
        return d->troviTextViewShouldEndEditing(const_cast<TroviTextView&>(*this));
    return true;
}

bool TroviTextView::isFirstResponder() const {
    ui::Window* w = window();
    return w && w->firstResponder() == this;
}

bool TroviTextView::becomeFirstResponder() {
    if (isFirstResponder())
        return true;
    if (!canBecomeFirstResponder() || !ui::takeInputFocus(*this, window()))
        return false;
    if (m_editable) {
        makeEditingObjects();
        m_editing = true;
        ui::Keyboard::shared().show(this);
        callDelegate(TroviTextViewDelegate::DidBeginEditing,
                     [this](TroviTextViewDelegate& d) { d.troviTextViewDidBeginEditing(*this); });
        selectionChanged();
    }
    return true;
}

bool TroviTextView::resignFirstResponder() {
    if (!isFirstResponder())
        return true;
    if (!canResignFirstResponder())
        return false;
    ui::releaseInputFocus(*this, window());
    if (m_editable) {
        m_editing = false;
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
        ui::releaseInputFocus(*this, window());
        m_editing = false;
    }
}

// --- The input system ---

void TroviTextView::textWillChange() {
    if (auto d = m_inputDelegate.lock())
        d->textWillChange();
}
void TroviTextView::textDidChange() {
    if (auto d = m_inputDelegate.lock())
        d->textDidChange();
}
void TroviTextView::selectionWillChange() {
    if (auto d = m_inputDelegate.lock())
        d->selectionWillChange();
}
void TroviTextView::selectionDidChange() {
    if (auto d = m_inputDelegate.lock())
        d->selectionDidChange();
}

std::string TroviTextView::textInRange(const TroviIndexedRange& range) const {
    std::size_t start = std::min(range.range.location, m_text.length());
    std::size_t length = std::min(range.range.length, m_text.length() - start);
    return gfx::toUTF8(m_text.utf16().substr(start, length));
}

TroviIndexedRange TroviTextView::textRangeFromPosition(TroviIndexedPosition from, TroviIndexedPosition to) const {
    std::size_t start = std::min(from.index, to.index), end = std::max(from.index, to.index);
    return {{start, end - start}};
}

std::optional<TroviIndexedPosition> TroviTextView::positionFromPosition(TroviIndexedPosition position,
                                                                        long offset) const {
    long index = long(position.index) + offset;
    if (index < 0 || index > long(m_text.length()))
        return std::nullopt;
    return TroviIndexedPosition{std::size_t(index)};
}

TroviIndexedPosition TroviTextView::positionFromPosition(TroviIndexedPosition position, ui::TextDirection direction,
                                                         long offset) const {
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
    return {std::size_t(std::clamp(index, 0L, long(m_text.length())))};
}

int TroviTextView::comparePosition(TroviIndexedPosition position, TroviIndexedPosition other) const {
    return position.index < other.index ? -1 : position.index == other.index ? 0 : 1;
}

long TroviTextView::offsetFromPosition(TroviIndexedPosition from, TroviIndexedPosition to) const {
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
    if (m_text.length() == 0)
        return {{gfx::attr::Font, m_font}};
    std::size_t index = std::min(position.index, m_text.length() - 1);
    const gfx::Font* font = m_text.get<gfx::Font>(gfx::attr::Font, index);
    return {{gfx::attr::Font, font ? *font : gfx::Font::system(12)}};
}

std::optional<TroviIndexedRange> TroviTextView::markedTextRange() const {
    return TroviIndexedRange::rangeWithNSRange(m_markedRange);
}

// --- Typing ---

void TroviTextView::beginEdit() {
    makeEditingObjects();
    m_copy = m_text;
}

void TroviTextView::showCopy() {
    setAttributedString(m_copy);
}

void TroviTextView::setMarkedText(const std::string& text, std::size_t selectedLocation, std::size_t selectedLength) {
    if (!m_editable)
        return;
    textWillChange();
    beginEdit();
    gfx::AttributedString marked(text, m_defaultAttributes);
    std::size_t start;
    if (m_markedRange.location != Range::NotFound) {
        start = m_markedRange.location;
        m_copy.replaceCharacters(m_markedRange, marked);
    } else if (m_selectedRange.length > 0) {
        start = m_selectedRange.location;
        m_copy.replaceCharacters(m_selectedRange, marked);
    } else {
        start = std::min(m_selectedRange.location, m_copy.length());
        m_copy.insert(marked, start);
    }
    showCopy();
    m_markedRange = {start, marked.length()};
    std::size_t location = std::min(selectedLocation, marked.length());
    setSelectedRange({start + location, std::min(selectedLength, marked.length() - location)});
    textDidChange();
}

void TroviTextView::unmarkText() {
    m_markedRange = {Range::NotFound, 0};
    if (m_contentView)
        m_contentView->setNeedsDisplay();
}

void TroviTextView::insertText(const std::string& text) {
    if (!m_editable)
        return;
    textWillChange();
    beginEdit();
    gfx::AttributedString typed(text, m_defaultAttributes);
    std::size_t length = typed.length();
    std::size_t caret;
    Range marked = m_markedRange;
    if (m_correctionRange.location != Range::NotFound && m_correctionRange.length > 0) {
        m_copy.replaceCharacters(m_correctionRange, typed);
        caret = m_correctionRange.location + length;
        m_correctionRange = {Range::NotFound, 0};
    } else if (m_markedRange.location == Range::NotFound) {
        Range selection{std::min(m_selectedRange.location, m_copy.length()), m_selectedRange.length};
        m_copy.replaceCharacters(selection, typed);
        caret = selection.location + length;
        marked = {Range::NotFound, 0};
    } else {
        m_copy.replaceCharacters(m_markedRange, typed);
        caret = m_markedRange.location + length;
        marked = {Range::NotFound, 0};
    }
    showCopy();
    m_markedRange = marked;
    setSelectedRange({caret, 0});
    if (length > 1 || text == " " || text == "\n") {
        checkSpellingForRange(characterRangeAtIndex(caret > 0 ? caret - 1 : 0));
        checkLinksForRange({0, m_text.length()});
    }
    textDidChange();
}

void TroviTextView::deleteBackward() {
    if (!m_editable)
        return;
    fnd::RunLoop::main().cancelPreviousPerformRequests(&m_correctionRequests);
    textWillChange();
    beginEdit();
    const std::u16string& s = m_copy.utf16();
    std::size_t caret = std::min(m_selectedRange.location, s.size());
    Range marked = m_markedRange;
    if (m_correctionRange.location != Range::NotFound && m_correctionRange.length > 0) {
        m_copy.deleteCharacters(m_correctionRange);
        m_correctionRange = {Range::NotFound, 0};
        caret = std::min(m_selectedRange.location, m_copy.length());
    } else if (m_markedRange.location == Range::NotFound) {
        if (m_selectedRange.length > 0) {
            m_copy.deleteCharacters({caret, m_selectedRange.length});
        } else if (caret > 0) {
            // A character of two units goes whole.
            std::size_t width = caret >= 2 && isLowSurrogate(s[caret - 1]) && isHighSurrogate(s[caret - 2]) ? 2 : 1;
            caret -= width;
            if (s[std::min(caret, s.size() - 1)] == u' ') {
                std::weak_ptr<ui::View> weak = weak_from_this();
                fnd::RunLoop::main().performAfterDelay(0.2, &m_correctionRequests, [weak] {
                    if (auto self = std::static_pointer_cast<TroviTextView>(weak.lock()))
                        self->showCorrectionMenuWithoutSelection();
                });
            }
            m_copy.deleteCharacters({caret, width});
        }
    } else {
        m_copy.deleteCharacters({caret, m_selectedRange.length});
        caret = m_markedRange.location;
        marked = {Range::NotFound, 0};
    }
    showCopy();
    m_markedRange = marked;
    setSelectedRange({std::min(caret, m_text.length()), 0});
    textDidChange();
}

void TroviTextView::replaceRange(const TroviIndexedRange& range, const std::string& text) {
    beginEdit();
    Range r{std::min(range.range.location, m_copy.length()), 0};
    r.length = std::min(range.range.length, m_copy.length() - r.location);
    gfx::AttributedString replacement(text, m_defaultAttributes);
    Range selection = m_selectedRange;
    Range next;
    if (selection.location < r.end()) {
        // Within or over the range: what of it the range held. A selection wholly before the range stays.
        if (selection.end() <= r.location && !(selection.length == 0 && selection.location == r.location))
            next = selection;
        else
            next = overlap(selection, r).value_or(selection);
    } else {
        next = {selection.location + replacement.length() - r.length, selection.length};
    }
    m_copy.replaceCharacters(r, replacement);
    showCopy();
    next.location = std::min(next.location, m_text.length());
    next.length = std::min(next.length, m_text.length() - next.location);
    setSelectedRange(next);
}

// --- Commands ---

void TroviTextView::paste() {
    if (auto text = ui::Pasteboard::general().string())
        insertText(*text);
}

void TroviTextView::cut() {
    copy();
    deleteSelection();
}

void TroviTextView::deleteSelection() {
    beginEdit();
    Range selection{std::min(m_selectedRange.location, m_copy.length()), 0};
    selection.length = std::min(m_selectedRange.length, m_copy.length() - selection.location);
    m_copy.deleteCharacters(selection);
    textWillChange();
    showCopy();
    textDidChange();
    setSelectedRange({selection.location, 0});
}
