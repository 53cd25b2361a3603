// The rich text view's editing mode: first responder, positions and ranges, typing, marked text, deleting,
// spelling and its correction menu, the editing commands.
#include "Base/UI/TroviCaretView.h"
#include "Platform/UI/Keyboard.h"
#include "Platform/UI/Pasteboard.h"
#include "Platform/UI/TextChecker.h"
#include "tests/Base/UI/TroviTextFixture.h"
#include "tests/Platform/UI/GoldenImage.h"

#include <filesystem>
#include <sstream>

using gfx::Range;

namespace {

// These tests put the rich text view into editing mode and drive it through a simulated keyboard,
// touches and direct calls, then compare text, selection, marked range, menu and drawn screen. Two
// recorders listen: one on the input side notes will and did calls, the other stands in as the
// view's delegate and decides whether editing may begin or end. Most tests start from a helper
// that sets a text, makes the view first responder and empties both logs, so that a log holds only
// what the test itself caused. Delays such as the one before the correction menu run on the
// driver's clock, so tests must advance it or wait.
class RecordingInput : public ui::TextInputDelegate {
public:
    std::vector<std::string> log;
    void selectionWillChange() override { log.push_back("selection will"); }
    void selectionDidChange() override { log.push_back("selection did"); }
    void textWillChange() override { log.push_back("text will"); }
    void textDidChange() override { log.push_back("text did"); }
};

// Adds the four editing flags to those of the base class, so text and selection changes still
// reach the same log, in order with begin and end. The two should-questions are answered from
// mayBegin and mayEnd and leave no entry in the log.
class EditingDelegate : public RecordingTextDelegate {
public:
    bool mayBegin = true, mayEnd = true;
    EditingDelegate() { answers |= ShouldBeginEditing | ShouldEndEditing | DidBeginEditing | DidEndEditing; }
    bool troviTextViewShouldBeginEditing(TroviTextView&) override { return mayBegin; }
    bool troviTextViewShouldEndEditing(TroviTextView&) override { return mayEnd; }
    void troviTextViewDidBeginEditing(TroviTextView&) override { log.push_back("begin"); }
    void troviTextViewDidEndEditing(TroviTextView&) override { log.push_back("end"); }
};

std::vector<std::string> menuTitles() {
    return ui::EditMenu::shared().titles();
}

// The attribute lookup gives null where the character carries no underline style, and a style
// other than thick dotted counts as not underlined. An ordinary underline therefore can't pass for
// a spelling mark.
bool underlined(const gfx::AttributedString& text, std::size_t index) {
    const std::int64_t* style = text.get<std::int64_t>(gfx::attr::UnderlineStyle, index);
    return style && *style == std::int64_t(gfx::UnderlineStyle::ThickDotted);
}

} // namespace

class TroviTextEditingTest : public TroviTextTest {
protected:
    // The base class sets up a read-only view with its own delegate; both are replaced here. The
    // inherited `delegate` no longer hears the view, so tests in this class must read `editing`.
    void SetUp() override {
        TroviTextTest::SetUp();
        editing = std::make_shared<EditingDelegate>();
        view->setDelegate(editing);
        view->setEditable(true);
        input = std::make_shared<RecordingInput>();
        view->setInputDelegate(input);
    }
    void TearDown() override {
        // Editing ends while the view is still in its window, since the base class then removes
        // it. The view asks the delegate first, so a test that sets mayEnd to false has to set it
        // back before it finishes.
        view->resignFirstResponder();
        TroviTextTest::TearDown();
    }
    // Editing, with the caret at the end of the text.
    void edit(const std::string& text) {
        view->setText(text);
        // A failed ASSERT leaves only this helper, not the test that called it, so the test would
        // go on without a first responder.
        ASSERT_TRUE(view->becomeFirstResponder());
        view->setSelectedRange({view->attributedString().length(), 0}, false);
        driver.settle();
        // Starting to edit and placing the caret both report to the recorders; without clearing,
        // those entries would come first in each expected log.
        editing->log.clear();
        input->log.clear();
    }
    std::string text() const { return view->attributedString().string(); }

    std::shared_ptr<EditingDelegate> editing;
    std::shared_ptr<RecordingInput> input;
};

TEST_F(TroviTextEditingTest, PositionsAndRangesForTheInputSystem) {
    view->setText("Hello world");
    driver.settle();
    using D = ui::TextDirection;
    // The two positions may come in either order: 7 and 3 give the range from the lower one, 3,
    // with length 7 - 3 = 4.
    EXPECT_EQ(view->textRangeFromPosition({7}, {3}), (TroviIndexedRange{{3, 4}}));
    EXPECT_EQ(view->textRangeFromPosition({3}, {7}), (TroviIndexedRange{{3, 4}}));
    // The text has 11 characters, and the position after the last one is valid: 3 + 8 = 11 is
    // allowed, 3 + 9 = 12 is not.
    EXPECT_EQ(view->positionFromPosition({3}, 8), TroviIndexedPosition{11});
    EXPECT_EQ(view->positionFromPosition({3}, 9), std::nullopt) << "past the end";
    EXPECT_EQ(view->positionFromPosition({3}, -4), std::nullopt) << "before the start";
    // Unlike a plain offset, a move in a direction is cut off at the ends of the text and doesn't
    // fail.
    EXPECT_EQ(view->positionFromPosition({3}, D::Right, 20), TroviIndexedPosition{11}) << "moves stop at the end";
    EXPECT_EQ(view->positionFromPosition({3}, D::Left, 20), TroviIndexedPosition{0});
    EXPECT_EQ(view->positionFromPosition({3}, D::Up, 2), TroviIndexedPosition{3});
    EXPECT_EQ(view->positionFromPosition({3}, D::Forward, 2), TroviIndexedPosition{5});
    EXPECT_EQ(view->positionFromPosition({3}, D::Backward, 2), TroviIndexedPosition{1});
    EXPECT_EQ(view->comparePosition({2}, {5}), -1);
    EXPECT_EQ(view->comparePosition({5}, {5}), 0);
    EXPECT_EQ(view->comparePosition({6}, {5}), 1);
    // The offset is the second position minus the first, 2 - 6 = -4, so it is negative when going
    // back.
    EXPECT_EQ(view->offsetFromPosition({6}, {2}), -4);
    // Down gives the far end of the range, 2 + 3 = 5, and Left its start.
    EXPECT_EQ(view->positionWithinRange({{2, 3}}, D::Down), TroviIndexedPosition{5});
    EXPECT_EQ(view->positionWithinRange({{2, 3}}, D::Left), TroviIndexedPosition{2});
    // Right takes the character after the position and Up the one before it, so 4 gives 4,1 or
    // 3,1. At 0 there is nothing before, hence no range.
    EXPECT_EQ(view->characterRangeByExtendingPosition({4}, D::Right), (TroviIndexedRange{{4, 1}}));
    EXPECT_EQ(view->characterRangeByExtendingPosition({4}, D::Up), (TroviIndexedRange{{3, 1}}));
    EXPECT_EQ(view->characterRangeByExtendingPosition({0}, D::Backward), std::nullopt);
    EXPECT_EQ(view->baseWritingDirectionForPosition({4}, D::Forward), ui::WritingDirection::LeftToRight);
    EXPECT_EQ(view->firstRectForRange({{6, 5}}), view->firstRectForNSRange({6, 5}));
    EXPECT_EQ(view->caretRectForPosition({5}), view->caretRectForIndex(5));
    // The range asks for 50 characters from 6, but only the five that exist come back.
    EXPECT_EQ(view->textInRange({{6, 50}}), "world");
    EXPECT_EQ(view->beginningOfDocument(), TroviIndexedPosition{0});
    EXPECT_EQ(view->endOfDocument(), TroviIndexedPosition{11});
    // NotFound gives no range at all, which is different from the empty range 3,0 below.
    EXPECT_EQ(TroviIndexedRange::rangeWithNSRange({Range::NotFound, 0}), std::nullopt);
    EXPECT_TRUE((TroviIndexedRange{{3, 0}}.isEmpty()));

    gfx::Attributes styling = view->textStylingAtPosition({40}, D::Forward);
    // Checked first because std::get throws when the variant holds another type.
    ASSERT_TRUE(std::get_if<gfx::Font>(&styling[gfx::attr::Font]));
    EXPECT_EQ(std::get<gfx::Font>(styling[gfx::attr::Font]), testFont()) << "the last character's font";
    view->setText("");
    styling = view->textStylingAtPosition({0}, D::Forward);
    EXPECT_EQ(std::get<gfx::Font>(styling[gfx::attr::Font]), view->font()) << "an empty text: the view's font";
}

TEST_F(TroviTextEditingTest, ATapBeginsEditingWhenTheDelegateLetsItAndEndingAsksItToo) {
    view->setText("Hello world");
    driver.settle();
    editing->log.clear();
    gfx::Point inside = screen({40, 20});
    editing->mayBegin = false;
    driver.tap(inside);
    EXPECT_FALSE(view->isFirstResponder());
    EXPECT_FALSE(view->isEditing());

    editing->mayBegin = true;
    driver.advance(1);
    driver.tap(inside);
    EXPECT_TRUE(view->isFirstResponder());
    EXPECT_TRUE(view->isEditing());
    EXPECT_TRUE(ui::Keyboard::shared().isVisible());
    ASSERT_TRUE(view->caretView());
    EXPECT_EQ(view->caretView()->superviewPointer(), view->textContentView().get()) << "the caret shows";
    // The tap that begins editing leaves the caret at 0 and doesn't move it to the finger. Taking
    // the log also empties it for the next step.
    EXPECT_EQ(editing->take(), (std::vector<std::string>{"begin", "selection 0,0"}));

    // A second tap places the caret.
    input->log.clear();
    driver.advance(1);
    // The finger lands between the w and the o, at index 7, yet the caret is expected at 6, the
    // start of the word.
    driver.tap(screen(pointOnLine(layoutOf(view->attributedString()).lines()[0].origin.y, widthOf("Hello w"))));
    EXPECT_EQ(view->selectedRange(), (Range{6, 0}));
    EXPECT_EQ(input->log, (std::vector<std::string>{"selection will", "selection did"}));

    editing->mayEnd = false;
    EXPECT_FALSE(view->resignFirstResponder());
    EXPECT_TRUE(view->isEditing());
    editing->mayEnd = true;
    editing->log.clear();
    EXPECT_TRUE(view->resignFirstResponder());
    EXPECT_FALSE(view->isEditing());
    // Ending reports the selection once more although it hasn't moved.
    EXPECT_EQ(editing->take(), (std::vector<std::string>{"end", "selection 6,0"}));
    EXPECT_EQ(view->caretView()->superviewPointer(), nullptr);

    // Read-only again: the editing objects go.
    view->setEditable(false);
    EXPECT_FALSE(view->caretView());
}

TEST_F(TroviTextEditingTest, TypingInsertsAtTheCaretOrOverTheSelectionAndComposesMarkedText) {
    edit("Hello");
    driver.type(" world");
    EXPECT_EQ(text(), "Hello world");
    EXPECT_EQ(view->selectedRange(), (Range{11, 0}));
    // The whole string arrives as one insertion, so there is one pair of calls for six characters.
    // The caret moves from 5 to 11 without selection calls to the input side.
    EXPECT_EQ(input->log, (std::vector<std::string>{"text will", "text did"}));
    ASSERT_TRUE(view->attributedString().get<gfx::Font>(gfx::attr::Font, 8));
    EXPECT_EQ(*view->attributedString().get<gfx::Font>(gfx::attr::Font, 8), testFont()) << "typed in the default font";

    view->setSelectedRange({0, 5});
    driver.type("Goodbye");
    EXPECT_EQ(text(), "Goodbye world");
    EXPECT_EQ(view->selectedRange(), (Range{7, 0}));

    // An input method composes, replaces what it composed, and commits (the first two steps as a script).
    view->setSelectedRange({13, 0});
    std::istringstream script("compose !\ncompose ?!\n");
    std::ostringstream log;
    // The second compose replaces the first: "!" is marked at 13,1, then "?!" at 13,2, with the
    // caret behind it at 15. A result other than 0 means the script failed, and its log is shown.
    EXPECT_EQ(driver.runScript(script, log), 0) << log.str();
    EXPECT_EQ(text(), "Goodbye world?!");
    EXPECT_EQ(view->markedTextRange(), (TroviIndexedRange{{13, 2}}));
    EXPECT_EQ(view->selectedRange(), (Range{15, 0}));
    // Typing while text is marked replaces the marked part and ends the marking: two characters
    // go, three come, and the caret stands at 13 + 3 = 16.
    driver.type("...");
    EXPECT_EQ(text(), "Goodbye world...");
    EXPECT_EQ(view->markedTextRange(), std::nullopt);
    EXPECT_EQ(view->selectedRange(), (Range{16, 0}));

    // Unmarked, the composed text stays as it is; composing over a selection replaces it.
    driver.compose(" ok");
    view->unmarkText();
    EXPECT_EQ(text(), "Goodbye world... ok");
    EXPECT_EQ(view->markedTextRange(), std::nullopt);
    view->setSelectedRange({0, 7});
    // The two numbers select inside the composed text: location 1, length 1 is the "i" of "Hi".
    // The text replaces the seven selected characters and is marked as a whole.
    view->setMarkedText("Hi", 1, 1);
    EXPECT_EQ(text(), "Hi world... ok");
    EXPECT_EQ(view->markedTextRange(), (TroviIndexedRange{{0, 2}}));
    EXPECT_EQ(view->selectedRange(), (Range{1, 1}));
}

TEST_F(TroviTextEditingTest, BackspaceDeletesTheSelectionOrOneCharacterAndOffersCorrectionsAfterASpace) {
    edit("ab cd\xF0\x9F\x98\x80");
    // The emoji is four bytes in UTF-8 but two units in the view's indexes, so the caret starts at
    // 7 and one backspace must remove units 5 and 6 together. Removing one would leave half a
    // character.
    driver.type("\b");
    EXPECT_EQ(text(), "ab cd") << "a character of two units goes whole";
    EXPECT_EQ(input->log, (std::vector<std::string>{"text will", "text did"}));
    // The selection covers "b c". Backspace removes just that, not also the character before it,
    // and the caret stays at 1.
    view->setSelectedRange({1, 3});
    driver.type("\b");
    EXPECT_EQ(text(), "ad");
    EXPECT_EQ(view->selectedRange(), (Range{1, 0}));
    view->setSelectedRange({0, 0});
    driver.type("\b");
    EXPECT_EQ(text(), "ad") << "nothing before the start";
    EXPECT_EQ(view->selectedRange(), (Range{0, 0}));

    // Over a space: the correction menu for the word at the caret 0.2 s later, unless another backspace comes.
    edit("Thsi is");
    view->setSelectedRange({5, 0});
    driver.type("\b");
    EXPECT_EQ(text(), "Thsiis");
    // Only 0.1 s pass, so the menu of the first backspace is still due when the second one comes.
    // The wait below then runs beyond 0.2 s to show that it never opens.
    driver.advance(0.1);
    driver.type("\b");
    EXPECT_EQ(text(), "Thsis");
    driver.wait(0.3);
    EXPECT_FALSE(ui::EditMenu::shared().isVisible()) << "cancelled by the next backspace";
    edit("Thsi is");
    view->setSelectedRange({5, 0});
    driver.type("\b");
    EXPECT_FALSE(ui::EditMenu::shared().isVisible());
    driver.wait(0.25);
    ASSERT_TRUE(ui::EditMenu::shared().isVisible());
    EXPECT_FALSE(menuTitles().empty());
}

TEST_F(TroviTextEditingTest, ASpaceAfterAMisspelledWordUnderlinesItAndTheMenuCorrectsIt) {
    // Without a language to check against nothing would be marked, and the test stops here with a
    // clear cause.
    ASSERT_FALSE(ui::TextChecker::availableLanguages().empty());
    edit("");
    for (const char* letter : {"T", "h", "s", "i"})
        driver.type(letter);
    EXPECT_FALSE(underlined(view->attributedString(), 0)) << "a letter checks nothing";
    driver.type(" ");
    EXPECT_TRUE(underlined(view->attributedString(), 0));
    // The mark covers exactly the word, 0 to 3, and not the space at 4 that set off the check.
    EXPECT_TRUE(underlined(view->attributedString(), 3));
    EXPECT_FALSE(underlined(view->attributedString(), 4));
    const gfx::Color* red = view->attributedString().get<gfx::Color>(gfx::attr::UnderlineColor, 0);
    ASSERT_TRUE(red);
    EXPECT_EQ(*red, gfx::Color::rgb(1, 0, 0));
    driver.type("is fine ");
    EXPECT_FALSE(underlined(view->attributedString(), 5));

    // A tap on the word while editing: its guesses, four at the most; each item stands for its own guess.
    double baseline = layoutOf(view->attributedString()).lines()[0].origin.y;
    driver.advance(1);
    driver.tap(screen(pointOnLine(baseline, widthOf("Th"))));
    driver.wait(0.4);
    ASSERT_TRUE(ui::EditMenu::shared().isVisible());
    EXPECT_EQ(view->correctionRange(), (Range{0, 4}));
    std::vector<std::string> guesses = menuTitles();
    ASSERT_EQ(guesses.size(), 4u) << "Thsi has five guesses";
    EXPECT_EQ(guesses, view->menuItemActions());
    EXPECT_FALSE(underlined(view->attributedString(), 0)) << "the word being corrected loses its mark";
    EXPECT_FALSE(view->canPerformAction(ui::EditAction::Copy)) << "no commands while correcting";
    // The last guess is picked, not the first, so a menu that applied the first guess for every
    // item would fail here.
    std::string chosen = guesses[3];
    ASSERT_TRUE(driver.tap(chosen));
    EXPECT_EQ(text(), chosen + " is fine ");
    // NotFound with length 0 is the state of no correction under way; choosing an item must bring
    // it back.
    EXPECT_EQ(view->correctionRange(), (Range{Range::NotFound, 0}));
    EXPECT_FALSE(underlined(view->attributedString(), 0));
    EXPECT_TRUE(view->menuItemActions().empty());

    // A word without guesses offers only to leave it.
    edit("");
    driver.type("qzxjqvw");
    driver.type(" ");
    EXPECT_TRUE(underlined(view->attributedString(), 0));
    driver.advance(1);
    driver.tap(screen(pointOnLine(baseline, widthOf("qz"))));
    driver.wait(0.4);
    EXPECT_EQ(menuTitles(), (std::vector<std::string>{"No Replacements Found"}));
    // Choosing this item ends the correction but leaves the text as typed.
    ASSERT_TRUE(driver.tap("No Replacements Found"));
    EXPECT_EQ(text(), "qzxjqvw ");
    EXPECT_EQ(view->correctionRange(), (Range{Range::NotFound, 0}));
    EXPECT_EQ(view->caretView()->superviewPointer(), view->textContentView().get()) << "the caret is back";
}

TEST_F(TroviTextEditingTest, SpellingSearchesEndOnEmptyTextsAndOneLetterWords) {
    edit("");
    // An empty range in an empty text gives the search nothing to move past; a search that didn't
    // end would hang the test here.
    view->checkSpellingForRange({0, 0});
    EXPECT_EQ(text(), "");
    // One-letter misspellings: each is marked and the search goes on past it.
    edit("\xC5\x8B \xC3\xBE ");
    // Both letters take one unit, so they sit at 0 and 2 with a space after each. Checking from 2
    // must leave the first one unmarked until the second call.
    view->checkSpellingForRange({2, 1});
    EXPECT_TRUE(underlined(view->attributedString(), 2));
    EXPECT_FALSE(underlined(view->attributedString(), 0)) << "the search starts just before the word";
    view->checkSpellingForRange({0, 1});
    EXPECT_TRUE(underlined(view->attributedString(), 0));
}

TEST_F(TroviTextEditingTest, CutPasteAndDeleteGoThroughThePasteboard) {
    // The pasteboard is shared, and content left by another test would make Paste available too
    // early.
    ui::Pasteboard::general().clear();
    edit("alpha beta gamma");
    view->setSelectedRange({6, 5});
    EXPECT_TRUE(view->canPerformAction(ui::EditAction::Cut));
    EXPECT_FALSE(view->canPerformAction(ui::EditAction::Paste)) << "nothing to paste yet";
    ASSERT_TRUE(view->performAction(ui::EditAction::Cut));
    EXPECT_EQ(ui::Pasteboard::general().string(), std::optional<std::string>("beta "));
    EXPECT_EQ(text(), "alpha gamma");
    EXPECT_EQ(view->selectedRange(), (Range{6, 0}));
    EXPECT_TRUE(view->canPerformAction(ui::EditAction::Paste));
    view->setSelectedRange({11, 0});
    ASSERT_TRUE(view->performAction(ui::EditAction::Paste));
    EXPECT_EQ(text(), "alpha gammabeta ");
    view->setSelectedRange({0, 6});
    view->deleteSelection();
    EXPECT_EQ(text(), "gammabeta ");
    EXPECT_EQ(ui::Pasteboard::general().string(), std::optional<std::string>("beta ")) << "delete keeps it";

    // Replacing a range keeps the selection with the text around it.
    view->setSelectedRange({9, 0});
    // Five characters become one, so a caret behind them moves by 1 - 5 = -4, from 9 to 5.
    view->replaceRange({{0, 5}}, "G");
    EXPECT_EQ(text(), "Gbeta ");
    EXPECT_EQ(view->selectedRange(), (Range{5, 0})) << "after the range: moved with it";
    view->setSelectedRange({0, 0});
    view->replaceRange({{1, 4}}, "amma");
    EXPECT_EQ(view->selectedRange(), (Range{0, 0})) << "before the range: where it was";
}

TEST_F(TroviTextEditingTest, GoldenAnEditableTextWithTwoUnderlinedWordsAndTheCaret) {
    edit("");
    // Each word is typed with its space because the space sets off the spelling check. The lengths
    // before "nien" add up to 4 + 5 + 6 + 3 = 18, the index checked below.
    for (const char* word : {"Ths ", "fair ", "opens ", "at ", "nien ", "in ", "Hall ", "2 ", "and ", "ends ", "at "})
        driver.type(word);
    driver.type("six.");
    driver.wait(0.3); // the caret lit
    EXPECT_TRUE(underlined(view->attributedString(), 0));
    EXPECT_TRUE(underlined(view->attributedString(), 18));
    EXPECT_TRUE(screenMatchesGolden(driver, std::filesystem::path(SARVIK_SOURCE_DIR) / "tests/Base/UI/golden",
                                    "trovi-text", "rich-text-editing"));
}
