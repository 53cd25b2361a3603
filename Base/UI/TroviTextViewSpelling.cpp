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

void TroviTextView::checkSpellingForRange(Range range) {
    std::size_t length = m_text.length();
    // Nothing to search in an empty text, nor before a word that is not there.
    if (!m_checker || length == 0 || range.location == Range::NotFound)
        return;
    std::size_t w = range.location;
    std::size_t offset = w > 0 ? w - 1 : 0;
    Range search{0, length - 1};
    beginEdit();
    while (offset < search.end()) {
        Range m = m_checker->rangeOfMisspelledWord(m_text.utf16(), search, offset, false, m_language);
        if (m.location == Range::NotFound || m.location > w)
            break;
        m_checker->guessesForWordRange(m, m_text.utf16(), m_language);
        m_copy.addAttributes(m_correctionAttributes, m);
        // On past the word, never onto it again (a word of one letter included).
        offset = std::max(offset + 1, m.end());
    }
    if (!(m_copy == m_text))
        showCopy();
}

void TroviTextView::showCorrectionMenu() {
    if (!m_editing || !m_checker)
        return;
    Range word = characterRangeAtIndex(m_selectedRange.location);
    if (word.location == Range::NotFound || word.length <= 1)
        return;
    Range m = m_checker->rangeOfMisspelledWord(m_text.utf16(), word, word.location, true, m_language);
    if (m.location != Range::NotFound)
        setCorrectionRange(m);
}

void TroviTextView::showCorrectionMenuWithoutSelection() {
    if (!m_editing)
        showMenu();
    else
        showCorrectionMenuForRange(characterRangeAtIndex(m_selectedRange.location));
}

void TroviTextView::setCorrectionRange(Range range) {
    Range previous = m_correctionRange;
    m_correctionRange = range;
    if (range == previous && range == Range{Range::NotFound, 0})
        return;
    if (range.location != Range::NotFound && range.length > 0) {
        if (m_caretView)
            m_caretView->removeFromSuperview();
        removeCorrectionAttributesForRange(range);
        showCorrectionMenuForRange(range);
    } else if (m_caretView && !m_caretView->superview() && m_contentView) {
        m_contentView->addSubview(m_caretView);
        m_caretView->delayBlink();
    }
    if (m_contentView)
        m_contentView->setNeedsDisplay();
}

void TroviTextView::showCorrectionMenuForRange(Range range) {
    if (range.location == Range::NotFound || range.length == 0 || !m_checker)
        return;
    std::size_t n = std::min(m_text.length(), range.length);
    removeCorrectionAttributesForRange({range.location, n});
    ui::EditMenu& menu = ui::EditMenu::shared();
    if (menu.isVisible())
        return;
    m_ignoreSelectionMenu = true;
    std::vector<std::string> guesses = m_checker->guessesForWordRange({range.location, n}, m_text.utf16(), m_language);
    if (guesses.size() > MaximumGuesses)
        guesses.resize(MaximumGuesses);
    m_menuItemActions = guesses;
    std::weak_ptr<ui::View> weak = weak_from_this();
    std::vector<ui::EditMenu::Item> items;
    for (std::size_t i = 0; i < guesses.size(); ++i)
        items.push_back({guesses[i], [weak, i] {
                             if (auto self = std::static_pointer_cast<TroviTextView>(weak.lock()))
                                 self->spellingCorrection(i);
                         }});
    if (items.empty())
        items.push_back({"No Replacements Found", [weak] {
                             if (auto self = std::static_pointer_cast<TroviTextView>(weak.lock()))
                                 self->spellCheckMenuEmpty();
                         }});
    menu.showItems(*this, menuPresentationRect(), std::move(items));
}

void TroviTextView::spellingCorrection(std::size_t item) {
    Range r = m_correctionRange.location != Range::NotFound ? m_correctionRange
                                                             : characterRangeAtIndex(m_selectedRange.location);
    if (r.location != Range::NotFound && r.length > 0 && item < m_menuItemActions.size()) {
        std::string guess = m_menuItemActions[item];
        textWillChange();
        replaceRange(TroviIndexedRange{r}, guess);
        textDidChange();
        removeCorrectionAttributesForRange({r.location, gfx::toUTF16(guess).size()});
    }
    setCorrectionRange({Range::NotFound, 0});
    m_menuItemActions.clear();
}

void TroviTextView::spellCheckMenuEmpty() {
    setCorrectionRange({Range::NotFound, 0});
}

void TroviTextView::removeCorrectionAttributesForRange(Range range) {
    beginEdit();
    m_copy.removeAttribute(gfx::attr::UnderlineStyle, range);
    if (!(m_copy == m_text))
        showCopy();
}

void TroviTextView::insertCorrectionAttributesForRange(Range range) {
    beginEdit();
    m_copy.addAttributes(m_correctionAttributes, range);
    showCopy();
}
