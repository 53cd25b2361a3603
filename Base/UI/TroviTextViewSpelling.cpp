// The rich text view's spelling: the correction underline of misspelled words and the correction menu.
#include "Base/UI/TroviCaretView.h"
#include "Base/UI/TroviTextView.h"
#include "Platform/UI/EditMenu.h"
#include "Platform/UI/TextChecker.h"

#include <algorithm>

using gfx::Range;

namespace {
constexpr std::size_t MaximumGuesses = 4;
}

// Underlines misspelled words from just before range.location up to it; the length of range is not
// used. For a location of 6 the search starts at 5, a bad word {6, 4} is marked and moves the
// offset to 10, and the next find, beginning past 6, ends the loop.
void TroviTextView::checkSpellingForRange(Range range) {
    std::size_t length = text_.length();
    // Nothing to search in an empty text, nor before a word that is not there.
    if (!checker_ || length == 0 || range.location == Range::NotFound)
        return;
    std::size_t w = range.location;
    std::size_t offset = w > 0 ? w - 1 : 0;
    Range search{0, length - 1};
    beginEdit();
    while (offset < search.end()) {
        Range m = checker_->rangeOfMisspelledWord(text_.utf16(), search, offset, false, language_);
        if (m.location == Range::NotFound || m.location > w)
            break;
        copy_.addAttributes(correctionAttributes_, m);
        // On past the word, never onto it again (a word of one letter included).
        offset = std::max(offset + 1, m.end());
    }
    // The marks went into copy_; showing it is skipped when the pass changed nothing.
    if (!(copy_ == text_))
        showCopy();
}

void TroviTextView::showCorrectionMenu() {
    if (!editing_ || !checker_)
        return;
    Range word = characterRangeAtIndex(selectedRange_.location);
    if (word.location == Range::NotFound || word.length <= 1)
        return;
    Range m = checker_->rangeOfMisspelledWord(text_.utf16(), word, word.location, true, language_);
    if (m.location != Range::NotFound)
        setCorrectionRange(m);
}

void TroviTextView::showCorrectionMenuWithoutSelection() {
    if (!editing_)
        showMenu();
    else
        showCorrectionMenuForRange(characterRangeAtIndex(selectedRange_.location));
}

// Drives the display as well as the value: a stored word takes the caret off screen, loses its
// underline and opens the menu, while {NotFound, 0} puts the caret back. The range is stored
// before the menu opens because menuPresentationRect() reads it to place the menu.
void TroviTextView::setCorrectionRange(Range range) {
    Range previous = correctionRange_;
    correctionRange_ = range;
    if (range == previous && range == Range{Range::NotFound, 0})
        return;
    if (range.location != Range::NotFound && range.length > 0) {
        if (caretView_)
            caretView_->removeFromSuperview();
        removeCorrectionAttributesForRange(range);
        showCorrectionMenuForRange(range);
    } else if (caretView_ && !caretView_->superview() && contentView_) {
        contentView_->addSubview(caretView_);
        caretView_->delayBlink();
    }
    if (contentView_)
        contentView_->setNeedsDisplay();
}

void TroviTextView::showCorrectionMenuForRange(Range range) {
    if (range.location == Range::NotFound || range.length == 0 || !checker_)
        return;
    std::size_t n = std::min(text_.length(), range.length);
    removeCorrectionAttributesForRange({range.location, n});
    ui::EditMenu& menu = ui::EditMenu::shared();
    if (menu.isVisible())
        return;
    // Set before the menu appears, so that canPerformAction() refuses the ordinary edit actions;
    // the next selection change clears the flag.
    ignoreSelectionMenu_ = true;
    std::vector<std::string> guesses = checker_->guessesForWordRange({range.location, n}, text_.utf16(), language_);
    if (guesses.size() > MaximumGuesses)
        guesses.resize(MaximumGuesses);
    // The items carry just an index into this list, and spellingCorrection() looks the text up
    // here, so list and items must keep the same order and the same cut to MaximumGuesses.
    menuItemActions_ = guesses;
    std::weak_ptr<ui::View> weak = weak_from_this();
    std::vector<ui::EditMenu::Item> items;
    for (std::size_t i = 0; i < guesses.size(); ++i)
        items.push_back({guesses[i], [weak, i] {
                             if (auto self = std::static_pointer_cast<TroviTextView>(weak.lock()))
                                 self->spellingCorrection(i);
                         }});
    // An empty guess list still gives a menu, with one item that merely ends the correction.
    if (items.empty())
        items.push_back({"No Replacements Found", [weak] {
                             if (auto self = std::static_pointer_cast<TroviTextView>(weak.lock()))
                                 self->spellCheckMenuEmpty();
                         }});
    menu.showItems(*this, menuPresentationRect(), std::move(items));
}

void TroviTextView::spellingCorrection(std::size_t item) {
    // showCorrectionMenuWithoutSelection() opens the menu without storing correctionRange_, so in
    // that case the word at the caret is the one replaced.
    Range r = correctionRange_.location != Range::NotFound ? correctionRange_
                                                             : characterRangeAtIndex(selectedRange_.location);
    if (r.location != Range::NotFound && r.length > 0 && item < menuItemActions_.size()) {
        std::string guess = menuItemActions_[item];
        textWillChange();
        replaceRange(TroviIndexedRange{r}, guess);
        textDidChange();
        // The range to clean is counted in UTF-16 units while guess is UTF-8: "café" is five bytes
        // but four units.
        removeCorrectionAttributesForRange({r.location, gfx::toUTF16(guess).size()});
    }
    setCorrectionRange({Range::NotFound, 0});
    menuItemActions_.clear();
}

void TroviTextView::spellCheckMenuEmpty() {
    setCorrectionRange({Range::NotFound, 0});
}

void TroviTextView::removeCorrectionAttributesForRange(Range range) {
    beginEdit();
    copy_.removeAttribute(gfx::attr::UnderlineStyle, range);
    if (!(copy_ == text_))
        showCopy();
}

void TroviTextView::insertCorrectionAttributesForRange(Range range) {
    beginEdit();
    copy_.addAttributes(correctionAttributes_, range);
    showCopy();
}
