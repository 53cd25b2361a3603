// The abstract reader: its table of contents, the selection tool bar, highlights and annotations merged where
// they overlap, editing and deleting an annotation from its coloured run, the focus on an annotation and the
// help bar shown once per module.
#include "Base/Model/HVFieldAction.h"
#include "Base/Model/HVFieldNote.h"
#include "Base/Model/HVNoteEntity.h"
#include "Base/UI/HVAbstractReaderOpener.h"
#include "Base/UI/HVNavigationController.h"
#include "Base/UI/HVNoteEditViewController.h"
#include "Base/UI/TroviTextView.h"
#include "Modules/Entities/EntitiesScreens.h"
#include "Modules/Entities/HVAbstractViewController.h"
#include "Modules/Entities/HVAttributedTextTableViewCell.h"
#include "Modules/Entities/HVEntityTableViewRow.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UI/BarItems.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/TableView.h"
#include "tests/Modules/Entities/EntityFixtures.h"
#include "tests/Platform/UI/GoldenImage.h"

namespace {

// The helpers work on two levels: annotation() writes straight to the model, past the screen, so a
// test that wants it coloured in an open reader reloads the table first, while select() goes
// through the text view and sets off the reader's own reaction.
class AbstractReaderTest : public EntityFixtureTest {
protected:
    // The base fixture goes first, since the registry used next comes from it. The help flags and
    // the last reported selection live outside the fixture object, so they would carry over from
    // one test to the next if they were not cleared here.
    void SetUp() override {
        EntityFixtureTest::SetUp();
        registerEntitiesScreens(*registry);
        forgetHelp("lns-startups");
        forgetHelp("fixture-module");
        HVAttributedTextTableViewCell::resetLastReportedSelection();
    }
    static void forgetHelp(const std::string& moduleId) {
        fnd::UserDefaults::standard().removeObjectForKey(HVAbstractViewController::helpViewKey(moduleId));
    }

    // The reader is pushed on a root screen inside a real navigation controller because the tool
    // bar and the presented editor are read from that controller. The push is not animated; the
    // wait gives the table time to lay out its cells, which textCell() relies on.
    std::shared_ptr<HVAbstractViewController> open(const std::shared_ptr<HVEntity>& entity) {
        auto root = std::make_shared<HVViewController>();
        root->setTitle("root");
        navigation = HVNavigationControllerIPhone::make(root);
        show(navigation);
        auto screen = std::dynamic_pointer_cast<HVAbstractViewController>(
            HVEntityBaseViewController::entityViewControllerWithEntity(entity));
        EXPECT_TRUE(screen);
        root->pushScreen(screen, root.get(), false);
        driver.wait(0.5);
        return screen;
    }
    std::shared_ptr<HVAbstractViewController> openStartup() { return open(demoEntity("lns-startups-e1")); }

    // The rich text cell of the abstract field.
    std::shared_ptr<HVAttributedTextTableViewCell> textCell(const HVAbstractViewController& screen) {
        // Only cells on screen are searched, so the result is null while the text is scrolled out
        // of view. Tests fetch the cell again after a change, as a reload may put another cell in
        // its place.
        for (const auto& cell : screen.tableView()->visibleCells())
            if (auto text = std::dynamic_pointer_cast<HVAttributedTextTableViewCell>(cell))
                return text;
        return nullptr;
    }
    // Found by the id of the field description, so it gives null for entities built from the
    // fixture, whose fields have other ids. Fields without a description are passed over.
    std::shared_ptr<HVField> abstractField(const HVAbstractViewController& screen) {
        for (const auto& field : screen.entity()->entityFields())
            if (field->entityFieldDescription() && field->entityFieldDescription()->id() == "lns-startups-abstract")
                return field;
        return nullptr;
    }
    // Sets the range on the text view directly, without a gesture; a length of 0 clears the
    // selection. The wait lets the tool bar and the help bar react. A failed ASSERT here leaves
    // only this helper, and the calling test goes on.
    void select(HVAbstractViewController& screen, std::size_t location, std::size_t length) {
        auto cell = textCell(screen);
        ASSERT_TRUE(cell);
        cell->attributedTextView()->setSelectedRange({location, length});
        driver.wait(0.5);
    }
    // No merging happens here, so overlapping ranges can be stored as they are. A missing text is
    // stored as a null value, which marks a plain highlight; an annotation has a string.
    std::shared_ptr<HVFieldNote> annotation(const std::shared_ptr<HVField>& field, int location, int length,
                                            std::optional<std::string> text) {
        auto note = HVFieldNote::insertInManagedObjectContext(*context);
        note->setLocationValue(location);
        note->setLengthValue(length);
        note->setText(text ? fnd::Value(*text) : fnd::Value());
        field->addNotesObject(note);
        return note;
    }
    // Location, length and text (or "-") of the field's annotations, by location.
    static std::vector<std::string> ranges(const HVField& field) {
        // Sorted on a copy, so that expected lists do not depend on the order in which the field
        // keeps its notes. A highlight of 20 characters from 10 reads "10+20 -". Notes already
        // marked deleted are left out, as the field may still list them.
        auto notes = field.notes();
        std::sort(notes.begin(), notes.end(),
                  [](const auto& a, const auto& b) { return a->locationValue() < b->locationValue(); });
        std::vector<std::string> out;
        for (const auto& note : notes)
            if (!note->isDeleted())
                out.push_back(std::to_string(note->locationValue()) + "+" + std::to_string(note->lengthValue()) +
                              " " + (note->attributeValue("text").isNull() ? "-" : note->text()));
        return out;
    }
    // Where no run is coloured the result is an empty AttributeValue, which is what tests compare
    // with to see that a colour is gone.
    static gfx::AttributeValue backgroundAt(const HVAttributedTextTableViewCell& cell, std::size_t index) {
        return cell.attributedText().attributeAt(TroviBackgroundColorAttribute, index);
    }

    // Replaced by each call of open(), so after a second one it no longer leads to the first
    // screen's controller.
    std::shared_ptr<HVNavigationControllerIPhone> navigation;
};

} // namespace

TEST_F(AbstractReaderTest, TheFactoryMakesTheReaderForAbstractModulesAndTheNoteScreenToo) {
    auto entity = demoEntity("lns-startups-e1");
    EXPECT_TRUE(std::dynamic_pointer_cast<HVAbstractViewController>(
        HVEntityBaseViewController::entityViewControllerWithEntity(entity)));
    auto reader = HVScreenRegistry::shared()->make<HVAbstractReaderSlot>(entity);
    ASSERT_TRUE(reader);
    // The cast to a reference throws if the slot made something that is no abstract reader, so a
    // wrong type fails the test here instead of passing a null on.
    EXPECT_EQ(dynamic_cast<HVAbstractReader&>(*reader).abstractEntity(), entity);
}

TEST_F(AbstractReaderTest, TheTableOfContentsListsTitledSectionsAndASecondTapClosesIt) {
    auto screen = openStartup();
    ASSERT_TRUE(screen->tableOfContentEnabled());
    ASSERT_EQ(screen->menu()->items().size(), 2u);
    EXPECT_EQ(screen->menu()->items()[0].title, "The start-up");
    EXPECT_EQ(screen->menu()->items()[1].title, "Abstract");
    ASSERT_TRUE(driver.tap("dropdown"));
    driver.wait(1);
    EXPECT_TRUE(screen->menu()->isOpen());
    ASSERT_TRUE(screen->overlay());
    EXPECT_DOUBLE_EQ(screen->overlay()->alpha(), 0.5);
    // This copy of the pointer keeps the overlay alive after the screen has let go of it; without
    // it the last check on its superview would have no object to ask.
    auto overlay = screen->overlay();
    ASSERT_TRUE(driver.tap("dropdown"));
    driver.wait(1);
    EXPECT_FALSE(screen->menu()->isOpen());
    EXPECT_FALSE(screen->overlay());
    EXPECT_FALSE(overlay->superview());

    // Without the "toc" action: no button.
    auto entity = fixtureEntity("abstract");
    auto bare = open(entity);
    EXPECT_FALSE(bare->tableOfContentEnabled());
    EXPECT_FALSE(driver.find("dropdown"));
}

TEST_F(AbstractReaderTest, TheSelectionToolBarFollowsTheSelection) {
    auto screen = openStartup();
    ASSERT_TRUE(screen->fieldNoteEnabled());
    ASSERT_TRUE(screen->highlightButton());
    EXPECT_FALSE(screen->highlightButton()->isEnabled());
    EXPECT_FALSE(screen->annotateButton()->isEnabled());
    EXPECT_TRUE(navigation->isToolbarHidden());
    select(*screen, 2, 5);
    EXPECT_TRUE(screen->highlightButton()->isEnabled());
    EXPECT_TRUE(screen->annotateButton()->isEnabled());
    EXPECT_FALSE(navigation->isToolbarHidden());
    EXPECT_TRUE(driver.find("Highlight"));
    // Cancel hides the bar but keeps the selection.
    ASSERT_TRUE(driver.tap("Cancel"));
    driver.wait(0.5);
    EXPECT_TRUE(navigation->isToolbarHidden());
    // The selection must outlive the bar: Cancel is not the same as selecting nothing, which the
    // next step does with a length of 0 and which also disables the buttons.
    EXPECT_EQ(textCell(*screen)->attributedTextView()->selectedRange().length, 5u);
    select(*screen, 2, 0);
    EXPECT_FALSE(screen->highlightButton()->isEnabled());
    EXPECT_TRUE(navigation->isToolbarHidden());
}

TEST_F(AbstractReaderTest, AHighlightIsStoredOnTheEntitysNoteAndCounted) {
    auto screen = openStartup();
    auto field = abstractField(*screen);
    ASSERT_TRUE(field);
    EXPECT_FALSE(screen->entity()->note());
    // Takes out what opening the reader may have recorded, so that the comparison further down
    // sees the highlight's entry alone.
    services->take("stat");
    select(*screen, 0, 7);
    ASSERT_TRUE(driver.tap("Highlight"));
    driver.wait(0.5);
    ASSERT_EQ(field->notes().size(), 1u);
    auto note = field->notes().front();
    EXPECT_EQ(note->locationValue(), 0);
    EXPECT_EQ(note->lengthValue(), 7);
    EXPECT_TRUE(note->attributeValue("text").isNull());
    // The note keeps the passage itself beside its numbers, cut from the text as displayed and not
    // from the field's HTML.
    EXPECT_EQ(note->originalText(), textCell(*screen)->attributedText().substring({0, 7}).string());
    EXPECT_EQ(note->type(), HVFieldNoteTypeHighlight);
    ASSERT_TRUE(screen->entity()->note());
    EXPECT_EQ(note->note(), screen->entity()->note());
    EXPECT_EQ(note->visit(), screen->visit());
    EXPECT_EQ(screen->entity()->note()->visit(), screen->visit());
    EXPECT_EQ(backgroundAt(*textCell(*screen), 3), gfx::AttributeValue(HVFieldNote::highlightColor()));
    // The escape \x1e is the separator between "lns" and the entity's id. A hex escape runs on as
    // long as hex digits follow; it ends here because "l" is none. An id beginning with a digit or
    // a to f would need the literal split.
    EXPECT_EQ(services->take("stat"), std::vector<std::string>{std::string("stat NOTES lns\x1elns-startups-e1")});

    // A second highlight reuses the note.
    auto entityNote = screen->entity()->note();
    // Characters 20 to 22 lie apart from the first highlight's 0 to 6, so nothing merges: the
    // field gets another annotation, while the entity's note, which holds them together, must stay
    // the same object.
    select(*screen, 20, 3);
    ASSERT_TRUE(driver.tap("Highlight"));
    EXPECT_EQ(screen->entity()->note(), entityNote);
    EXPECT_EQ(context->fetch(store::FetchRequest("HVNoteEntity")).size(), 1u);
}

TEST_F(AbstractReaderTest, OverlappingRangesMergeByTheRulesOfTheReader) {
    // One row of the table: the annotations already on the field as location, length and text,
    // then the new range with its text, and whether that text takes the place of the old ones or
    // is put before them.
    struct Case {
        const char* name;
        std::vector<std::tuple<int, int, std::optional<std::string>>> stored;
        gfx::Range selection;
        std::optional<std::string> text;
        bool replaces;
        std::vector<std::string> expected;
    };
    // Ends are exclusive. Selecting 10+10 ends at 20, where the stored 20+10 starts, so they join
    // to 10+20; against 25+5 a gap of five remains and both stay. In the rows with two annotations
    // the later one is stored first, which shows that texts are joined by location and not by
    // order of storing.
    const std::vector<Case> cases = {
        {"touching ranges join", {{20, 10, std::nullopt}}, {10, 10}, std::nullopt, false, {"10+20 -"}},
        {"inside an annotation keeps its text", {{0, 20, "old"}}, {5, 3}, std::nullopt, false, {"0+20 old"}},
        {"apart ranges stay apart", {{25, 5, std::nullopt}}, {10, 10}, std::nullopt, false, {"10+10 -", "25+5 -"}},
        {"covering two joins their texts by location",
         {{30, 4, "second"}, {2, 4, "first"}},
         {0, 40},
         std::string("mine"),
         false,
         {"0+40 mine\n\nfirst\n\nsecond"}},
        {"an editor's text replaces what it showed",
         {{30, 4, "second"}, {2, 4, "first"}},
         {0, 40},
         std::string("rewritten"),
         true,
         {"0+40 rewritten"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto entity = fixtureEntity("abstract");
        auto section = addSection(entity, "Text", 0);
        // The field's text is a single character while the ranges reach up to 40: merging works on
        // the numbers alone and does not check them against the text.
        auto field = addField(entity, addDescription(section, "fixture-text", "html", 0), "<p>x</p>");
        for (const auto& [location, length, text] : c.stored)
            annotation(field, location, length, text);
        // Called without an open reader, so only the change to the model is tested. The original
        // text passed in ends up on the resulting note even where an older annotation was merged
        // into it.
        auto note = HVAbstractViewController::mergeNote(entity, field, c.selection, "orig", c.text, c.replaces,
                                                        nullptr);
        ASSERT_TRUE(note);
        EXPECT_EQ(note->originalText(), "orig");
        EXPECT_EQ(ranges(*field), c.expected);
        // Each case builds its own entity and module and removes both, so the next one starts
        // without leftovers. The module goes first because it is reached through the entity.
        context->deleteObject(entity->module());
        context->deleteObject(entity);
    }
}

TEST_F(AbstractReaderTest, AnnotatingOpensTheEditorWithTheOverlappingTextsAndStoresWhatIsValidated) {
    auto screen = openStartup();
    auto field = abstractField(*screen);
    annotation(field, 0, 7, std::string("Earlier thought"));
    screen->tableView()->reloadData();
    driver.wait(0.5);
    // The colour tells the kinds apart: an annotation with text has the note colour, one without
    // has the highlight colour.
    EXPECT_EQ(backgroundAt(*textCell(*screen), 2), gfx::AttributeValue(HVFieldNote::noteColor()));
    select(*screen, 5, 6);
    ASSERT_TRUE(driver.tap("Annotate"));
    driver.wait(1);
    auto editorNavigation = std::dynamic_pointer_cast<ui::NavigationController>(navigation->presentedViewController());
    ASSERT_TRUE(editorNavigation);
    auto editor = std::dynamic_pointer_cast<HVNoteEditViewController>(editorNavigation->topViewController());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->title(), screen->entity()->name());
    EXPECT_EQ(editor->text(), std::optional<std::string>("Earlier thought"));
    // The editor quotes just the selected passage, characters 5 to 10, although its text comes
    // from the annotation over 0 to 6 that the selection overlaps.
    EXPECT_EQ(editor->attributedText().string(), textCell(*screen)->attributedText().substring({5, 6}).string());
    // The visitor rewrites the text shown: it is stored once, over the merged range.
    screen->didValidateText(*editor, "Earlier thought, revised");
    // 0+7 ends at 7 and the selection 5+6 ends at 11, so together they cover 0 to 11. The old text
    // is not added again, because the editor had already shown it.
    EXPECT_EQ(ranges(*field), std::vector<std::string>{"0+11 Earlier thought, revised"});

    // Only spaces: a plain highlight.
    select(*screen, 30, 2);
    // This editor was never presented and has no annotation set, so the screen has to take the
    // range from its current selection, 30+2.
    auto blank = std::make_shared<HVNoteEditViewController>();
    screen->didValidateText(*blank, "  \t ");
    EXPECT_EQ(ranges(*field), (std::vector<std::string>{"0+11 Earlier thought, revised", "30+2 -"}));
    EXPECT_EQ(backgroundAt(*textCell(*screen), 31), gfx::AttributeValue(HVFieldNote::highlightColor()));
}

TEST_F(AbstractReaderTest, ATapOnAColouredRunEditsOrDeletesItsAnnotation) {
    auto screen = openStartup();
    auto field = abstractField(*screen);
    auto stored = annotation(field, 8, 5, std::string("Why"));
    screen->tableView()->reloadData();
    driver.wait(0.5);
    auto cell = textCell(*screen);
    ASSERT_TRUE(cell);
    // Calls the cell as the text view would after a tap on a coloured run. The range has to equal
    // the stored annotation's, 8+5, for the reader to find it.
    cell->didSelectBackgroundColor(*cell->attributedTextView(), HVFieldNote::noteColor(), {8, 5});
    driver.wait(1);
    auto editorNavigation = std::dynamic_pointer_cast<ui::NavigationController>(navigation->presentedViewController());
    ASSERT_TRUE(editorNavigation);
    auto editor = std::dynamic_pointer_cast<HVNoteEditViewController>(editorNavigation->topViewController());
    ASSERT_TRUE(editor);
    // With its annotation set, the editor changes that one in place when validated; no selection
    // is made in this test.
    EXPECT_EQ(editor->note(), stored);
    screen->didValidateText(*editor, "");
    // Emptying the text does not delete anything: the same object stays as a plain highlight, and
    // the run changes colour without a reload by the test.
    EXPECT_TRUE(stored->attributeValue("text").isNull());
    EXPECT_EQ(backgroundAt(*textCell(*screen), 9), gfx::AttributeValue(HVFieldNote::highlightColor()));

    screen->willDelete(*editor);
    driver.wait(0.5);
    EXPECT_TRUE(ranges(*field).empty());
    EXPECT_EQ(backgroundAt(*textCell(*screen), 9), gfx::AttributeValue());

    // A run that matches no annotation exactly opens nothing.
    navigation->dismissViewController(false);
    // The dismissal has to be over before the last check, which would otherwise find the old
    // editor still presented.
    driver.wait(1);
    annotation(field, 8, 5, std::nullopt);
    cell = textCell(*screen);
    // Same start and colour as the stored 8+5 but one character shorter: an overlap is not enough
    // to open the editor.
    cell->didSelectBackgroundColor(*cell->attributedTextView(), HVFieldNote::highlightColor(), {8, 4});
    driver.wait(1);
    EXPECT_FALSE(navigation->presentedViewController());
}

// Built by hand instead of with open(), because the focus has to be set between making the screen
// and pushing it.
TEST_F(AbstractReaderTest, FocusUnderlinesTheAnnotationWhenTheReaderAppears) {
    auto entity = demoEntity("lns-startups-e1");
    auto root = std::make_shared<HVViewController>();
    navigation = HVNavigationControllerIPhone::make(root);
    show(navigation);
    auto screen = std::dynamic_pointer_cast<HVAbstractViewController>(HVScreenRegistry::shared()->make<HVAbstractReaderSlot>(entity));
    ASSERT_TRUE(screen);
    std::shared_ptr<HVField> field;
    for (const auto& candidate : entity->entityFields())
        if (candidate->entityFieldDescription()->id() == "lns-startups-abstract")
            field = candidate;
    auto note = annotation(field, 8, 5, std::nullopt);
    screen->setFieldNoteToFocus(note);
    root->pushScreen(screen, root.get(), false);
    driver.wait(1);
    // The focus is used up by appearing: the screen drops it once the underline is set.
    EXPECT_FALSE(screen->fieldNoteToFocus());
    auto cell = textCell(*screen);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->attributedText().attributeAt(gfx::attr::UnderlineColor, 9), gfx::AttributeValue(gfx::Color::black()));
    // The annotation covers 8 to 12, so index 9 is underlined and 14, past its end, must not be.
    EXPECT_EQ(cell->attributedText().attributeAt(gfx::attr::UnderlineColor, 14), gfx::AttributeValue());
}

TEST_F(AbstractReaderTest, TheHelpBarShowsOncePerModuleUntilDismissed) {
    auto screen = openStartup();
    ASSERT_TRUE(screen->helpView());
    EXPECT_TRUE(driver.find("Select a passage to highlight it or add a note to it."));
    ASSERT_TRUE(driver.tap("close"));
    driver.wait(1);
    EXPECT_FALSE(screen->helpView());
    EXPECT_FALSE(driver.find("Select a passage to highlight it or add a note to it."));
    EXPECT_TRUE(fnd::UserDefaults::standard().boolForKey(HVAbstractViewController::helpViewKey("lns-startups")));

    // Not again for this module, also after the defaults were read back from disk.
    fnd::UserDefaults::standard().synchronize();
    // A new screen for the same module, so the flag can only come from the defaults and not from
    // the state of the first reader.
    auto again = openStartup();
    EXPECT_FALSE(again->helpView());

    // Another abstract module still shows it; a selection dismisses it.
    auto entity = fixtureEntity("abstract");
    // The bare fixture module gets a "note" action of its own, and a section with text to select.
    // Both are in place before the reader opens.
    auto action = HVFieldAction::insertInManagedObjectContext(*context);
    action->setType(fnd::Value("note"));
    action->setParams(fnd::Value("stabilo"));
    action->setWhereValue(0);
    action->setModule(entity->module());
    auto section = addSection(entity, "Text", 0);
    addField(entity, addDescription(section, "fixture-text", "html", 0), "<p>Some text to select here.</p>");
    auto other = open(entity);
    ASSERT_TRUE(other->helpView());
    select(*other, 0, 4);
    driver.wait(1);
    EXPECT_FALSE(other->helpView());
}

TEST_F(AbstractReaderTest, GoldenReaderWithAHighlightAndAnAnnotation) {
    // Marks the help bar as seen before the reader opens, to keep it out of the picture.
    fnd::UserDefaults::standard().setBool(true, HVAbstractViewController::helpViewKey("lns-startups"));
    auto entity = demoEntity("lns-startups-e1");
    auto screen = open(entity);
    auto field = abstractField(*screen);
    annotation(field, 0, 7, std::nullopt);
    // Covers 9 to 18, two characters after the highlight's end at 7, so the picture shows two
    // separate runs in different colours.
    annotation(field, 9, 10, std::string("Ask them which tools"));
    screen->tableView()->reloadData();
    // Section 1 is "Abstract", the second entry of this entity's table of contents. The wait lets
    // the scrolling end before the screen is compared.
    screen->goToSection(1);
    driver.wait(1);
    // Built from the source directory, so the picture is found whatever directory the tests run
    // in.
    const auto golden = std::filesystem::path(SARVIK_SOURCE_DIR) / "tests/Modules/Entities/golden";
    EXPECT_TRUE(screenMatchesGolden(driver, golden, "AbstractReaderGoldenTest", "abstract-reader"));
}
