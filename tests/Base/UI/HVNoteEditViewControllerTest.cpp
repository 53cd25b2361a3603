/*
 * Tests the note editor, which shows a passage of a text above a field for the note and reports
 * the user's choice to a delegate. open() presents the editor on a navigation controller with a
 * delegate that records its calls, then the tests tap, type or call the editor and compare the
 * record, the colours and the frames. The passage is cut from the rendered text of the note's
 * field, by a location and a length. The keyboard is shared by the tests, so each starts by
 * putting it away.
 */
#include "Base/Model/HVField.h"
#include "Base/Model/HVFieldNote.h"
#include "Base/UI/HVNavigationController.h"
#include "Base/UI/HVNoteEditViewController.h"
#include "Base/UI/HVPlaceHolderTextView.h"
#include "Base/UI/TroviTextView.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Value.h"
#include "Platform/UI/Keyboard.h"
#include "Platform/UI/NavigationBar.h"
#include "Platform/UI/NavigationController.h"
#include "tests/Base/UI/ScreenTestSupport.h"

namespace {

// Records each call as one string, so a single comparison checks which calls came, in what order
// and with what text. full_ makes the two optional actions, see and delete, available or not.
class RecordingEditorDelegate : public HVNoteEditViewControllerDelegate {
public:
    explicit RecordingEditorDelegate(bool full) : full_(full) {}
    std::vector<std::string> calls;
    void didValidateText(HVNoteEditViewController&, const std::string& text) override {
        // An empty text is recorded as "validate " with the blank, which sets it apart from no
        // call at all.
        calls.push_back("validate " + text);
    }
    bool implementsWillSee() const override { return full_; }
    void willSee(HVNoteEditViewController&) override { calls.push_back("see"); }
    bool implementsWillDelete() const override { return full_; }
    void willDelete(HVNoteEditViewController&) override { calls.push_back("delete"); }
    void canceled(HVNoteEditViewController&) override { calls.push_back("cancel"); }

private:
    bool full_;
};

class EditorHost : public HVViewController {
public:
    HVScreenRole screenRole() const override { return HVScreenRole::Standalone; }
};

class NoteEditorTest : public ScreenTest {
protected:
    // The keyboard is one for the process: a test starts with it down.
    void SetUp() override {
        ScreenTest::SetUp();
        ui::Keyboard::shared().hide(nullptr);
        driver.settle();
    }
    // Location and length count characters of the rendered text, not of the HTML: in "<p>Makers
    // need tools.</p>" 7 and 4 give "need". Without a text the attribute stays unset, as for a
    // passage that is only highlighted.
    std::shared_ptr<HVFieldNote> annotation(const std::string& html, int location, int length,
                                            std::optional<std::string> text) {
        auto field = HVField::insertInManagedObjectContext(*context);
        field->setStringVal(fnd::Value(html));
        auto a = HVFieldNote::insertInManagedObjectContext(*context);
        a->setField(field);
        a->setLocationValue(location);
        a->setLengthValue(length);
        if (text)
            a->setText(fnd::Value(*text));
        return a;
    }
    // The note and the delegate are set before the editor is presented, because the toolbar
    // depends on what the delegate implements. Each call makes a new delegate, so its record
    // starts empty.
    std::shared_ptr<HVNoteEditViewController> open(std::shared_ptr<HVFieldNote> note, bool fullDelegate = true) {
        delegate = std::make_shared<RecordingEditorDelegate>(fullDelegate);
        host = std::make_shared<EditorHost>();
        navigation = HVNavigationControllerIPhone::make(host);
        show(navigation);
        auto editor = std::make_shared<HVNoteEditViewController>();
        editor->setTitle("Start-up");
        editor->setNote(std::move(note));
        editor->setDelegate(delegate);
        host->presentModal(editor);
        driver.wait(1);
        return editor;
    }
    // Spaces between the buttons are written as "|", so their places are compared as well.
    std::vector<std::string> toolbarTitles(HVNoteEditViewController& editor) {
        std::vector<std::string> titles;
        for (const auto& item : editor.toolbarItems())
            titles.push_back(item->isSpace() ? "|" : item->title());
        return titles;
    }
    bool presented() const { return navigation->presentedViewController() != nullptr; }

    std::shared_ptr<RecordingEditorDelegate> delegate;
    std::shared_ptr<EditorHost> host;
    std::shared_ptr<HVNavigationControllerIPhone> navigation;
};

} // namespace

TEST_F(NoteEditorTest, TheToolbarOffersWhatTheDelegateImplements) {
    auto note = annotation("<p>Makers need tools.</p>", 0, 6, std::string("x"));
    auto editor = open(note, false);
    EXPECT_EQ(toolbarTitles(*editor), std::vector<std::string>{fnd::localizedString("global_save")});
    editor->goBack();
    driver.wait(1);
    editor = open(note, true);
    EXPECT_EQ(toolbarTitles(*editor),
              (std::vector<std::string>{fnd::localizedString("global_save"), "|", fnd::localizedString("global_see"),
                                        "|", fnd::localizedString("global_delete")}));
    EXPECT_FALSE(navigation->presentedViewController()->navigationController() &&
                 dynamic_cast<ui::NavigationController&>(*navigation->presentedViewController()).isToolbarHidden());
}

TEST_F(NoteEditorTest, SaveSeeDeleteAndCancelGoToTheDelegateInTheirOrder) {
    struct Case {
        const char* button; // empty: cancelAndGoBack
        std::vector<std::string> calls;
        bool closes;
    } cases[] = {
        {"global_save", {"validate Same as ours"}, true},
        {"global_see", {"validate Same as ours", "see"}, false}, // saves first; the delegate closes it
        {"global_delete", {"delete"}, true},
        {"", {"cancel"}, true},
    };
    for (const auto& c : cases) {
        auto editor = open(annotation("<p>Makers need tools.</p>", 0, 6, std::string("Same as ours")));
        EXPECT_EQ(editor->textView()->text(), "Same as ours");
        // Tests the first character: an empty name has no button to tap, and the editor is
        // cancelled by a direct call.
        if (*c.button)
            ASSERT_TRUE(driver.tap(fnd::localizedString(c.button))) << c.button;
        else
            editor->cancelAndGoBack();
        driver.wait(1);
        EXPECT_EQ(delegate->calls, c.calls) << c.button;
        EXPECT_EQ(presented(), !c.closes) << c.button;
        // Only "see" leaves the editor open, since closing it is up to the delegate and this one
        // just records. It is dismissed here so that it does not stay up into the next round.
        if (presented()) {
            navigation->dismissViewController(false);
            driver.wait(1);
        }
    }
}

TEST_F(NoteEditorTest, AnEmptyTextIsStillHandedOverOnSaving) {
    auto editor = open(annotation("<p>Makers need tools.</p>", 0, 6, std::string("ab")));
    // The text was "ab" before, so this stands for a user who deletes a whole note. Saving must
    // pass the empty text on, or the delegate would never learn of it.
    editor->textView()->setText("");
    editor->save();
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"validate "});
    // The result holds an empty string and is not without a value: the note was emptied, not left
    // unset.
    EXPECT_EQ(editor->text(), std::optional<std::string>(""));
}

TEST_F(NoteEditorTest, ThePassageTakesTheNoteColourWhileTextIsTyped) {
    // "Makers " takes seven characters, so location 7 is the start of "need". No text is set, so
    // the editor opens with the placeholder and the highlight colour.
    auto editor = open(annotation("<p>Makers need tools.</p>", 7, 4, std::nullopt));
    auto passage = editor->attributedTextView();
    EXPECT_EQ(passage->text(), "need");
    EXPECT_EQ(passage->backgroundColor(), HVFieldNote::highlightColor());
    EXPECT_TRUE(editor->textView()->shouldDrawPlaceholder());
    EXPECT_EQ(editor->textView()->placeholder(), fnd::localizedString("Type your note here."));
    ASSERT_TRUE(driver.tap("note-text"));
    // One character is enough to turn the highlight into a note.
    driver.type("W");
    EXPECT_EQ(passage->backgroundColor(), HVFieldNote::noteColor());
    // The backspace empties the field, and the passage goes back to the highlight colour at once,
    // without saving.
    driver.type("\b");
    EXPECT_EQ(passage->backgroundColor(), HVFieldNote::highlightColor());
}

TEST_F(NoteEditorTest, TheNoteCoversThePassageWhileTheKeyboardIsUp) {
    auto editor = open(annotation("<p>Makers need tools.</p>", 0, 6, std::string("note")));
    auto note = editor->textView();
    auto content = editor->contentView();
    gfx::Rect resting = note->frame();
    EXPECT_EQ(resting.x(), 4);
    EXPECT_GT(resting.y(), editor->attributedTextView()->frame().maxY());
    ASSERT_TRUE(driver.tap("note-text"));
    driver.wait(1);
    // The keyboard's frame is converted into the content view's coordinates, in which the note's
    // frame is given; otherwise the two could not be compared.
    gfx::Rect keyboard = content->convertRectFrom(ui::Keyboard::shared().frame(), nullptr);
    // The note starts at the very top, over the passage, and ends 44 above the keyboard. With the
    // keyboard's top at 264 it is 220 high.
    EXPECT_EQ(note->frame(), (gfx::Rect{0, 0, content->bounds().width(), keyboard.minY() - 44}));
    // The keyboard's bar puts it away.
    ASSERT_TRUE(driver.tap(fnd::localizedString("global_ok")));
    driver.wait(1);
    EXPECT_FALSE(note->isFirstResponder());
    EXPECT_FALSE(ui::Keyboard::shared().isVisible());
    // Read again after the keyboard has gone, as the note's resting place hangs on the passage's
    // lower edge. With a content of 320 by 416 and the passage ending at 100, the note is at 4,
    // 104 with a size of 312 by 308, leaving 4 free on each side.
    double bottom = editor->attributedTextView()->frame().maxY();
    EXPECT_EQ(note->frame(), (gfx::Rect{4, bottom + 4, content->bounds().width() - 8,
                                        content->bounds().height() - bottom - 8}));
}

TEST_F(NoteEditorTest, ARangePastTheEndOfTheRenderedTextShowsWhatIsLeft) {
    // The rendered text has 18 characters. From 12 only 6 are left, so a length of 100 is cut to
    // "tools.", and a start at 40 leaves nothing. For -3 the start moves to 0 but the length stays
    // 2, which gives "Ma".
    struct Case {
        int location, length;
        const char* shown;
    } cases[] = {
        {0, 6, "Makers"},
        {12, 100, "tools."},   // runs past the end
        {40, 5, ""},           // starts past the end
        {-3, 2, "Ma"},         // a negative start counts from 0
    };
    for (const auto& c : cases) {
        auto note = annotation("<p>Makers need tools.</p>", c.location, c.length, std::nullopt);
        EXPECT_EQ(HVNoteEditViewController::passageOfNote(*note).string(), c.shown) << c.location;
    }
    // A note whose field is gone shows an empty passage.
    auto orphan = HVFieldNote::insertInManagedObjectContext(*context);
    // The length asks for four characters although there is no field to take them from.
    orphan->setLengthValue(4);
    EXPECT_EQ(HVNoteEditViewController::passageOfNote(*orphan).string(), "");
}

TEST_F(NoteEditorTest, ANewAnnotationShowsWhatTheOpenerGave) {
    delegate = std::make_shared<RecordingEditorDelegate>(false);
    host = std::make_shared<EditorHost>();
    navigation = HVNavigationControllerIPhone::make(host);
    show(navigation);
    // Built by hand instead of with open(), because this editor gets no note: the text and the
    // passage are handed to it directly.
    auto editor = std::make_shared<HVNoteEditViewController>();
    editor->setText(std::string("first thoughts"));
    // The HTML is rendered here, so the passage shows the words without their tags.
    editor->setAttributedText(HVNoteEditViewController::attributedStringWithHTMLString("<b>Selected</b> words"));
    editor->setDelegate(delegate);
    host->presentModal(editor);
    driver.wait(1);
    EXPECT_EQ(editor->attributedTextView()->text(), "Selected words");
    EXPECT_EQ(editor->textView()->text(), "first thoughts");
    // The text given beforehand counts like typed text, so the passage has the note colour from
    // the start.
    EXPECT_EQ(editor->attributedTextView()->backgroundColor(), HVFieldNote::noteColor());
}
