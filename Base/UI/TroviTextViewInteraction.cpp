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
    selectedRange_ = range;
    selectionChangedNotify(notify);
}

// An absent range is stored as {0, 0}, so passing nullopt leaves a caret place at the start of the
// text, not a state without a selection.
void TroviTextView::setSelectedTextRange(std::optional<TroviIndexedRange> range, bool notify) {
    setSelectedRange(range ? range->range : Range{0, 0}, notify);
}

std::optional<TroviIndexedRange> TroviTextView::selectedTextRange() const {
    return TroviIndexedRange::rangeWithNSRange(selectedRange_);
}

// Brings the views into line with selectedRange_ and editing_. setSelectedRange() stores the range
// and then comes here, so code that wrote selectedRange_ directly would leave the old selection or
// caret on screen. With notify false the views are still updated and just the delegate call is
// left out.
void TroviTextView::selectionChangedNotify(bool notify) {
    if (!editing_ && caretView_)
        caretView_->removeFromSuperview();
    // A correction menu sets this flag, and canPerformAction() refuses every action while it
    // stands, so a change of selection is what lets the edit menu offer its actions again.
    ignoreSelectionMenu_ = false;

    if (selectedRange_.length > 0) {
        // With text selected a press counts at once, so an end can be dragged without a wait.
        // longPressShouldBegin() then confines such presses to the neighbourhood of the selection;
        // the half second comes back when the selection is empty.
        longPress_->minimumPressDuration = 0;
        if (caretView_ && caretView_->superview())
            caretView_->removeFromSuperview();
        if (!selectionView_ && contentView_) {
            selectionView_ = std::make_shared<TroviSelectionView>(contentView_->bounds());
            contentView_->addSubview(selectionView_);
        }
        if (selectionView_)
            selectionView_->setBeginCaret(caretRectForIndex(selectedRange_.location),
                                           caretRectForIndex(selectedRange_.end()));
        if (contentView_)
            contentView_->setNeedsDisplay();
    } else {
        if (selectionView_) {
            selectionView_->removeFromSuperview();
            selectionView_.reset();
        }
        // Only an editing view shows its caret.
        if (caretView_ && editing_) {
            if (!caretView_->superview() && contentView_)
                contentView_->addSubview(caretView_);
            caretView_->setFrame(flippedContentRect(caretRectForIndex(selectedRange_.location)));
            caretView_->delayBlink();
            // Keep the caret and the lines above it in sight.
            Rect caret = contentView_->convertRectTo(caretView_->frame(), this);
            scrollRectToVisible(caret.offsetBy(0, -2 * font_.lineHeight()), true);
        }
        if (contentView_)
            contentView_->setNeedsDisplay();
        longPress_->minimumPressDuration = 0.5;
    }

    if (notify)
        callDelegate(TroviTextViewDelegate::DidChangeSelection,
                     [this](TroviTextViewDelegate& d) { d.troviTextViewDidChangeSelection(*this); });
    if (markedRange_.location != Range::NotFound && contentView_)
        contentView_->setNeedsDisplay();
}

// --- Links and highlights ---

bool TroviTextView::selectedBackgroundColorAtIndex(std::size_t index) {
    if (index >= text_.length())
        return false;
    Range range;
    gfx::AttributeValue value =
        text_.attributeAt(TroviBackgroundColorAttribute, index, &range, Range{0, text_.length()});
    const gfx::Color* color = std::get_if<gfx::Color>(&value);
    if (!color)
        return false;
    gfx::Color tapped = *color;
    callDelegate(TroviTextViewDelegate::DidSelectBackgroundColor,
                 [&](TroviTextViewDelegate& d) { d.didSelectBackgroundColor(*this, tapped, range); });
    return true;
}

// A link stored as an attribute wins over one detected in the text, and it is read at the word's
// first character, whichever character index points to. Detection sees just that word, and phone
// numbers are passed over.
std::optional<std::string> TroviTextView::linkAtIndex(std::size_t index) const {
    Range word = characterRangeAtIndex(index);
    if (word.location == Range::NotFound || word.length == 0)
        return std::nullopt;
    if (const std::string* url = text_.get<std::string>(gfx::attr::Link, word.location); url && !url->empty())
        return *url;
    std::u16string within = text_.utf16().substr(word.location, word.length);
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
    // The address of menuRequests_ is the key under which this view's delayed menus are queued.
    // Edit and correction menus both use it, so one call drops whichever is waiting.
    fnd::RunLoop::main().cancelPreviousPerformRequests(&menuRequests_);
}

void TroviTextView::showMenuAfter(double delay) {
    std::weak_ptr<ui::View> weak = weak_from_this();
    fnd::RunLoop::main().performAfterDelay(delay, &menuRequests_, [weak] {
        if (auto self = std::static_pointer_cast<TroviTextView>(weak.lock()))
            self->showMenu();
    });
}

// The tap that gives an editable view the focus does no more than that. Later taps clear the old
// correction and selection, offer the place to the delegate as a link or highlight if not editing,
// and then choose a menu and move the caret. A link or highlight that was found ends the tap
// before the caret moves.
void TroviTextView::tap(ui::GestureRecognizer& recognizer) {
    if (editable_ && !isFirstResponder()) {
        becomeFirstResponder();
        return;
    }
    cancelPendingMenus();
    setCorrectionRange({Range::NotFound, 0});
    // Collapsing to the start comes before the comparison with i below. With {4, 5} selected the
    // range becomes {4, 0}, so if no menu is up a tap at index 4 asks for the edit menu, while one
    // at index 7 asks for the correction menu when editing.
    if (selectedRange_.length > 0)
        setSelectedRange({selectedRange_.location, 0});

    std::size_t i = closestWhiteSpaceIndexToPoint(recognizer.location());
    if ((answers_ & TroviTextViewDelegate::DidSelectURL) && !editing_ && selectedLinkAtIndex(i))
        return;
    if ((answers_ & TroviTextViewDelegate::DidSelectBackgroundColor) && !editing_ &&
        selectedBackgroundColorAtIndex(i))
        return;

    ui::EditMenu& menu = ui::EditMenu::shared();
    if (menu.isVisible())
        menu.hide();
    else if (i == selectedRange_.location)
        showMenuAfter(0.35);
    else if (editing_) {
        std::weak_ptr<ui::View> weak = weak_from_this();
        // showCorrectionMenu() reads selectedRange_ when it runs, by which time the caret has been
        // moved to i further down, so it checks the word at the tapped place.
        fnd::RunLoop::main().performAfterDelay(0.35, &menuRequests_, [weak] {
            if (auto self = std::static_pointer_cast<TroviTextView>(weak.lock()))
                self->showCorrectionMenu();
        });
    }

    selectionWillChange();
    markedRange_ = {Range::NotFound, 0};
    setSelectedRange({i, 0});
    selectionDidChange();
}

void TroviTextView::doubleTap(ui::GestureRecognizer& recognizer) {
    // The first tap of the pair may have queued a menu for its caret place; it must go before the
    // word is selected, or it would come up as well.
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

// While text is selected the press needs no holding time, so this check keeps it from claiming
// touches all over the view. The selection's frame is converted to this view's coordinates and
// widened by SelectionReach on each side: a frame from x 50 to 150 accepts 30 to 170.
bool TroviTextView::longPressShouldBegin(ui::GestureRecognizer& recognizer) {
    if (selectedRange_.length == 0 || !selectionView_)
        return true;
    Rect area = selectionView_->superview()
                    ? selectionView_->superview()->convertRectTo(selectionView_->frame(), this)
                    : selectionView_->frame();
    area = area.insetBy(-SelectionReach, -SelectionReach);
    Point p = recognizer.location();
    return p.x >= area.minX() && p.x <= area.maxX() && p.y >= area.minY() && p.y <= area.maxY();
}

void TroviTextView::longPress(ui::GestureRecognizer& recognizer) {
    ui::GestureState state = recognizer.state();
    // Every state but Began and Changed closes the lens, but only Ended brings up the menu, so a
    // cancelled press leaves the selection without one. Dropping textWindow_ makes the next press
    // fetch and prepare the window again through troviTextWindow().
    if (state != ui::GestureState::Began && state != ui::GestureState::Changed) {
        if (caretView_)
            caretView_->delayBlink();
        if (textWindow_)
            textWindow_->hide();
        textWindow_.reset();
        if (state == ui::GestureState::Ended && selectedRange_.length > 0)
            showMenu();
        return;
    }
    bool began = state == ui::GestureState::Began;
    if (ui::EditMenu::shared().isVisible())
        ui::EditMenu::shared().hide();
    Point p = recognizer.location();
    bool selection = selectionView_ != nullptr;
    if (!selection && caretView_)
        caretView_->show();

    auto window = troviTextWindow();
    window->updateWindowTransform();
    window->setType(selection ? TroviTextWindow::Magnifier : TroviTextWindow::Loupe);
    std::size_t i = closestIndexToPoint({p.x, p.y - FingerOffset});

    Rect lens;
    if (!selection) {
        setSelectedRange({i, 0});
        Point inWindow = convertPointTo(p, nullptr);
        lens = {inWindow, caretView_ ? caretView_->frame().size : gfx::Size{}};
    } else {
        std::size_t s = selectedRange_.location, n = selectedRange_.length, length = text_.length();
        // The half of the selection the press starts in decides which end moves. For {10, 6} the
        // middle is 13: index 14 moves the end, 13 or less the start. This is settled at Began and
        // kept in the window, so crossing the middle later does not switch ends.
        if (began)
            window->setSelectionType(s + n / 2 < i ? TroviTextWindow::MovingEnd : TroviTextWindow::MovingStart);
        std::size_t edge;
        if (window->selectionType() == TroviTextWindow::MovingEnd) {
            // At least one character stays selected.
            long moved = std::min(long(i) - long(s), long(length - s));
            // moved is signed because i may lie before s. With s 10 in a text of 30, an i of 8
            // gives -2, raised here to a length of 1; unsigned values would wrap and select
            // through to the end.
            std::size_t newLength = std::size_t(std::max(1L, moved));
            setSelectedRange({s, newLength});
            edge = s + newLength;
        } else {
            // The end e stays fixed while the start moves, again leaving one character: for {10,
            // 6} e is 16, so an i of 20 gives a start of 15 and a length of 1.
            std::size_t e = s + n;
            std::size_t start = std::min(i, e - 1);
            setSelectedRange({start, std::min(e - start, length)});
            edge = start;
        }
        lens = contentView_->convertRectTo(flippedContentRect(caretRectForIndex(edge)), nullptr);
    }
    // At Began the window animates the lens in, and renderWithContentView() returns early until
    // that is done. Moves in that short time change the selection but not the picture in the lens.
    if (began)
        window->showFromView(*contentView_, lens);
    else
        window->renderWithContentView(*contentView_, lens);
}

// Prefers the window held for the current press, then one already among the application's windows,
// and makes a new one last, so text views can share it. A newly fetched window starts hidden until
// showFromView() reveals it, and gets its level again because hiding the lens puts it back to
// normal.
std::shared_ptr<TroviTextWindow> TroviTextView::troviTextWindow() {
    if (textWindow_)
        return textWindow_;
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
    textWindow_ = window;
    return window;
}

// --- Edit menu ---

Rect TroviTextView::caretFrameInView() const {
    // Without a caret view (read-only), where the caret would stand.
    if (caretView_ && caretView_->superview())
        return caretView_->superview()->convertRectTo(caretView_->frame(), this);
    return contentRectToView(caretRectForIndex(selectedRange_.location));
}

// Picks what the menu points at: the selection, else the word being corrected while editing, else
// the caret.
Rect TroviTextView::menuPresentationRect() const {
    if (selectedRange_.length > 0) {
        if (selectionView_ && contentView_)
            return contentView_->convertRectTo(selectionView_->frame(), this);
        return firstRectForNSRange(selectedRange_).value_or(Rect{});
    }
    if (editing_ && correctionRange_.location != Range::NotFound)
        return firstRectForNSRange(correctionRange_).value_or(Rect{});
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
        // The blocks may outlive the view, so they hold it weakly and answer false once it is
        // gone. What is offered follows the view's state at the moment of asking.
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
    if (correctionRange_.location != Range::NotFound || ignoreSelectionMenu_)
        return false;
    bool selection = selectedRange_.length > 0;
    switch (action) {
    case ui::EditAction::Cut:
        return selection && editing_;
    case ui::EditAction::Copy:
        return selection;
    case ui::EditAction::Select:
    case ui::EditAction::SelectAll:
        return !selection && text_.length() > 0;
    case ui::EditAction::Paste:
        return editing_ && ui::Pasteboard::general().hasString();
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
    Range r = selectedRange_;
    // This check must come before the subtraction, which would wrap for a location beyond the
    // text. A range {8, 10} in a text of 12 is then cut to 4 characters.
    if (r.location > text_.length())
        return;
    r.length = std::min(r.length, text_.length() - r.location);
    ui::Pasteboard::general().setString(gfx::toUTF8(text_.utf16().substr(r.location, r.length)));
}

void TroviTextView::select() {
    Range word = characterRangeAtPoint(caretFrameInView().center());
    if (word.location != Range::NotFound)
        setSelectedRange(word);
    watchMenuHiding();
}

// Leaves blanks at both ends out: two spaces, "hi there" and a line break give {2, 8}. In a text
// of nothing but blanks start runs up to end, so the result is an empty range after the last
// character.
void TroviTextView::selectAll() {
    const std::u16string& s = text_.utf16();
    std::size_t start = 0, end = s.size();
    while (start < end && isTrimmed(s[start]))
        ++start;
    while (end > start && isTrimmed(s[end - 1]))
        --end;
    // The first place the trimmed text occurs is where it starts.
    setSelectedRange({start, end - start});
    watchMenuHiding();
}

// Lets the menu come back after Select or Select All: once it hides, menuDidHide() shows it again
// for the new selection. A non-zero menuHideObserver_ means an observer is registered already, so
// a second request adds none.
void TroviTextView::watchMenuHiding() {
    if (menuHideObserver_)
        return;
    std::weak_ptr<ui::View> weak = weak_from_this();
    menuHideObserver_ = ui::EditMenu::shared().addHideObserver([weak] {
        if (auto self = std::static_pointer_cast<TroviTextView>(weak.lock()))
            self->menuDidHide();
    });
}

// Works once for each registration. Were the observer left in place, later hidings of the menu,
// including the one showMenu() does itself, would bring it up again.
void TroviTextView::menuDidHide() {
    if (menuHideObserver_) {
        // Not from inside the observer list's own call: the menu copies its list before calling.
        ui::EditMenu::shared().removeHideObserver(menuHideObserver_);
        menuHideObserver_ = 0;
    }
    if (selectionView_)
        showMenu();
}
