// The visit notes list: sorted and searched by the noted item's name, its rows' stars and media marks, the
// edit entry, and the note screen a row opens.
#include "Base/Model/HVEntityModule.h"
#include "Base/UI/HVFetchedResultsController.h"
#include "Base/UI/HVNoteRatingView.h"
#include "Base/UI/HVOption.h"
#include "Base/UI/HVOptions.h"
#include "Modules/Visit/HVVisitNoteCell.h"
#include "Modules/Visit/HVVisitNotesViewController.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/SearchBar.h"
#include "Platform/UI/TableView.h"
#include "tests/Modules/Visit/VisitPlanTestSupport.h"

namespace {

// Notes are built first with the inherited note(), then openNotes shows them; the helpers read the
// list both ways, from its fetched objects and from its drawn cells.
class VisitNotesTest : public VisitPlanTest {
protected:
    // The entity, item key and module are set before the push, so the controller has them by the
    // time its view is shown. Only HVNoteEntity lists are given a module here; the exhibitor,
    // product and speaker lists pass none.
    std::shared_ptr<HVVisitNotesViewController> openNotes(const char* entity, const char* itemKey,
                                                          const std::shared_ptr<HVEntityModule>& module = nullptr) {
        auto list = std::make_shared<HVVisitNotesViewController>();
        list->setEntityName(entity);
        list->setItemKey(itemKey);
        list->setEntityModule(module);
        nav->pushViewController(list, false);
        driver.wait(1);
        return list;
    }
    // Names come in fetched order, so comparing the result also checks the sort. A note without an
    // item or a name yields "" and keeps its place, so the indexes still match the rows.
    static std::vector<std::string> itemNames(HVTableViewController& list, const std::string& key) {
        std::vector<std::string> out;
        for (const auto& note : list.fetchedResultsController()->fetchedObjects())
            out.push_back(note->toOne(key) ? note->toOne(key)->attributeValue("name").textOr("") : "");
        return out;
    }
    // Null when the table gives no cell or a cell of another class, so callers assert the first
    // row before they read it.
    std::shared_ptr<HVVisitNoteCell> row(HVTableViewController& list, int index) {
        return std::dynamic_pointer_cast<HVVisitNoteCell>(list.tableView()->cellForRowAtIndexPath(ui::IndexPath(0, index)));
    }
    // The labels come in the fixed order of the braces below: audio, picture, video, annotation. A
    // note with a video and a field note gives {"video", "annotation"}, whichever was added first.
    static std::vector<std::string> marks(const HVVisitNoteCell& cell) {
        std::vector<std::string> shown;
        for (const auto& view : {cell.audioNoteImageView(), cell.pictureNoteImageView(), cell.videoNoteImageView(),
                                 cell.annotationImageView()})
            if (!view->isHidden())
                shown.push_back(view->accessibilityLabel());
        return shown;
    }
    // Titles must match exactly; the first match wins, and null tells the caller that the demo
    // event has no such module.
    std::shared_ptr<HVEntityModule> entityModule(const std::string& title) {
        for (const auto& module : event->entityModules())
            if (module->title() == title)
                return module;
        return nullptr;
    }
};

} // namespace

TEST_F(VisitNotesTest, NotesAreSortedByTheItemsNameWithoutRegardToCaseAndSearchedByIt) {
    // The lower-case "beta" is what tests the sort: by byte value 'G' (71) comes before 'b' (98),
    // which would give Alpha, Gamma, beta.
    exhibitor(1)->setAttributeValue("name", fnd::Value("beta stand"));
    exhibitor(2)->setAttributeValue("name", fnd::Value("Alpha stand"));
    exhibitor(3)->setAttributeValue("name", fnd::Value("Gamma stand"));
    // The text holds "Gamma" on the beta stand's note, so a search that also read texts would find
    // two notes below instead of one.
    note("HVNoteExhibitor", "notesExhibitors", "exhibitor", exhibitor(1), 2, "Gamma rays");
    note("HVNoteExhibitor", "notesExhibitors", "exhibitor", exhibitor(2), 5, "Ask for a quote");
    // std::nullopt leaves the rating attribute unset, and the third row must then show 0 stars.
    note("HVNoteExhibitor", "notesExhibitors", "exhibitor", exhibitor(3), std::nullopt, "");
    auto list = openNotes("HVNoteExhibitor", "exhibitor");
    EXPECT_EQ(itemNames(*list, "exhibitor"), (std::vector<std::string>{"Alpha stand", "beta stand", "Gamma stand"}));
    auto first = row(*list, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->nameLabel()->text(), "Alpha stand");
    EXPECT_EQ(first->noteLabel()->text(), "Ask for a quote");
    EXPECT_EQ(first->ratingView()->rating(), 5u);
    EXPECT_EQ(first->ratingView()->ratingRange(), 5u);
    // The stars in a row only display the rating; a touch on them must not change it.
    EXPECT_FALSE(first->ratingView()->isUserInteractionEnabled());
    EXPECT_EQ(row(*list, 2)->ratingView()->rating(), 0u);

    // The search reads the item's name, not the note's text.
    driver.tap(driver.screenCenter(list->searchBar()->searchField()));
    // Typed in lower case against the name "Gamma stand", so the match has to ignore case too.
    driver.type("gamma");
    driver.wait(2);
    auto found = list->searchFetchedResultsController();
    ASSERT_TRUE(found);
    ASSERT_EQ(found->fetchedObjects().size(), 1u);
    EXPECT_EQ(found->fetchedObjects().front()->toOne("exhibitor"), exhibitor(3));
}

TEST_F(VisitNotesTest, MediaMarksShowWhatTheNoteHoldsAndHighlightsOnlyForEntityNotes) {
    auto withMedia = note("HVNoteProduct", "notesProducts", "product", product(1), 3, "Sample");
    // The picture record has no attributes set: being in the relation is enough for the mark.
    withMedia->addToMany("photos", context->insertObject("HVNotePicture"));
    addSound(withMedia, "a.caf");
    auto list = openNotes("HVNoteProduct", "product");
    ASSERT_TRUE(row(*list, 0));
    EXPECT_EQ(marks(*row(*list, 0)), (std::vector<std::string>{"audio", "picture"}));
    // The first list is popped so that the second one is pushed over the root screen, not over it.
    nav->popViewController(false);

    auto news = entityModule("News");
    ASSERT_TRUE(news);
    auto item = news->toMany("children").front();
    auto entityNote = note("HVNoteEntity", "notesListEntities", "entityObject", item, 1);
    // A field note is what the row marks as "annotation"; it carries no content here.
    auto highlight = context->insertObject("HVFieldNote");
    entityNote->addToMany("fieldNotes", highlight);
    entityNote->addToMany("videos", context->insertObject("HVNoteVideo"));
    list = openNotes("HVNoteEntity", "entityObject", news);
    ASSERT_TRUE(row(*list, 0));
    EXPECT_EQ(marks(*row(*list, 0)), (std::vector<std::string>{"video", "annotation"}));
}

TEST_F(VisitNotesTest, EachEntityModulesListHoldsOnlyItsOwnNotes) {
    auto news = entityModule("News"), partners = entityModule("Partners");
    ASSERT_TRUE(news && partners);
    // Both notes share one entity, relation and item key and differ only in their item's module,
    // so a count of 1 shows that the list filters by module.
    note("HVNoteEntity", "notesListEntities", "entityObject", news->toMany("children").front(), 1);
    note("HVNoteEntity", "notesListEntities", "entityObject", partners->toMany("children").front(), 2);
    auto list = openNotes("HVNoteEntity", "entityObject", partners);
    ASSERT_EQ(list->fetchedResultsController()->fetchedObjects().size(), 1u);
    EXPECT_EQ(list->fetchedResultsController()->fetchedObjects().front()->toOne("entityObject")->toOne("module"),
              partners);
}

TEST_F(VisitNotesTest, TheEditEntrySwitchesEditModeAndADeletedNoteLeaves) {
    auto kept = note("HVNoteSpeaker", "notesSpeakers", "speaker", speaker(1), 1);
    auto dropped = note("HVNoteSpeaker", "notesSpeakers", "speaker", speaker(2), 2);
    auto list = openNotes("HVNoteSpeaker", "speaker");
    auto edit = list->editOption();
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->title(), fnd::localizedString("global_edition"));
    // The action is performed directly, with the option itself as sender, and flips both the
    // table's edit mode and the option's selected state.
    edit->action().perform(edit);
    EXPECT_TRUE(list->tableView()->isEditing());
    EXPECT_TRUE(edit->isSelected());

    // The path is asked of the results controller because the row of the dropped note depends on
    // how the two speakers' names sort.
    auto path = list->fetchedResultsController()->indexPathForObject(dropped);
    ASSERT_TRUE(path);
    list->commitEditingStyle(*list->tableView(), ui::TableViewCellEditingStyle::Delete,
                             ui::IndexPath(static_cast<int>(path->section), static_cast<int>(path->row)));
    // The deletion reaches the fetched results only once the context has processed its changes;
    // without this step the list could still hold the dropped note.
    settleChanges();
    EXPECT_TRUE(dropped->isDeleted());
    EXPECT_EQ(list->fetchedResultsController()->fetchedObjects(), std::vector<store::ObjectPtr>{kept});

    // The same option, performed again, must bring both states back.
    edit->action().perform(edit);
    EXPECT_FALSE(list->tableView()->isEditing());
    EXPECT_FALSE(edit->isSelected());
}

TEST_F(VisitNotesTest, ARowOpensTheNoteScreenOnThatNote) {
    auto noted = note("HVNoteExhibitor", "notesExhibitors", "exhibitor", exhibitor(4), 4, "Call back");
    auto list = openNotes("HVNoteExhibitor", "exhibitor");
    driver.tap(driver.screenCenter(*row(*list, 0)));
    driver.wait(1);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].note, noted);
    EXPECT_EQ(notes[0].module, visitModule);
    EXPECT_EQ(notes[0].noteName, exhibitor(4)->attributeValue("name").asText());
    // The id is that of the noted exhibitor, fetched above by 4; the note() helper sets no id on
    // the note itself.
    EXPECT_EQ(notes[0].noteId, std::optional<std::int64_t>(4));
    EXPECT_EQ(top()->title(), "note of " + notes[0].noteName);
    nav->popViewController(false);
    driver.wait(1);
    // Coming back from the note screen must leave no row selected.
    EXPECT_FALSE(list->tableView()->indexPathForSelectedRow());
}
