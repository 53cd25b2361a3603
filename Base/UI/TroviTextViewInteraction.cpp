// The rich text view's selection, touches, lenses and edit menu.
#include "Base/UI/TroviCaretView.h"
#include "Base/UI/TroviSelectionView.h"
#include "Base/UI/TroviTextView.h"
#include "Base/UI/TroviTextWindow.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Graphics/TextDetection.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/EditMenu.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/Pasteboard.h"

#include <algorithm>

using gfx::Point;
using gfx::Range;
using gfx::Rect;

namespace {

// How far above the finger the text under a lens is, and how near a selection a press may start.
constexpr double FingerOffset = 20;
constexpr double SelectionReach = 20;

bool isTrimmed(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == 0x0b || c == 0x0c || c == 0x85 ||
           c == 0xa0 || c == 0x2028 || c == 0x2029;
}

} // namespace

// --- Selection ---

void TroviTextView::setSelectedRange(Range range, bool notify) {
    m_selectedRange = range;
    selectionChangedNotify(notify);
}

void TroviTextView::setSelectedTextRange(std::optional<TroviIndexedRange> range, bool notify) {
    setSelectedRange(range ? range->range : Range{0, 0}, notify);
}

std::optional<TroviIndexedRange> TroviTextView::selectedTextRange() const {
    return TroviIndexedRange::rangeWithNSRange(m_selectedRange);
}

void TroviTextView::selectionChangedNotify(bool notify) {
    if (!m_editing && m_caretView)
        m_caretView->removeFromSuperview();
    m_ignoreSelectionMenu = false;

    if (m_selectedRange.length > 0) {
        m_longPress->minimumPressDuration = 0;
        if (m_caretView && m_caretView->superview())
            m_caretView->removeFromSuperview();
        if (!m_selectionView && m_contentView) {
            m_selectionView = std::make_shared<TroviSelectionView>(m_contentView->bounds());
            m_contentView->addSubview(m_selectionView);
        }
        if (m_selectionView)
            m_selectionView->setBeginCaret(caretRectForIndex(m_selectedRange.location),
                                           caretRectForIndex(m_selectedRange.end()));
        if (m_contentView)
            m_contentView->setNeedsDisplay();
    } else {
        if (m_selectionView) {
            m_selectionView->removeFromSuperview();
            m_selectionView.reset();
        }
        // Only an editing view shows its caret.
        if (m_caretView && m_editing) {
            if (!m_caretView->superview() && m_contentView)
                m_contentView->addSubview(m_caretView);
            m_caretView->setFrame(flippedContentRect(caretRectForIndex(m_selectedRange.location)));
            m_caretView->delayBlink();
            // Keep the caret and the lines above it in sight.
            Rect caret = m_contentView->convertRectTo(m_caretView->frame(), this);
            scrollRectToVisible(caret.offsetBy(0, -2 * m_font.lineHeight()), true);
        }
        if (m_contentView)
            m_contentView->setNeedsDisplay();
        m_longPress->minimumPressDuration = 0.5;
    }

    if (notify)
        callDelegate(TroviTextViewDelegate::DidChangeSelection,
                     [this](TroviTextViewDelegate& d) { d.troviTextViewDidChangeSelection(*this); });
    if (m_markedRange.location != Range::NotFound && m_contentView)
        m_contentView->setNeedsDisplay();
}

// --- Links and highlights ---

bool TroviTextView::selectedBackgroundColorAtIndex(std::size_t index) {
    if (index >= m_text.length())
        return false;
    Range range;
    gfx::AttributeValue value =
        m_text.attributeAt(TroviBackgroundColorAttribute, index, &range, Range{0, m_text.length()});
    const gfx::Color* color = std::get_if<gfx::Color>(&value);
    if (!color)
        return false;
    gfx::Color tapped = *color;
    callDelegate(TroviTextViewDelegate::DidSelectBackgroundColor,
                 [&](TroviTextViewDelegate& d) { d.didSelectBackgroundColor(*this, tapped, range); });
    return true;
}

std::optional<std::string> TroviTextView::linkAtIndex(std::size_t index) const {
    Range word = characterRangeAtIndex(index);
    if (word.location == Range::NotFound || word.length == 0)
        return std::nullopt;
    if (const std::string* url = m_text.get<std::string>(gfx::attr::Link, word.location); url && !url->empty())
        return *url;
    std::u16string within = m_text.utf16().substr(word.location, word.length);
    for (const gfx::DetectedLink& link : gfx::detectLinks(within))
        if (link.kind != gfx::DetectedLink::Kind::Phone)
            return link.url;
    return std::nullopt;
}

bool TroviTextView::selectedLinkAtIndex(std::size_t index) {
    std::optional<std::string> url = linkAtIndex(index);
    if (!url)
        return false;
    callDelegate(TroviTextViewDelegate::DidSelectURL,
                 [&](TroviTextViewDelegate& d) { d.didSelectURL(*this, *url); });
    return true;
}

// --- Touches ---

void TroviTextView::cancelPendingMenus() {
    fnd::RunLoop::main().cancelPreviousPerformRequests(&m_menuRequests);
}

void TroviTextView::showMenuAfter(double delay) {
    std::weak_ptr<ui::View> weak = weak_from_this();
    fnd::RunLoop::main().performAfterDelay(delay, &m_menuRequests, [weak] {
        if (auto self = std::static_pointer_cast<TroviTextView>(weak.lock()))
            self->showMenu();
    });
}

void TroviTextView::tap(ui::GestureRecognizer& recognizer) {
    if (m_editable && !isFirstResponder()) {
        becomeFirstResponder();
        return;
    }
    cancelPendingMenus();
    setCorrectionRange({Range::NotFound, 0});
    if (m_selectedRange.length > 0)
        setSelectedRange({m_selectedRange.location, 0});

    std::size_t i = closestWhiteSpaceIndexToPoint(recognizer.location());
    if ((m_answers & TroviTextViewDelegate::DidSelectURL) && !m_editing && selectedLinkAtIndex(i))
        return;
    if ((m_answers & TroviTextViewDelegate::DidSelectBackgroundColor) && !m_editing &&
        selectedBackgroundColorAtIndex(i))
        return;

    ui::EditMenu& menu = ui::EditMenu::shared();
    if (menu.isVisible())
        menu.hide();
    else if (i == m_selectedRange.location)
        showMenuAfter(0.35);
    else if (m_editing) {
        std::weak_ptr<ui::View> weak = weak_from_this();
        fnd::RunLoop::main().performAfterDelay(0.35, &m_menuRequests, [weak] {
            if (auto self = std::static_pointer_cast<TroviTextView>(weak.lock()))
                self->showCorrectionMenu();
        });
    }

    selectionWillChange();
    m_markedRange = {Range::NotFound, 0};
    setSelectedRange({i, 0});
    selectionDidChange();
}

void TroviTextView::doubleTap(ui::GestureRecognizer& recognizer) {
    cancelPendingMenus();
    Range word = characterRangeAtIndex(closestWhiteSpaceIndexToPoint(recognizer.location()));
    if (word.location == Range::NotFound || word.length == 0)
        return;
    selectionWillChange();
    setSelectedRange(word);
    selectionDidChange();
    if (!ui::EditMenu::shared().isVisible())
        showMenuAfter(0.1);
}

bool TroviTextView::longPressShouldBegin(ui::GestureRecognizer& recognizer) {
    if (m_selectedRange.length == 0 || !m_selectionView)
        return true;
    Rect area = m_selectionView->superview()
                    ? m_selectionView->superview()->convertRectTo(m_selectionView->frame(), this)
                    : m_selectionView->frame();
    area = area.insetBy(-SelectionReach, -SelectionReach);
    Point p = recognizer.location();
    return p.x >= area.minX() && p.x <= area.maxX() && p.y >= area.minY() && p.y <= area.maxY();
}

void TroviTextView::longPress(ui::GestureRecognizer& recognizer) {
    ui::GestureState state = recognizer.state();
    if (state != ui::GestureState::Began && state != ui::GestureState::Changed) {
        if (m_caretView)
            m_caretView->delayBlink();
        if (m_textWindow)
            m_textWindow->hide();
        m_textWindow.reset();
        if (state == ui::GestureState::Ended && m_selectedRange.length > 0)
            showMenu();
        return;
    }
    bool began = state == ui::GestureState::Began;
    if (ui::EditMenu::shared().isVisible())
        ui::EditMenu::shared().hide();
    Point p = recognizer.location();
    bool selection = m_selectionView != nullptr;
    if (!selection && m_caretView)
        m_caretView->show();

    auto window = troviTextWindow();
    window->updateWindowTransform();
    window->setType(selection ? TroviTextWindow::Magnifier : TroviTextWindow::Loupe);
    std::size_t i = closestIndexToPoint({p.x, p.y - FingerOffset});

    Rect lens;
    if (!selection) {
        setSelectedRange({i, 0});
        Point inWindow = convertPointTo(p, nullptr);
        lens = {inWindow, m_caretView ? m_caretView->frame().size : gfx::Size{}};
    } else {
        std::size_t s = m_selectedRange.location, n = m_selectedRange.length, length = m_text.length();
        if (began)
            window->setSelectionType(s + n / 2 < i ? TroviTextWindow::MovingEnd : TroviTextWindow::MovingStart);
        std::size_t edge;
        if (window->selectionType() == TroviTextWindow::MovingEnd) {
            // At least one character stays selected.
            long moved = std::min(long(i) - long(s), long(length - s));
            std::size_t newLength = std::size_t(std::max(1L, moved));
            setSelectedRange({s, newLength});
            edge = s + newLength;
        } else {
            std::size_t e = s + n;
            std::size_t start = std::min(i, e - 1);
            setSelectedRange({start, std::min(e - start, length)});
            edge = start;
        }
        lens = m_contentView->convertRectTo(flippedContentRect(caretRectForIndex(edge)), nullptr);
    }
    if (began)
        window->showFromView(*m_contentView, lens);
    else
        window->renderWithContentView(*m_contentView, lens);
}

std::shared_ptr<TroviTextWindow> TroviTextView::troviTextWindow() {
    if (m_textWindow)
        return m_textWindow;
    std::shared_ptr<TroviTextWindow> window;
    for (ui::Window* w : ui::Application::shared().windows())
        if (auto* found = dynamic_cast<TroviTextWindow*>(w)) {
            window = std::static_pointer_cast<TroviTextWindow>(found->shared_from_this());
            break;
        }
    if (window)
        window->setFrame(ui::Screen::main().bounds());
    else
        window = TroviTextWindow::make(ui::Screen::main().bounds());
    window->setWindowLevel(ui::Window::LevelStatusBar);
    window->setHidden(true);
    m_textWindow = window;
    return window;
}

// --- Edit menu ---

Rect TroviTextView::caretFrameInView() const {
    // Without a caret view (read-only), where the caret would stand.
    if (m_caretView && m_caretView->superview())
        return m_caretView->superview()->convertRectTo(m_caretView->frame(), this);
    return contentRectToView(caretRectForIndex(m_selectedRange.location));
}

Rect TroviTextView::menuPresentationRect() const {
    if (m_selectedRange.length > 0) {
        if (m_selectionView && m_contentView)
            return m_contentView->convertRectTo(m_selectionView->frame(), this);
        return firstRectForNSRange(m_selectedRange).value_or(Rect{});
    }
    if (m_editing && m_correctionRange.location != Range::NotFound)
        return firstRectForNSRange(m_correctionRange).value_or(Rect{});
    return caretFrameInView();
}

void TroviTextView::showMenu() {
    ui::EditMenu& menu = ui::EditMenu::shared();
    if (menu.isVisible())
        menu.hide();
    std::weak_ptr<ui::View> weak = weak_from_this();
    fnd::RunLoop::main().post([weak] {
        auto self = std::static_pointer_cast<TroviTextView>(weak.lock());
        if (!self || !self->window())
            return;
        // The layout a selection change asked for comes first, as it would at the end of the last turn: it
        // would hide a menu shown before it.
        self->layoutIfNeeded();
        std::weak_ptr<ui::View> view = self;
        auto ask = [view](ui::EditAction action) {
            auto v = std::static_pointer_cast<TroviTextView>(view.lock());
            return v && v->canPerformAction(action);
        };
        auto run = [view](ui::EditAction action) {
            auto v = std::static_pointer_cast<TroviTextView>(view.lock());
            return v && v->performAction(action);
        };
        ui::EditMenu::shared().show(*self, self->menuPresentationRect(), ask, run);
    });
}

bool TroviTextView::canPerformAction(ui::EditAction action) const {
    // While a correction menu is up only its own replacements are offered, none of these.
    if (m_correctionRange.location != Range::NotFound || m_ignoreSelectionMenu)
        return false;
    bool selection = m_selectedRange.length > 0;
    switch (action) {
    case ui::EditAction::Cut:
        return selection && m_editing;
    case ui::EditAction::Copy:
        return selection;
    case ui::EditAction::Select:
    case ui::EditAction::SelectAll:
        return !selection && m_text.length() > 0;
    case ui::EditAction::Paste:
        return m_editing && ui::Pasteboard::general().hasString();
    case ui::EditAction::Delete:
        return false;
    }
    return false;
}

bool TroviTextView::performAction(ui::EditAction action) {
    if (!canPerformAction(action))
        return false;
    switch (action) {
    case ui::EditAction::Copy:
        copy();
        return true;
    case ui::EditAction::Select:
        select();
        return true;
    case ui::EditAction::SelectAll:
        selectAll();
        return true;
    case ui::EditAction::Cut:
        cut();
        return true;
    case ui::EditAction::Paste:
        paste();
        return true;
    case ui::EditAction::Delete:
        deleteSelection();
        return true;
    }
    return false;
}

void TroviTextView::copy() {
    Range r = m_selectedRange;
    if (r.location > m_text.length())
        return;
    r.length = std::min(r.length, m_text.length() - r.location);
    ui::Pasteboard::general().setString(gfx::toUTF8(m_text.utf16().substr(r.location, r.length)));
}

void TroviTextView::select() {
    Range word = characterRangeAtPoint(caretFrameInView().center());
    if (word.location != Range::NotFound)
        setSelectedRange(word);
    watchMenuHiding();
}

void TroviTextView::selectAll() {
    const std::u16string& s = m_text.utf16();
    std::size_t start = 0, end = s.size();
    while (start < end && isTrimmed(s[start]))
        ++start;
    while (end > start && isTrimmed(s[end - 1]))
        --end;
    // The first place the trimmed text occurs is where it starts.
    setSelectedRange({start, end - start});
    watchMenuHiding();
}

void TroviTextView::watchMenuHiding() {
    if (m_menuHideObserver)
        return;
    std::weak_ptr<ui::View> weak = weak_from_this();
    m_menuHideObserver = ui::EditMenu::shared().addHideObserver([weak] {
        if (auto self = std::static_pointer_cast<TroviTextView>(weak.lock()))
            self->menuDidHide();
    });
}

void TroviTextView::menuDidHide() {
    if (m_menuHideObserver) {
        // Not from inside the observer list's own call: the menu copies its list before calling.
        ui::EditMenu::shared().removeHideObserver(m_menuHideObserver);
        m_menuHideObserver = 0;
    }
    if (m_selectionView)
        showMenu();
}
