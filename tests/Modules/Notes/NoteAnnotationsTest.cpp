#include "Base/UI/HVAbstractReaderOpener.h"
#include "Base/UI/HVNoteEditViewController.h"
#include "Base/UI/HVPlaceHolderTextView.h"
#include "Base/UI/JqTagView.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/TextView.h"
#include "tests/Modules/Notes/NoteFixtures.h"

namespace {

// A stand-in for the abstract reader of the content screens: it records what the note screen asks of it.
class ReaderStandIn : public HVViewController, public HVAbstractReader {
public:
    // The title is what stack() lists for a reader.
    explicit ReaderStandIn(std::shared_ptr<HVEntity> entity) : entity_(std::move(entity)) { setTitle("Reader"); }
    std::shared_ptr<HVEntity> abstractEntity() const override { return entity_; }
    std::shared_ptr<HVFieldNote> fieldNoteToFocus() const override { return focus_; }
    // Focus is kept apart from wentTo, so a test can tell a reader that was given a note to show
    // from one that was told to scroll.
    void setFieldNoteToFocus(std::shared_ptr<HVFieldNote> note) override { focus_ = std::move(note); }
    void goToNote(const std::shared_ptr<HVFieldNote>& note) override { wentTo.push_back(note); }
    std::vector<std::shared_ptr<HVFieldNote>> wentTo;

private:
    std::shared_ptr<HVEntity> entity_;
    std::shared_ptr<HVFieldNote> focus_;
};

class NoteAnnotationsTest : public NoteFixtureTest {
protected:
    // The device is a parameter so that the iPad tests can run on the same fixture; the default
    // keeps the class constructible without arguments, as TEST_F needs.
    explicit NoteAnnotationsTest(ui::Device device = ui::Device::iPhone()) : NoteFixtureTest(std::move(device)) {}
    void SetUp() override {
        NoteFixtureTest::SetUp();
        // The maker captures this fixture and is held by a shared registry, so TearDown() has to
        // take it out again.
        HVScreenRegistry::shared()->install<HVAbstractReaderSlot>([this](const std::shared_ptr<HVEntity>& entity) {
            auto reader = std::make_shared<ReaderStandIn>(entity);
            // Kept here as well as returned, so a test can question the reader after the screen
            // has opened it.
            made.push_back(reader);
            return reader;
        });
        setNoteParams("star,write,stabilo");
        note = entityNote();
    }
    void TearDown() override {
        // An empty maker replaces the one that points at this fixture, before the fixture goes
        // away.
        HVScreenRegistry::shared()->install<HVAbstractReaderSlot>({});
        NoteFixtureTest::TearDown();
    }
    std::vector<std::string> tagTexts(const HVNoteViewController& screen) {
        std::vector<std::string> out;
        // Type label and text are joined by a bar: a highlight of "Solution" in the abstract gives
        // "Abs|Solution", and an empty label gives "|Problem".
        for (const auto& tag : screen.annotationsList()->tagViews())
            out.push_back(tag->typeLabel().text() + "|" + tag->text());
        return out;
    }
    std::vector<std::string> stack() const {
        std::vector<std::string> out;
        // Bottom of the stack first, so the last title is the screen on top.
        for (const auto& s : navigation->viewControllers())
            out.push_back(s->title());
        return out;
    }

    // The note screen pushed over a screen (a reader of the note's entity) that lies over the host.
    std::shared_ptr<HVNoteViewController> openOver(const std::shared_ptr<HVViewController>& below) {
        host = std::make_shared<NoteHostScreen>();
        navigation = HVNavigationControllerIPhone::make(host);
        show(navigation);
        host->pushScreen(below, host.get(), false);
        // The screen is built from the note's own entity, so a reader below made with that entity
        // counts as the reader of this note.
        auto item = note->entityObject();
        auto screen = noteViewControllerWithNote(item->module(), note, item->name(), item->id());
        below->pushScreen(screen, below.get(), false);
        driver.wait(1);
        return screen;
    }

    std::shared_ptr<HVNoteEntity> note;
    // Empty means that the note screen asked for no new reader.
    std::vector<std::shared_ptr<ReaderStandIn>> made;
};

class NoteAnnotationsPadTest : public NoteAnnotationsTest {
protected:
    NoteAnnotationsPadTest() : NoteAnnotationsTest(ui::Device::iPad()) {}
};

} // namespace

TEST_F(NoteAnnotationsTest, AnnotationsAreSortedBySectionPriorityThenLocation) {
    // A second section, before the abstract's own, for the pitch.
    auto early = HVFieldSection::insertInManagedObjectContext(*context);
    early->setName(fnd::Value("Overview"));
    // Sorts the pitch's section before the abstract's, whatever the locations within the fields.
    early->setPrioValue(-1);
    early->setModule(entity()->module());
    field("lns-startups-pitch")->entityFieldDescription()->setSection(early);
    // The three are added in exactly the reverse of the expected order, so a list that kept the
    // order of creation would fail. The numbers are location and length: "Solution" starts at 26
    // and has 8 characters.
    annotate(note, "lns-startups-abstract", 26, 8, "Solution", std::nullopt);
    annotate(note, "lns-startups-abstract", 0, 7, "Problem", std::string("Same as ours"));
    annotate(note, "lns-startups-pitch", 3, 4, "make", std::nullopt);
    auto screen = openEntityNote(note);
    // Labels show the first three letters of the section's name. An annotation with a text of its
    // own shows that text, one without shows the passage.
    EXPECT_EQ(tagTexts(*screen), (std::vector<std::string>{"Ove|make", "Abs|Same as ours", "Abs|Solution"}));
    auto tags = screen->annotationsList()->tagViews();
    // The colour tells the two kinds apart: no text is a highlight, a text makes it a note.
    EXPECT_EQ(tags[0]->backgroundColor(), HVFieldNote::highlightColor());
    EXPECT_EQ(tags[1]->backgroundColor(), HVFieldNote::noteColor());
}

TEST_F(NoteAnnotationsTest, TheAnnotationsRowGrowsWithItsTagsAndNeverShrinks) {
    // Holds on to the annotations, so that they can still be asked whether they are deleted once
    // the screen has dropped them.
    std::vector<std::shared_ptr<HVFieldNote>> many;
    for (int i = 0; i < 12; ++i)
        many.push_back(annotate(note, "lns-startups-abstract", i, 5, "Passage number " + std::to_string(i),
                                std::nullopt));
    auto screen = openEntityNote(note);
    double grown = screen->annotationsCell()->height();
    EXPECT_GT(grown, 90);
    // The list, its cell and the table's row (row 2 of section 0) must agree on the height.
    EXPECT_EQ(screen->annotationsList()->frame().height(), grown);
    EXPECT_EQ(screen->tableView()->rectForRowAtIndexPath({0, 2}).height(), grown);

    ASSERT_TRUE(driver.tap(fnd::localizedString("global_edit")));
    for (int i = 0; i < 11; ++i) {
        // Looked up anew each time, since every tap removes a tag and its button. Eleven rounds
        // leave one of the twelve.
        auto remove = driver.find("delete-tag");
        ASSERT_TRUE(remove) << i;
        driver.tap(driver.screenCenter(*remove));
    }
    EXPECT_EQ(screen->annotations().size(), 1u);
    EXPECT_EQ(std::count_if(many.begin(), many.end(), [](const auto& a) { return a->isDeleted(); }), 11);
    // One tag needs far less room than twelve, yet cell and row keep the height they had grown to.
    EXPECT_EQ(screen->annotationsCell()->height(), grown);
    EXPECT_EQ(screen->tableView()->rectForRowAtIndexPath({0, 2}).height(), grown);
}

TEST_F(NoteAnnotationsTest, ATagWithoutASectionNameStillGetsADeleteButton) {
    auto annotation = annotate(note, "lns-startups-abstract", 0, 7, "Problem", std::nullopt);
    // Cleared before the screen opens, so the tag is built with an empty type label.
    field("lns-startups-abstract")->entityFieldDescription()->section()->setName(fnd::Value());
    auto screen = openEntityNote(note);
    ASSERT_EQ(tagTexts(*screen), std::vector<std::string>{"|Problem"});
    screen->setEditing(true, false);
    auto remove = driver.find("delete-tag");
    ASSERT_TRUE(remove);
    // The button needs a width of its own here, or there would be nothing to tap.
    EXPECT_GT(remove->frame().width(), 0);
    driver.tap(driver.screenCenter(*remove));
    EXPECT_TRUE(annotation->isDeleted());
    EXPECT_TRUE(screen->annotations().empty());
}

TEST_F(NoteAnnotationsTest, AnAnnotatedPassageOpensTheEditorWhichSavesSeesAndDeletes) {
    auto annotated = annotate(note, "lns-startups-abstract", 0, 7, "Problem", std::string("Same as ours"));
    auto screen = openEntityNote(note);
    // The editor takes over this title, and stack() shows it further down.
    screen->setTitle("My note");
    ASSERT_TRUE(driver.tap("Same as ours"));
    driver.wait(1);
    // The editor is presented inside a navigation controller of its own, as its first screen.
    auto editor = std::dynamic_pointer_cast<HVNoteEditViewController>(
        std::dynamic_pointer_cast<ui::NavigationController>(navigation->presentedViewController())
            ->viewControllers()
            .front());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->title(), "My note");
    EXPECT_EQ(editor->note(), annotated);
    // The editor shows the annotated passage here, not the text written about it.
    EXPECT_EQ(editor->attributedText().string(), "Problem");
    // Blanks only: the annotation becomes a plain highlight.
    editor->textView()->setText("  \t");
    ASSERT_TRUE(driver.tap(fnd::localizedString("global_save")));
    driver.wait(1);
    EXPECT_FALSE(navigation->presentedViewController());
    // The text is null, not a blank string; that is what turns the tag back into a highlight.
    EXPECT_TRUE(annotated->attributeValue("text").isNull());
    // Back on the screen, the tag shows the passage on the highlight colour; a plain highlight opens the
    // reader rather than the editor.
    EXPECT_EQ(tagTexts(*screen), std::vector<std::string>{"Abs|Problem"});
    ASSERT_TRUE(driver.tap("Problem"));
    driver.wait(1);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->fieldNoteToFocus(), annotated);
    // The reader is pushed over the note screen, which stays on the stack.
    EXPECT_EQ(stack(), (std::vector<std::string>{"Host", "My note", "Reader"}));
}

TEST_F(NoteAnnotationsTest, SeeSavesClosesTheEditorAndOpensTheReaderAtTheAnnotation) {
    auto annotated = annotate(note, "lns-startups-abstract", 0, 7, "Problem", std::string("Same as ours"));
    openEntityNote(note);
    ASSERT_TRUE(driver.tap("Same as ours"));
    driver.wait(1);
    ASSERT_TRUE(driver.find(fnd::localizedString("global_see")));
    // Gives the text view the focus, so that the typed characters go there.
    ASSERT_TRUE(driver.tap("note-text"));
    driver.type(" too");
    ASSERT_TRUE(driver.tap(fnd::localizedString("global_see")));
    driver.wait(1);
    // The change is stored although Save was never tapped.
    EXPECT_EQ(annotated->text(), "Same as ours too");
    EXPECT_FALSE(navigation->presentedViewController());
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->fieldNoteToFocus(), annotated);
}

TEST_F(NoteAnnotationsTest, DeleteInTheEditorDeletesTheAnnotationAndTheRowForgetsIt) {
    auto annotated = annotate(note, "lns-startups-abstract", 0, 7, "Problem", std::string("Same as ours"));
    auto screen = openEntityNote(note);
    ASSERT_TRUE(driver.tap("Same as ours"));
    driver.wait(1);
    ASSERT_TRUE(driver.tap(fnd::localizedString("global_delete")));
    driver.wait(1);
    EXPECT_TRUE(annotated->isDeleted());
    EXPECT_FALSE(navigation->presentedViewController());
    // The open screen drops the annotation without being opened again.
    EXPECT_TRUE(screen->annotations().empty());
}

TEST_F(NoteAnnotationsTest, OnAPhoneAReaderBelowIsPoppedBackToAndAReaderAboveIsScrolled) {
    auto annotation = annotate(note, "lns-startups-abstract", 0, 7, "Problem", std::nullopt);
    auto below = std::make_shared<ReaderStandIn>(note->entityObject());
    auto screen = openOver(below);
    auto item = note->entityObject();
    screen->goToAbstractWithNote(annotation);
    driver.wait(1);
    EXPECT_EQ(below->fieldNoteToFocus(), annotation);
    // The note screen is gone from the stack, and the reader that was below it now shows the
    // annotation.
    EXPECT_EQ(stack(), (std::vector<std::string>{"Host", "Reader"}));
    EXPECT_TRUE(made.empty());

    // A reader above (still on the stack while the note screen shows again) is asked to scroll.
    screen = noteViewControllerWithNote(item->module(), note, item->name(), item->id());
    // The first note screen was popped, so this part needs a new one.
    below->pushScreen(screen, below.get(), false);
    auto above = std::make_shared<ReaderStandIn>(item);
    // Lets the push of the note screen finish before the stack is changed again.
    driver.wait(1);
    navigation->pushViewController(above, false);
    // Takes below out of the stack, which leaves above as its only reader, over the note screen.
    navigation->setViewControllers({host, screen, above}, false);
    driver.wait(1);
    screen->goToAbstractWithNote(annotation);
    screen->goToAbstractWithNote(nullptr); // nothing to scroll to: nothing happens
    // Exactly one entry: the call with null added none.
    EXPECT_EQ(above->wentTo, std::vector<std::shared_ptr<HVFieldNote>>{annotation});
    EXPECT_TRUE(made.empty());
}

TEST_F(NoteAnnotationsTest, TheMarkerOpensANewReaderOfAnotherEntitysScreenAndNothingForACatalogueNote) {
    auto screen = openEntityNote(note);
    ASSERT_TRUE(driver.tap("marker"));
    driver.wait(1);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->abstractEntity(), note->entityObject());
    // The marker stands for the whole abstract, so the reader gets no annotation to focus.
    EXPECT_FALSE(made[0]->fieldNoteToFocus());

    // Forgets the reader just opened, so that the last check speaks for the catalogue note alone.
    made.clear();
    auto catalogue = openExhibitorNote(exhibitorNote());
    catalogue->goToAbstract();
    EXPECT_TRUE(made.empty());
}

TEST_F(NoteAnnotationsPadTest, OnAPadANewReaderIsAlwaysPushed) {
    auto annotation = annotate(note, "lns-startups-abstract", 0, 7, "Problem", std::nullopt);
    // The same stack as in the phone test, with a reader of the same entity below.
    auto below = std::make_shared<ReaderStandIn>(note->entityObject());
    auto screen = openOver(below);
    screen->goToAbstractWithNote(annotation);
    driver.wait(1);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->fieldNoteToFocus(), annotation);
    // The reader below is left untouched, where on a phone it would have been given the
    // annotation.
    EXPECT_FALSE(below->fieldNoteToFocus());
}
