/*
 * Drives a text view with simulated taps, typing and long presses, then checks its text,
 * selection, attributes and delegate calls. Each test builds a fixture that puts a labelled view
 * into the driver's main window and attaches a recording delegate, so input goes in through the
 * driver and its effects are read from the view and the recorder. Character indices become screen
 * points by way of the caret rectangle, so no test depends on glyph coordinates. The keyboard and
 * the application are shared objects, which is why the link test compares against an earlier count
 * and clears its URL opener at the end.
 */
#include "Platform/UI/TextView.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Driver.h"
#include "Platform/UI/Keyboard.h"
#include "Platform/UI/Window.h"

#include <gtest/gtest.h>

using namespace ui;

namespace {

// Besides recording calls it takes two decisions for the view: which replacements are accepted,
// and whether a tapped link may open.
class Recorder : public TextViewDelegate {
public:
    bool shouldChangeTextInRange(TextView&, TextRange, const std::string& replacement) override {
        // One digit anywhere refuses the whole piece, so "7" is turned down and "\nBooth" passes.
        // An empty replacement holds no digit and would be accepted.
        return replacement.find_first_of("0123456789") == std::string::npos;
    }
    void textViewDidChange(TextView&) override { ++changes; }
    // Keeps the range as it stands at the moment of the report, so back() is the latest reported
    // selection.
    void textViewDidChangeSelection(TextView& view) override { selections.push_back(view.selectedRange()); }
    void textViewDidBeginEditing(TextView&) override { ++begins; }
    void textViewDidEndEditing(TextView&) override { ++ends; }
    bool shouldInteractWithURL(TextView&, const std::string& url, TextRange range) override {
        links.push_back(url);
        linkRanges.push_back(range);
        return openLinks;
    }
    int changes = 0, begins = 0, ends = 0;
    std::vector<TextRange> selections;
    std::vector<std::string> links;
    std::vector<TextRange> linkRanges;
    bool openLinks = false;
};

struct TextViewFixture {
    // Declared first, so the window exists when the constructor body adds the view to it.
    Driver driver;
    std::shared_ptr<TextView> view = std::make_shared<TextView>(Rect{10, 80, 300, 120});
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    TextViewFixture() {
        view->setFont(gfx::Font("Helvetica", 16));
        // The driver's tap("Notes") finds the view by this label.
        view->setAccessibilityLabel("Notes");
        view->setDelegate(recorder);
        driver.mainWindow().addSubview(view);
        driver.settle();
    }
    // Where the character at the index is on the screen.
    Point screenPointOf(std::size_t index) {
        Rect caret = view->caretRect(index);
        // Three points to the right of the caret lies on the character itself and not on the
        // boundary before it. The null target asks for coordinates outside any view.
        return view->convertPointTo({caret.x() + 3, caret.midY()}, nullptr);
    }
};

} // namespace

TEST(TextView, TypesLinesThroughTheKeyboardAndGrowsItsContent) {
    TextViewFixture f;
    ASSERT_TRUE(f.driver.tap("Notes"));
    EXPECT_TRUE(f.view->isEditing());
    EXPECT_EQ(f.recorder->begins, 1);
    EXPECT_TRUE(Keyboard::shared().isVisible());
    // Taken while the text is still empty, as the measure for the growth check below. The final
    // text has seven lines, well over the four that are demanded.
    double oneLine = f.view->contentSize().height;

    f.driver.type("Hall ");
    f.driver.type("7");
    f.driver.type("\nBooth");
    EXPECT_EQ(f.view->text(), "Hall \nBooth") << "the delegate refuses digits, line breaks are kept";
    // Removes the "h" of "Booth", so the next piece continues as "BootA".
    f.driver.type("\b");
    f.driver.type("A\nline\nafter\nline\nafter\nline");
    EXPECT_EQ(f.view->text(), "Hall \nBootA\nline\nafter\nline\nafter\nline");
    // The four are "Hall ", "\nBooth", the deletion and the long last piece. The refused "7" adds
    // nothing.
    EXPECT_EQ(f.recorder->changes, 4) << "one change a typed piece or deletion, none for the refused one";
    EXPECT_GT(f.view->contentSize().height, oneLine * 4);
    EXPECT_GT(f.view->contentOffset().y, 0) << "the caret is scrolled into view";
    Rect caret = f.view->caretRect(f.view->selectedRange().location);
    Rect visible = f.view->bounds();
    EXPECT_TRUE(visible.intersects(caret));

    // A tap puts the caret where it lands.
    f.view->setContentOffset({0, 0});
    // The offset has to be back at zero first: typing scrolled the view down to the caret, and the
    // character at index 2 is on the first line.
    f.driver.tap(f.screenPointOf(2));
    // The tap may round to either neighbouring caret position. The cast matters because the
    // location is unsigned, and 1 - 2 would otherwise wrap to a huge number.
    EXPECT_LE(std::abs(long(f.view->selectedRange().location) - 2), 1);
    EXPECT_EQ(f.view->selectedRange().length, 0u);

    EXPECT_TRUE(f.view->resignFirstResponder());
    // Gives the keyboard time to leave the screen before its visibility is checked.
    f.driver.wait(0.5);
    EXPECT_FALSE(Keyboard::shared().isVisible());
    EXPECT_EQ(f.recorder->ends, 1);
    f.driver.type("ignored");
    EXPECT_EQ(f.view->text(), "Hall \nBootA\nline\nafter\nline\nafter\nline");
}

TEST(TextView, TypedTextTakesTheAttributesBeforeIt) {
    TextViewFixture f;
    gfx::AttributedString text("Bold plain", {{gfx::attr::Font, gfx::Font("Helvetica", 16)}});
    text.addAttribute(gfx::attr::Font, gfx::Font::boldSystem(16), {0, 4});
    text.addAttribute(gfx::attr::ForegroundColor, Color::rgb(1, 0, 0), {0, 4});
    f.view->setAttributedText(text);
    ASSERT_TRUE(f.view->becomeFirstResponder());
    // The caret sits between the bold red "Bold" at 0 to 3 and the plain space at 4, so the typed
    // letters could take either style. The test wants the style on the left.
    f.view->setSelectedRange({4, 0});
    EXPECT_TRUE(f.recorder->selections.empty()) << "program changes are not reported";
    f.driver.type("er");
    gfx::AttributedString now = f.view->attributedText();
    EXPECT_EQ(now.string(), "Bolder plain");
    // In "Bolder plain" index 5 is the typed "r" and index 8 is the "l" of "plain", one on each
    // side of the style boundary.
    ASSERT_TRUE(now.get<gfx::Font>(gfx::attr::Font, 5));
    EXPECT_TRUE(now.get<gfx::Font>(gfx::attr::Font, 5)->isBold());
    EXPECT_EQ(*now.get<Color>(gfx::attr::ForegroundColor, 5), Color::rgb(1, 0, 0));
    EXPECT_FALSE(now.get<gfx::Font>(gfx::attr::Font, 8)->isBold());
    // Six deletions from the caret at 6 remove exactly "Bolder" and leave the plain run, whose
    // font must not have changed.
    f.driver.type("\b\b\b\b\b\b");
    EXPECT_EQ(f.view->attributedText().string(), " plain");
    EXPECT_FALSE(f.view->attributedText().get<gfx::Font>(gfx::attr::Font, 2)->isBold());
}

TEST(TextView, ReadOnlyTextReportsLinksAndSelectsWords) {
    TextViewFixture f;
    gfx::AttributedString text("Read the programme online today",
                               {{gfx::attr::Font, gfx::Font("Helvetica", 16)}});
    // "programme" starts at index 9 and is nine characters long, so a tap at index 11 falls inside
    // the link.
    text.addAttribute(gfx::attr::Link, std::string("https://example.org/programme"), {9, 9});
    f.view->setAttributedText(text);
    f.view->setEditable(false);
    Application::shared().setURLOpener([](const std::string&) { return true; });
    // The list of opened addresses belongs to the shared application and may already hold entries,
    // so the checks below are relative to this size.
    std::size_t opened = Application::shared().openedURLs().size();

    f.driver.tap(f.screenPointOf(11));
    EXPECT_FALSE(f.view->isEditing());
    ASSERT_EQ(f.recorder->links, (std::vector<std::string>{"https://example.org/programme"}));
    EXPECT_EQ(f.recorder->linkRanges.front(), (TextRange{9, 9}));
    EXPECT_EQ(Application::shared().openedURLs().size(), opened) << "the delegate said no";
    f.recorder->openLinks = true;
    f.driver.tap(f.screenPointOf(11));
    ASSERT_EQ(Application::shared().openedURLs().size(), opened + 1);
    EXPECT_EQ(Application::shared().openedURLs().back(), "https://example.org/programme");
    f.driver.tap(f.screenPointOf(2));
    EXPECT_EQ(f.recorder->links.size(), 2u) << "plain text is no link";

    // A long press selects the word under the finger and tells the delegate.
    Point onlineWord = f.screenPointOf(21);
    f.driver.touchDown(onlineWord);
    // Holding still for this long is what makes the touch a long press and not a tap. Index 21 is
    // inside "online", which covers 19 to 24.
    f.driver.wait(0.7);
    f.driver.touchUp(onlineWord);
    EXPECT_EQ(f.view->selectedRange(), (TextRange{19, 6}));
    ASSERT_FALSE(f.recorder->selections.empty());
    EXPECT_EQ(f.recorder->selections.back(), (TextRange{19, 6}));
    EXPECT_TRUE(f.view->canPerformAction(EditAction::Copy));
    EXPECT_FALSE(f.view->canPerformAction(EditAction::Cut)) << "read-only text is not cut";
    EXPECT_EQ(f.view->selectionRects(f.view->selectedRange()).size(), 1u);
    Application::shared().setURLOpener({});
}
