// The rich text view's companions (caret, selection edges, lenses) and its touches, edit menu and delegate,
// driven as a user would through the headless driver.
#include "Base/UI/TroviCaretView.h"
#include "Base/UI/TroviLensView.h"
#include "Base/UI/TroviSelectionView.h"
#include "Base/UI/TroviTextWindow.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Pasteboard.h"
#include "tests/Base/UI/TroviTextFixture.h"

#include <cmath>

using gfx::Range;
using gfx::Rect;

namespace {

// Takes the titles in the menu's own order, so comparing the result with a vector checks both
// which actions are offered and how they are ordered. It doesn't look at whether the menu is
// visible, which the tests ask separately.
std::vector<std::string> interactionMenuTitles() {
    std::vector<std::string> titles;
    for (ui::EditAction action : ui::EditMenu::shared().actions())
        titles.push_back(ui::EditMenu::title(action));
    return titles;
}

// Adds one for each listed window whose dynamic_cast succeeds. It doesn't ask isHidden, so a lens
// window that is listed but hidden counts too.
std::size_t lensWindowCount() {
    std::size_t count = 0;
    for (ui::Window* w : ui::Application::shared().windows())
        count += dynamic_cast<TroviTextWindow*>(w) != nullptr;
    return count;
}

} // namespace

// Turns words into touches: line() shows a text and returns its first baseline, and over() makes a
// screen point from that baseline. The baseline belongs to the text last shown, so a test that
// shows another text must measure again, unless the text is the same.
class TroviTextTouchTest : public TroviTextTest {
protected:
    // "alpha beta gamma delta" on one line; its baseline.
    double line(const std::string& text = "alpha beta gamma delta") {
        show(text);
        return layoutOf(view->attributedString()).lines()[0].origin.y;
    }
    // The screen point over the text from the line's start, on the first half or the second of a word.
    gfx::Point over(double baseline, const std::string& before, const std::string& word, double fraction) {
        // before must hold everything left of the word, spaces included. With "alpha ", "beta" and
        // 0.3 the point lies 30% into "beta", nearest to the boundary at index 6; with 0.8 it is
        // nearest to the one at index 10.
        return screen(pointOnLine(baseline, widthOf(before) + widthOf(word) * fraction));
    }
};

// --- Companions ---

TEST_F(TroviTextTest, TheCaretStaysSolidAfterEachMoveThenBlinksOnceASecond) {
    auto caret = std::make_shared<TroviCaretView>(Rect{10, 10, 3, 20});
    EXPECT_EQ(caret->backgroundColor(), TroviTextView::caretColor());
    driver.mainWindow().addSubview(caret);
    // Reads the presentation's opacity, the animated value, after moving the clock on. The waits
    // add up: the first five calls read at 0.3, 0.7, 1.3, 1.7 and 2.3 s. Blinking begins at 0.6 s
    // with a period of one second, so the last four fall 0.1, 0.7, 0.1 and 0.7 s into a cycle.
    auto opacityAfter = [&](double seconds) {
        driver.wait(seconds);
        return caret->presentation().opacity;
    };
    EXPECT_EQ(opacityAfter(0.3), 1);
    EXPECT_EQ(opacityAfter(0.4), 1) << "0.7 s: blinking began, still lit for its first third";
    EXPECT_NEAR(opacityAfter(0.6), 0, 0.01) << "1.3 s: dark";
    EXPECT_EQ(opacityAfter(0.4), 1) << "1.7 s: lit again, a second after it began";
    EXPECT_NEAR(opacityAfter(0.6), 0, 0.01);

    // The move comes at 2.3 s and must start the cycle anew. The dark reading 1.3 s later is the
    // proof: the old cycle, begun at 0.6 s, would be starting a new period at 3.6 s and would be
    // lit.
    caret->delayBlink(); // a move
    EXPECT_EQ(opacityAfter(0.5), 1) << "solid again for 0.6 s";
    EXPECT_NEAR(opacityAfter(0.8), 0, 0.01);
    caret->show();
    EXPECT_EQ(opacityAfter(0.8), 1) << "shown: no blinking";
    // Blinking is set going again first, because show() had stopped it and the removal would
    // otherwise have nothing to stop.
    caret->delayBlink();
    caret->removeFromSuperview();
    EXPECT_FALSE(caret->layer().hasAnimations()) << "out of its view, it stops";
}

TEST_F(TroviTextTest, SelectionEdgesAndDragDotsStandOnTheTwoCaretRectangles) {
    show("alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron pi rho sigma");
    // Location 6 and length 44 put the two edges at the carets for indexes 6 and 50. The text has
    // to wrap between them, or the frame checks below could not tell the start's line from the
    // end's.
    view->setSelectedRange({6, 44});
    auto selection = view->selectionView();
    ASSERT_TRUE(selection);
    EXPECT_EQ(selection->superviewPointer(), view->textContentView().get());
    // Caret rectangles measure y from the bottom of the content, whereas view frames measure it
    // from the top. They must be flipped before they can be compared with the selection view's
    // frame, which lies in the content view.
    Rect begin = view->flippedContentRect(view->caretRectForIndex(6));
    Rect end = view->flippedContentRect(view->caretRectForIndex(50));
    ASSERT_LT(begin.y(), end.y()) << "the selection runs over two lines";

    // From the top of the start's edge to the bottom of the end's, between their left sides.
    Rect frame = selection->frame();
    EXPECT_NEAR(frame.minY(), begin.minY(), 1e-9);
    EXPECT_NEAR(frame.maxY(), end.maxY(), 1e-9);
    EXPECT_NEAR(frame.minX(), std::min(begin.x(), end.x()), 1e-9);
    EXPECT_NEAR(frame.maxX(), std::max(begin.x(), end.x()), 1e-9);
    // The edges are subviews of the selection view, so their frames are the caret rectangles less
    // its origin. The frame is bounded by the carets' left sides, so the caret standing further
    // right begins at the frame's right side and reaches beyond it.
    EXPECT_EQ(selection->leftCaret()->frame(), begin.offsetBy(-frame.x(), -frame.y()));
    EXPECT_EQ(selection->rightCaret()->frame(), end.offsetBy(-frame.x(), -frame.y()));
    EXPECT_EQ(selection->leftCaret()->backgroundColor(), TroviTextView::caretColor());

    // The start's dot overlaps the top of its edge by 5 points, the end's hangs under its edge.
    Rect leftDot = selection->leftDot()->frame(), rightDot = selection->rightDot()->frame();
    ASSERT_FALSE(leftDot.isEmpty());
    EXPECT_NEAR(leftDot.midX(), selection->leftCaret()->frame().midX(), 1e-9);
    EXPECT_NEAR(leftDot.maxY(), selection->leftCaret()->frame().y() + 5, 1e-9);
    EXPECT_NEAR(rightDot.midX(), selection->rightCaret()->frame().midX(), 1e-9);
    EXPECT_NEAR(rightDot.y(), selection->rightCaret()->frame().maxY(), 1e-9);

    // Moving the selection moves the same edges; collapsing it takes them away.
    auto left = selection->leftCaret();
    view->setSelectedRange({0, 5});
    EXPECT_EQ(view->selectionView(), selection);
    EXPECT_EQ(selection->leftCaret(), left);
    // The caret before index 0 stands at the line's start, so the frame moves to x 0 along with
    // the selection.
    EXPECT_EQ(selection->frame().x(), 0);
    view->setSelectedRange({3, 0});
    EXPECT_FALSE(view->selectionView());
    // The test's own pointer keeps the selection view alive after the text view has let go of it,
    // so its missing superview can still be checked.
    EXPECT_EQ(selection->superviewPointer(), nullptr);
}

TEST_F(TroviTextTest, TheLensesArePlacedNearTheTopWithoutLeavingTheScreen) {
    show("alpha beta gamma delta");
    auto window = view->troviTextWindow();
    auto content = view->textContentView();
    EXPECT_TRUE(window->isHidden());
    EXPECT_EQ(window->windowLevel(), ui::Window::LevelStatusBar);

    window->hide();
    EXPECT_FALSE(window->lensView()) << "hiding without a lens does nothing";

    // The type is set before the lens is shown, since it decides which class of lens comes up: a
    // TroviLoupeView here, a TroviMagnifyView further down.
    window->setType(TroviTextWindow::Loupe);
    // Showing has two stages. The window is unhidden at once, but isShowing() turns true only when
    // the lens has come in, hence the wait before the lens is examined.
    window->showFromView(*content, {100, 30, 0, 0});
    EXPECT_FALSE(window->isHidden()) << "the window shows while a lens is up";
    EXPECT_FALSE(window->isShowing()) << "until the lens is in";
    driver.wait(0.2);
    ASSERT_TRUE(window->isShowing());
    auto loupe = window->lensView();
    ASSERT_TRUE(std::dynamic_pointer_cast<TroviLoupeView>(loupe));
    // The loupe's left side is 64 points left of the point looked at and its top 137 above it:
    // {200, 300} gives {136, 163}, as below. Here x is 100 - 64 = 36, while y would be 30 - 137 =
    // -107 and is held at -40.
    EXPECT_EQ(loupe->frame(), (Rect{36, -40, 127, 127})) << "30 points from the top: no higher than -40";
    EXPECT_TRUE(loupe->contentImage()) << "filled once in";
    EXPECT_EQ(loupe->contentImage()->size(), (gfx::Size{127, 127}));

    window->showFromView(*content, {200, 300, 0, 0});
    driver.wait(0.2);
    EXPECT_EQ(window->lensView(), loupe);
    EXPECT_EQ(loupe->frame(), (Rect{36, -40, 127, 127})) << "showing while shown does nothing";
    // Moving a lens that is already up is the work of renderWithContentView, not of a second
    // showFromView, so code that follows a finger has to call this one.
    window->renderWithContentView(*content, {200, 300, 0, 0});
    EXPECT_EQ(loupe->frame(), (Rect{136, 163, 127, 127}));

    // Hiding also takes time: the lens, the window's visibility and its level are checked after
    // the wait. The level ends at normal, not at the status bar level it had at the start of the
    // test.
    window->hide();
    driver.wait(0.2);
    EXPECT_FALSE(window->isShowing());
    EXPECT_FALSE(window->lensView());
    EXPECT_TRUE(window->isHidden());
    EXPECT_EQ(window->windowLevel(), ui::Window::LevelNormal);

    window->setType(TroviTextWindow::Magnifier);
    window->showFromView(*content, {100, 20, 3, 20});
    driver.wait(0.2);
    auto magnifier = window->lensView();
    ASSERT_TRUE(std::dynamic_pointer_cast<TroviMagnifyView>(magnifier));
    // The magnifier is centred on the caret rectangle and stands on its top: x is 100 + 1.5 - 72.5
    // = 29, and y is the rectangle's y less the height of 59. For 300 that gives 241; for 20 it
    // gives -39 and for 10 it gives -49, both raised to 0.
    EXPECT_EQ(magnifier->frame(), (Rect{29, 0, 145, 59})) << "clamped to the top when shown and updated";
    window->renderWithContentView(*content, {100, 300, 3, 20});
    EXPECT_EQ(magnifier->frame(), (Rect{29, 241, 145, 59}));
    window->renderWithContentView(*content, {100, 10, 3, 20});
    EXPECT_EQ(magnifier->frame().y(), 0);
    window->hide();
    driver.wait(0.2);
}

TEST_F(TroviTextTest, OneLensWindowServesEveryTextView) {
    auto first = view->troviTextWindow();
    // Counted only after the first view has been asked for its window, so the count already
    // includes it and any later rise would mean a second one.
    std::size_t windows = lensWindowCount();
    EXPECT_GE(windows, 1u);
    {
        auto other = std::make_shared<TroviTextView>(Rect{0, 0, 320, 100});
        driver.mainWindow().addSubview(other);
        EXPECT_EQ(other->troviTextWindow(), first) << "found among the application's windows";
        other->removeFromSuperview();
    }
    view.reset();
    view = std::make_shared<TroviTextView>(Rect{0, 0, 320, 100});
    driver.mainWindow().addSubview(view);
    EXPECT_EQ(view->troviTextWindow(), first) << "it stays when its text views go";
    EXPECT_EQ(lensWindowCount(), windows);
}

// --- Touches ---

TEST_F(TroviTextTouchTest, ATapLooksUpTheHighlightAtTheNearestWordBoundary) {
    gfx::Color yellow = gfx::Color::rgb(1, 1, 0.4), green = gfx::Color::rgb(0.6, 1, 0.4);
    gfx::AttributedString text = styled("alpha beta gamma delta epsilon");
    text.addAttribute(TroviBackgroundColorAttribute, yellow, {6, 4});
    // "gamma" is 11 to 15, and the next passage takes the space at 16 and "delta" up to 21. Both
    // are green and they touch, so they are reported as location 11, length 5 + 6 = 11. The yellow
    // space at 22 ends the run.
    text.addAttribute(TroviBackgroundColorAttribute, green, {11, 5});
    text.addAttribute(TroviBackgroundColorAttribute, green, {16, 6});
    text.addAttribute(TroviBackgroundColorAttribute, yellow, {22, 1});
    show(text);
    double baseline = layoutOf(view->attributedString()).lines()[0].origin.y;

    driver.tap(over(baseline, "alpha ", "beta", 0.3));
    EXPECT_EQ(delegate->take(), (std::vector<std::string>{"highlight 6,4"}));
    EXPECT_EQ(delegate->highlightColors.back(), yellow);
    EXPECT_EQ(view->selectedRange(), (Range{0, 0})) << "a reported highlight leaves the caret";

    // The second half of the word looks after it: the space is not highlighted, so the caret moves there.
    driver.advance(1);
    driver.tap(over(baseline, "alpha ", "beta", 0.8));
    EXPECT_EQ(delegate->take(), (std::vector<std::string>{"selection 10,0"}));

    // Neighbouring passages of one colour are one range; a passage of another colour ends it.
    driver.advance(1);
    driver.tap(over(baseline, "alpha beta ", "gamma", 0.2));
    EXPECT_EQ(delegate->take(), (std::vector<std::string>{"highlight 11,11"}));
    EXPECT_EQ(delegate->highlightColors.back(), green);

    // A delegate that does not answer hears nothing, and the caret moves.
    delegate->answers = TroviTextViewDelegate::DidChangeSelection;
    // The answers change before the delegate is set again, so the case holds whether the view asks
    // for them at that moment or at the tap.
    view->setDelegate(delegate);
    // A second between taps keeps them single taps; close together, two could be taken for a
    // double tap, which selects a word.
    driver.advance(1);
    driver.tap(over(baseline, "alpha ", "beta", 0.3));
    EXPECT_EQ(delegate->take(), (std::vector<std::string>{"selection 6,0"}));
}

TEST_F(TroviTextTouchTest, LinkTapsReachOnlyADelegateThatAnswersThem) {
    gfx::AttributedString text = styled("www.example.com info@ex.com site");
    text.addAttribute(gfx::attr::Link, std::string("https://sarvik.example/page"), {28, 4});
    show(text);
    // over() adds up widths along one line. If the text wrapped, the points for the later words
    // would miss them.
    ASSERT_EQ(layoutOf(view->attributedString()).lines().size(), 1u);
    double baseline = layoutOf(view->attributedString()).lines()[0].origin.y;

    driver.tap(over(baseline, "www.example.com info@ex.com ", "site", 0.3));
    EXPECT_EQ(delegate->take(), (std::vector<std::string>{"url https://sarvik.example/page"}));
    driver.advance(1);
    driver.tap(over(baseline, "", "www.example.com", 0.2));
    EXPECT_EQ(delegate->take(), (std::vector<std::string>{"url http://www.example.com"}))
        << "a detected address, found again within the tapped word";
    driver.advance(1);
    driver.tap(over(baseline, "www.example.com ", "info", 0.2));
    EXPECT_EQ(delegate->take(), (std::vector<std::string>{"url mailto:info@ex.com"}));
    EXPECT_EQ(view->linkAtIndex(30), std::optional<std::string>("https://sarvik.example/page"));
    EXPECT_EQ(view->linkAtIndex(17), std::optional<std::string>("mailto:info@ex.com"));
    // Only within the tapped word: a word holding no address is no link.
    show("see example.com/page or this");
    // Index 25 lies in "this" and index 1 in "see". The address between them, 4 to 19, must not be
    // picked up from either word.
    EXPECT_EQ(view->linkAtIndex(25), std::nullopt);
    EXPECT_EQ(view->linkAtIndex(1), std::nullopt);

    // The same text is shown again, so the baseline measured above still holds for the tap.
    show(text);
    delegate->answers = TroviTextViewDelegate::DidChangeSelection;
    view->setDelegate(delegate);
    driver.advance(1);
    driver.tap(over(baseline, "www.example.com info@ex.com ", "site", 0.3));
    EXPECT_EQ(delegate->take(), (std::vector<std::string>{"selection 28,0"}));
}

TEST_F(TroviTextTouchTest, ATapOnPlainTextWithASelectionReportsTwoSelectionChanges) {
    show("alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron pi rho sigma tau");
    gfx::TextLayout laid = layoutOf(view->attributedString());
    ASSERT_GE(laid.lines().size(), 3u);
    view->setSelectedRange({6, 4});
    // Empties the log of the "selection 6,4" report that the setter just made, leaving only what
    // the tap causes.
    delegate->take();
    // Far from the selection, on the third line: a tap, not a drag of an edge.
    driver.tap(screen(pointOnLine(laid.lines()[2].origin.y, 2)));
    std::size_t third = laid.lines()[2].range.location;
    // The tap first collapses the selection to its start, 6, and then puts the caret at the tapped
    // place. Two points into the third line, the nearest word boundary is the line's first index.
    EXPECT_EQ(delegate->take(),
              (std::vector<std::string>{"selection 6,0", "selection " + std::to_string(third) + ",0"}));
    EXPECT_FALSE(view->selectionView());
    // Without a selection a long press takes half a second again. While text is selected the
    // duration is 0, so that an edge can be dragged at once; losing the selection has to restore
    // it.
    EXPECT_EQ(view->longPressGestureRecognizer()->minimumPressDuration, 0.5);
}

TEST_F(TroviTextTouchTest, ADoubleTapSelectsAWordAlsoBelowTheLastLine) {
    double baseline = line("alpha beta gamma");
    driver.doubleTap(over(baseline, "alpha ", "beta", 0.5));
    EXPECT_EQ(view->selectedRange(), (Range{6, 4}));
    EXPECT_EQ(view->longPressGestureRecognizer()->minimumPressDuration, 0) << "an edge drags at once";
    EXPECT_FALSE(ui::EditMenu::shared().isVisible());
    driver.wait(0.15);
    ASSERT_TRUE(ui::EditMenu::shared().isVisible()) << "after a tenth of a second";
    EXPECT_EQ(interactionMenuTitles(), (std::vector<std::string>{"Copy"}));

    // Below the last line: the text's end, so its last word.
    ui::EditMenu::shared().hide();
    driver.advance(1);
    // A point under all lines gives the text's length as its index, 16 here. A word includes its
    // end, and "gamma" ends at 16, so it is taken. In "alpha beta." the length is 11 but "beta"
    // ends at 10, so no word holds the index.
    driver.doubleTap(screen({100, 380}));
    EXPECT_EQ(view->selectedRange(), (Range{11, 5}));

    // A text ending in punctuation has no word at its end: nothing is selected.
    line("alpha beta.");
    driver.advance(1);
    driver.doubleTap(screen({100, 380}));
    EXPECT_EQ(view->selectedRange(), (Range{11, 0}));
    driver.wait(0.5);
}

TEST_F(TroviTextTouchTest, ALongPressPlacesTheCaretUnderTheLoupe) {
    show("alpha beta gamma delta\nepsilon zeta eta theta");
    gfx::TextLayout laid = layoutOf(view->attributedString());
    double first = laid.lines()[0].origin.y;
    // 20 points under the first line: the lens looks at the text above the finger.
    gfx::Point finger = screen(pointOnLine(first + 20, widthOf("alpha be")));
    driver.touchDown(finger);
    driver.wait(0.4);
    auto window = view->troviTextWindow();
    EXPECT_TRUE(window->isHidden()) << "not before half a second";
    // The two waits make 0.7 s, past the half second that the first one, at 0.4 s, had not
    // reached.
    driver.wait(0.3);
    // Index 8 is in the middle of "beta". Unlike a tap, which goes to the nearest word boundary, a
    // long press places the caret between any two letters.
    EXPECT_EQ(view->selectedRange(), (Range{8, 0}));
    EXPECT_FALSE(window->isHidden());
    EXPECT_EQ(window->type(), TroviTextWindow::Loupe);
    ASSERT_TRUE(std::dynamic_pointer_cast<TroviLoupeView>(window->lensView()));
    EXPECT_TRUE(window->isShowing());

    driver.touchMove(screen(pointOnLine(first + 20, widthOf("alpha beta gam"))));
    EXPECT_EQ(view->selectedRange(), (Range{14, 0})) << "the caret follows the finger";
    driver.touchUp(screen(pointOnLine(first + 20, widthOf("alpha beta gam"))));
    // The lens needs this moment to go; the window is hidden and gives it up only afterwards.
    driver.wait(0.2);
    EXPECT_TRUE(window->isHidden());
    EXPECT_FALSE(window->lensView());
    EXPECT_FALSE(ui::EditMenu::shared().isVisible()) << "no menu for a caret";
}

TEST_F(TroviTextTouchTest, DraggingAnEdgeUnderTheMagnifierKeepsACharacter) {
    double baseline = line("alpha beta gamma delta");
    // A point 17 points under the baseline, at the x where the given text ends. "alpha beta" is
    // thus the selection's end edge at index 10, and "alpha " its start edge at index 6.
    auto below = [&](const std::string& before) { return screen(pointOnLine(baseline + 17, widthOf(before))); };

    view->setSelectedRange({6, 4});
    driver.touchDown(below("alpha beta"));
    auto window = view->troviTextWindow();
    EXPECT_EQ(window->type(), TroviTextWindow::Magnifier) << "at once, without waiting";
    EXPECT_EQ(window->selectionType(), TroviTextWindow::MovingEnd);
    driver.wait(0.2);
    ASSERT_TRUE(std::dynamic_pointer_cast<TroviMagnifyView>(window->lensView()));
    // The finger stands at index 14, so the selection becomes 14 - 6 = 8 long. At "al", index 2,
    // the end would pass the start and is held at 7, which leaves a length of 1.
    driver.touchMove(below("alpha beta gam"));
    EXPECT_EQ(view->selectedRange(), (Range{6, 8}));
    driver.touchMove(below("al"));
    EXPECT_EQ(view->selectedRange(), (Range{6, 1})) << "the end stops one character after the start";
    driver.touchUp(below("al"));
    driver.settle();
    ASSERT_TRUE(ui::EditMenu::shared().isVisible()) << "the menu comes once the edge is let go";
    EXPECT_EQ(interactionMenuTitles(), (std::vector<std::string>{"Copy"}));
    driver.wait(0.2);

    ui::EditMenu::shared().hide(); // it stands under the text, where the finger goes next
    view->setSelectedRange({6, 4});
    driver.touchDown(below("alpha "));
    EXPECT_EQ(window->selectionType(), TroviTextWindow::MovingStart);
    // Index 20 lies past the selection's end at 10, so the start is held at 9. The fixed edge
    // never moves, whichever edge is dragged.
    driver.touchMove(below("alpha beta gamma del"));
    EXPECT_EQ(view->selectedRange(), (Range{9, 1})) << "the start stops one character before the end";
    driver.touchUp(below("alpha beta gamma del"));
    driver.wait(0.2);
    EXPECT_TRUE(window->isHidden());
}

TEST_F(TroviTextTouchTest, ALongPressBeginsOnlyNearTheSelection) {
    show("alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron pi rho sigma tau");
    gfx::TextLayout laid = layoutOf(view->attributedString());
    view->setSelectedRange({6, 4});
    driver.touchDown(screen(pointOnLine(laid.lines()[2].origin.y, 250)));
    // Longer than half a second, so the press is refused for its place and not for being too
    // short.
    driver.wait(0.7);
    EXPECT_EQ(view->selectedRange(), (Range{6, 4}));
    EXPECT_TRUE(view->troviTextWindow()->isHidden()) << "no lens far from the selection";
    driver.touchUp(screen(pointOnLine(laid.lines()[2].origin.y, 250)));
    driver.settle();
}

// --- Edit menu and setters ---

TEST_F(TroviTextTouchTest, TheEditMenuOffersCopySelectAndSelectAll) {
    // With an empty pasteboard, Paste could be refused for want of anything to paste. The check is
    // therefore repeated below with a string on it, which leaves the read-only view as the reason.
    ui::Pasteboard::general().clear();
    double baseline = line("  alpha beta gamma \n");
    // The flags follow the order of the checks below. A caret offers Select and Select All but no
    // Copy; a selection offers Copy alone.
    struct Case {
        Range selection;
        bool cut, copy, paste, select, selectAll, erase;
    };
    for (const Case& c : {Case{{3, 0}, false, false, false, true, true, false},
                          Case{{4, 3}, false, true, false, false, false, false}}) {
        view->setSelectedRange(c.selection, false);
        EXPECT_EQ(view->canPerformAction(ui::EditAction::Cut), c.cut);
        EXPECT_EQ(view->canPerformAction(ui::EditAction::Copy), c.copy);
        EXPECT_EQ(view->canPerformAction(ui::EditAction::Paste), c.paste);
        EXPECT_EQ(view->canPerformAction(ui::EditAction::Select), c.select);
        EXPECT_EQ(view->canPerformAction(ui::EditAction::SelectAll), c.selectAll);
        EXPECT_EQ(view->canPerformAction(ui::EditAction::Delete), c.erase);
    }
    ui::Pasteboard::general().setString("something");
    EXPECT_FALSE(view->canPerformAction(ui::EditAction::Paste)) << "nothing is pasted into a read-only view";

    // Copy puts the selected part on the pasteboard.
    view->setSelectedRange({8, 4});
    // The menu is asked for here but shown later, so the queue must be run with settle() before
    // "Copy" can be tapped.
    view->showMenu();
    EXPECT_FALSE(ui::EditMenu::shared().isVisible()) << "on the next turn of the main queue";
    driver.settle();
    ASSERT_TRUE(driver.tap("Copy"));
    EXPECT_EQ(ui::Pasteboard::general().string(), std::optional<std::string>("beta"));
    EXPECT_FALSE(ui::EditMenu::shared().isVisible());

    // A second tap on the caret asks for the menu; Select takes the word there and shows the menu again.
    gfx::Point onBeta = over(baseline, "  alpha ", "beta", 0.2);
    // Puts the caret elsewhere, so that the first tap on "beta" only moves it to 8. The second tap
    // then finds the caret already there, and that is what brings up the menu.
    view->setSelectedRange({0, 0}, false);
    driver.advance(1);
    driver.tap(onBeta);
    EXPECT_EQ(view->selectedRange(), (Range{8, 0}));
    driver.advance(1);
    driver.tap(onBeta);
    EXPECT_FALSE(ui::EditMenu::shared().isVisible());
    driver.wait(0.4);
    ASSERT_TRUE(ui::EditMenu::shared().isVisible());
    EXPECT_EQ(interactionMenuTitles(), (std::vector<std::string>{"Select", "Select All"}));
    ASSERT_TRUE(driver.tap("Select"));
    EXPECT_EQ(view->selectedRange(), (Range{8, 4}));
    driver.settle();
    ASSERT_TRUE(ui::EditMenu::shared().isVisible()) << "shown again for the selection";
    EXPECT_EQ(interactionMenuTitles(), (std::vector<std::string>{"Copy"}));

    // Select All takes the text without the white space around it.
    ui::EditMenu::shared().hide();
    view->setSelectedRange({3, 0});
    view->showMenu();
    driver.settle();
    ASSERT_TRUE(driver.tap("Select All"));
    // Two spaces lead, and "gamma" ends at 18, before the last space and the newline: 18 - 2 = 16.
    EXPECT_EQ(view->selectedRange(), (Range{2, 16}));
    driver.settle();
    EXPECT_EQ(interactionMenuTitles(), (std::vector<std::string>{"Copy"}));
    ui::EditMenu::shared().hide();
    // Hidden once more, it does not come back: the view watched for one hiding only.
    driver.settle();
    EXPECT_FALSE(ui::EditMenu::shared().isVisible());
}

TEST_F(TroviTextTest, SelectionSettersTellTheDelegateUnlessTold) {
    show("alpha beta gamma");
    view->setSelectedRange({1, 2});
    EXPECT_EQ(delegate->take(), (std::vector<std::string>{"selection 1,2"}));
    // The second argument silences the delegate only. The range and the selection view change just
    // as they do with a report.
    view->setSelectedRange({4, 3}, false);
    EXPECT_TRUE(delegate->take().empty());
    EXPECT_EQ(view->selectedRange(), (Range{4, 3}));
    EXPECT_TRUE(view->selectionView());
    view->setSelectedTextRange(std::nullopt, false);
    EXPECT_TRUE(delegate->take().empty()) << "cleared without a word";
    EXPECT_EQ(view->selectedRange(), (Range{0, 0}));
    EXPECT_FALSE(view->selectionView());
    view->setSelectedTextRange(TroviIndexedRange{{6, 4}});
    view->setSelectedTextRange(std::nullopt);
    // take() returns all that was logged since it was last called, so the setting and the clearing
    // appear together, in order. Clearing is reported as the empty range at 0.
    EXPECT_EQ(delegate->take(), (std::vector<std::string>{"selection 6,4", "selection 0,0"}));
    // Reports the present range even though nothing has changed since the last report.
    view->selectionChanged();
    EXPECT_EQ(delegate->take(), (std::vector<std::string>{"selection 0,0"}));
}
