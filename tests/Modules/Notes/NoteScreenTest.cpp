/*
 * Checks the note screen from the outside: which rows it lists, what its controls store in the
 * note, and what it sends to the statistics. Most tests fill a note in the store, push the screen,
 * drive it with taps and then read both the note and the log of the services. Taking that log
 * empties it, so a test takes it once after opening and again after the action it checks. Two
 * golden tests compare the drawn screen with stored images. The last tests reach the screen
 * through the screen registry, and put an empty slot back at the end.
 */
#include "Base/Model/HVAccount.h"
#include "Base/Model/HVProduct.h"
#include "Base/Model/HVVisitModule.h"
#include "Base/UI/HVCardViewController.h"
#include "Base/UI/HVNoteOpener.h"
#include "Base/UI/HVNoteRatingView.h"
#include "Modules/Notes/HVNoteEmptyView.h"
#include "Modules/Notes/NotesScreens.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Store/Predicate.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/NavigationBar.h"
#include "Platform/UI/TextView.h"
#include "tests/Modules/Notes/NoteFixtures.h"
#include "tests/Platform/UI/GoldenImage.h"

namespace {

using NoteScreenTest = NoteFixtureTest;

// The rows of a catalogue note, and of an entity's note whose action has no params, in the order
// they stand on the screen.
const std::vector<std::string> defaultRows{"star", "text", "microphone", "camera", "facetime"};

// One flag for each star from the left, so a rating of 2 would read true, true, false, false,
// false.
std::vector<bool> litStars(const HVNoteRatingView& rating) {
    std::vector<bool> out;
    for (const auto& star : rating.stars())
        out.push_back(star->isHighlighted());
    return out;
}

} // namespace

TEST_F(NoteScreenTest, TheModuleNoteActionChoosesTheRows) {
    struct Case {
        const char* params;
        std::vector<std::string> rows;
    } cases[] = {
        {"photo,movie", {"camera", "facetime"}},
        {"star, write", {"star"}}, // words are not trimmed: " write" chooses nothing
        {"", defaultRows},         // an action without params is passed over
        {"Star,write", {"text"}},  // compared with case
        {"star,write,audio,photo,movie,stabilo", {"star", "text", "microphone", "camera", "facetime", "marker"}},
        {"stabilo,star,pen", {"star", "marker"}}, // the rows keep their own order; unknown words are ignored
    };
    for (const auto& c : cases) {
        // The same stored action is rewritten for each case, so nothing of the case before is left
        // when the next screen opens.
        setNoteParams(c.params);
        auto screen = openEntityNote(entityNote());
        EXPECT_EQ(rows(*screen), c.rows) << c.params;
        // The text view exists whether or not its row is listed.
        EXPECT_TRUE(screen->textView()) << c.params;
    }
}

TEST_F(NoteScreenTest, TheFirstQualifyingNoteActionInTheStoredOrderDecides) {
    auto module = entity()->module();
    auto second = HVFieldAction::insertInManagedObjectContext(*context);
    second->setType(fnd::Value("note"));
    second->setParams(fnd::Value("movie"));
    second->setModule(module);
    setNoteParams("photo"); // both actions now qualify
    auto actions = module->toMany("actions");
    std::string firstParams;
    for (const auto& action : actions)
        if (action->attributeValue("type").textOr("") == "note") {
            firstParams = action->attributeValue("params").textOr("");
            break;
        }
    // Opened twice, each time on a new note, to see that the choice does not change from one
    // opening to the next.
    for (int opening = 0; opening < 2; ++opening) {
        auto screen = openEntityNote(entityNote());
        EXPECT_EQ(rows(*screen), std::vector<std::string>{firstParams == "photo" ? "camera" : "facetime"});
    }
}

TEST_F(NoteScreenTest, ACatalogueNoteShowsTheFiveRowsAndNeverAnnotations) {
    setNoteParams("stabilo"); // an entity module's action says nothing of catalogue notes
    auto screen = openExhibitorNote(exhibitorNote());
    EXPECT_EQ(rows(*screen), defaultRows);
    EXPECT_FALSE(screen->annotationsCell());
    EXPECT_FALSE(screen->annotationsList());
    // The rating row is half the height of the others.
    EXPECT_EQ(screen->ratingCell()->height(), 45);
    // The second row starts where the rating row ends, so the table has to use the lower height
    // for its layout and not just for the cell.
    EXPECT_EQ(screen->tableView()->rectForRowAtIndexPath({0, 1}).y(), 45);
}

TEST_F(NoteScreenTest, AnAbsentRatingHidesTheStarsAndAStoredZeroShowsThemDark) {
    auto zero = exhibitorNote();
    // A stored 0 and an absent rating are different states: the first shows five dark stars, the
    // second hides them until the star button is tapped.
    zero->setRatingValue(0);
    auto screen = openExhibitorNote(zero);
    ASSERT_TRUE(screen->ratingView());
    EXPECT_FALSE(screen->ratingView()->isHidden());
    EXPECT_EQ(litStars(*screen->ratingView()), std::vector<bool>(5, false));
    EXPECT_FALSE(screen->emptyView()); // a stored 0 is content

    auto none = exhibitorNote();
    screen = openExhibitorNote(none);
    EXPECT_TRUE(screen->ratingView()->isHidden());
    ASSERT_TRUE(driver.tap("star"));
    EXPECT_FALSE(screen->ratingView()->isHidden());
    EXPECT_EQ(litStars(*screen->ratingView()), std::vector<bool>(5, false));
    EXPECT_TRUE(none->rating().isNull()); // showing the stars stores nothing
}

TEST_F(NoteScreenTest, TouchingTheStarsStoresTheRatingAfterTheStatistic) {
    auto note = exhibitorNote();
    note->setRatingValue(1);
    auto screen = openExhibitorNote(note);
    // Empties the log of what opening the screen recorded, so that the take below holds the touch
    // alone.
    services->take();
    auto& stars = screen->ratingView()->stars();
    // Stars count from zero here, so index 3 is the fourth star and stores a rating of 4.
    gfx::Point fourth = driver.screenCenter(*stars[3]);
    driver.touchDown(fourth);
    driver.touchUp(fourth);
    EXPECT_EQ(note->ratingValue(), 4);
    // The name stays NOTE5 whatever star is touched; it does not carry the rating. The literal is
    // split before the 3 because a hex escape takes in all hex digits that follow it, and "\x1e3"
    // would be read as one character.
    EXPECT_EQ(services->take("stat"), std::vector<std::string>{"stat NOTE5 exhibitor\x1e" "3"});
}

TEST_F(NoteScreenTest, DeletingTheRatingOrTheTextStoresNothingAndHidesOnlyItsOwnControl) {
    auto note = exhibitorNote();
    note->setRatingValue(3);
    note->setText(fnd::Value("Good stand"));
    auto screen = openExhibitorNote(note);
    EXPECT_FALSE(screen->textView()->isHidden());
    EXPECT_EQ(screen->textView()->text(), "Good stand");
    // The delete buttons are hidden outside edit mode, so it has to be entered before they can be
    // tapped.
    ASSERT_TRUE(driver.tap(fnd::localizedString("global_edit")));
    ASSERT_TRUE(driver.tap("delete-rating"));
    // Deleting puts the attribute back to null, not to 0, which would show as five dark stars.
    EXPECT_TRUE(note->rating().isNull());
    EXPECT_TRUE(screen->ratingView()->isHidden());
    EXPECT_EQ(screen->ratingView()->rating(), 0u);
    EXPECT_TRUE(screen->deleteRatingCellButton()->isHidden());
    // Text and rating are deleted apart: the text view and the stored text have to come through
    // the first deletion unchanged.
    EXPECT_FALSE(screen->textView()->isHidden());
    EXPECT_EQ(note->text(), "Good stand");

    ASSERT_TRUE(driver.tap("delete-text"));
    // Null again, and not an empty string, so that the note counts as having no text.
    EXPECT_TRUE(note->attributeValue("text").isNull());
    EXPECT_TRUE(screen->textView()->isHidden());
    EXPECT_EQ(screen->textView()->text(), "");
    // The note itself stays, with no value rather than deleted values.
    EXPECT_FALSE(note->isDeleted());
}

TEST_F(NoteScreenTest, EndingTheTextWithWordsStoresThemAndCountsOnceAndEmptyStoresNothing) {
    auto note = exhibitorNote();
    auto screen = openExhibitorNote(note);
    // Drops what opening recorded; the check further down expects the text's statistic and no
    // other.
    services->take();
    ASSERT_TRUE(driver.tap("text"));
    EXPECT_TRUE(screen->textView()->isFirstResponder());
    EXPECT_FALSE(screen->textView()->isHidden());
    driver.type("Ask for the catalogue");
    // A tap elsewhere in the table ends the typing.
    driver.tap(driver.screenCenter(*screen->photosCell()));
    // The typing ends and the text is stored within this wait, so the note is read only after it.
    driver.wait(0.5);
    EXPECT_FALSE(screen->textView()->isFirstResponder());
    EXPECT_EQ(note->text(), "Ask for the catalogue");
    EXPECT_EQ(services->take("stat"), std::vector<std::string>{"stat NOTEW exhibitor\x1e" "3"});

    ASSERT_TRUE(driver.tap("text"));
    // Thirty backspaces are more than the 21 characters of the text. The surplus ones meet an
    // empty view and must do no harm.
    for (int i = 0; i < 30; ++i)
        driver.type("\b");
    screen->textView()->resignFirstResponder();
    driver.wait(0.5);
    // Ending with an empty text clears the stored one to null and counts nothing, although a text
    // was there before.
    EXPECT_TRUE(note->attributeValue("text").isNull());
    EXPECT_TRUE(services->take("stat").empty());
}

TEST_F(NoteScreenTest, ANewNoteShowsTheEmptyViewUntilTheFirstLeftButtonForGood) {
    auto note = exhibitorNote();
    auto screen = openExhibitorNote(note);
    auto empty = screen->emptyView();
    ASSERT_TRUE(empty);
    // The view lies inside the table, so it scrolls with the rows it stands beside.
    EXPECT_EQ(empty->superview(), screen->tableView());
    // Beside the column, as high as the five rows.
    EXPECT_EQ(empty->frame(), (gfx::Rect{30, 0, 290, 45 + 4 * 90}));
    EXPECT_TRUE(driver.find(fnd::localizedString("empty_note_types")));

    ASSERT_TRUE(driver.tap("camera"));
    EXPECT_FALSE(empty->superview());
    // The test's own pointer has to go first, or it would keep the view alive and the weak one in
    // the screen would still find it.
    empty.reset();
    EXPECT_FALSE(screen->emptyView()); // held weakly: it is gone
    // The same tap that removes the empty view opens the row it belongs to, even though the note
    // has no photos yet.
    EXPECT_FALSE(screen->photosCell()->scrollView()->isHidden());
    // Deleting what was shown does not bring it back.
    ASSERT_TRUE(driver.tap("star"));
    // Called directly, so edit mode is not needed. The note holds nothing again after this, which
    // is the state that must not bring the empty view back.
    screen->deleteRating();
    EXPECT_FALSE(screen->emptyView());
    EXPECT_FALSE(driver.find(fnd::localizedString("empty_note_types")));
}

TEST_F(NoteScreenTest, AnnotationsAloneLeaveTheNoteEmpty) {
    // With "stabilo" the annotations have a row of their own, so the note is seen to count as
    // empty although that row has something to show.
    setNoteParams("star,write,stabilo");
    auto note = entityNote();
    annotate(note, "lns-startups-abstract", 0, 7, "Problem", std::nullopt);
    auto screen = openEntityNote(note);
    ASSERT_TRUE(screen->emptyView());
    // Rating and text rows only: 45 + 90.
    EXPECT_EQ(screen->emptyView()->frame().height(), 135);
}

TEST_F(NoteScreenTest, EditModeSwitchesTheButtonTitleTheDeleteButtonsAndTheLeftButtons) {
    // Audio is left out on purpose: switching the mode has to cope with a screen that lacks one of
    // its rows.
    setNoteParams("star,write,photo");
    auto note = entityNote();
    // Only the rating is set, so the stars have something to delete and the text has not, which
    // gives the two delete buttons different states below.
    note->setRatingValue(2);
    auto screen = openEntityNote(note); // no sounds row
    EXPECT_EQ(screen->editButton()->title(), fnd::localizedString("global_edit"));
    ASSERT_TRUE(driver.tap(fnd::localizedString("global_edit")));
    EXPECT_TRUE(screen->isEditing());
    EXPECT_EQ(screen->editButton()->title(), fnd::localizedString("global_cancel"));
    EXPECT_FALSE(screen->deleteRatingCellButton()->isHidden());
    EXPECT_TRUE(screen->deleteTextCellButton()->isHidden()); // the text view is hidden: its button keeps its state
    EXPECT_TRUE(screen->photosCell()->isEditing());
    // The left buttons are off while editing, so no new content can be started until the mode is
    // left.
    for (const auto& cell : screen->cells())
        EXPECT_FALSE(cell->leftButton()->isEnabled());
    ASSERT_TRUE(driver.tap(fnd::localizedString("global_cancel")));
    EXPECT_FALSE(screen->isEditing());
    EXPECT_EQ(screen->editButton()->title(), fnd::localizedString("global_edit"));
    // Cancelling hides the button again but keeps the rating; it ends the mode and undoes nothing.
    EXPECT_TRUE(screen->deleteRatingCellButton()->isHidden());
    for (const auto& cell : screen->cells())
        EXPECT_TRUE(cell->leftButton()->isEnabled());
}

TEST_F(NoteScreenTest, PhotosShowNewestFirstAndALongPressOnATileEntersEditMode) {
    auto note = exhibitorNote();
    // Added oldest first, so the order expected below cannot simply be the order of adding.
    auto older = addPhoto(note, "older", gfx::Color::rgb(0.2, 0.4, 0.8), 1000);
    auto newer = addPhoto(note, "newer", gfx::Color::rgb(0.8, 0.3, 0.2), 2000);
    auto screen = openExhibitorNote(note);
    ASSERT_EQ(screen->photosCell()->files().size(), 2u);
    EXPECT_EQ(screen->photosCell()->files()[0], newer);
    EXPECT_EQ(screen->photosCell()->files()[1], older);
    EXPECT_FALSE(screen->photosCell()->scrollView()->isHidden());
    EXPECT_TRUE(screen->soundsCell()->scrollView()->isHidden());
    // Photos count as content, unlike annotations, so no empty view is made.
    EXPECT_FALSE(screen->emptyView());

    auto tile = driver.find("note-file-0");
    ASSERT_TRUE(tile);
    // The long press needs no edit button: it switches the whole screen, as the button's changed
    // title shows.
    driver.longPress(driver.screenCenter(*tile));
    EXPECT_TRUE(screen->isEditing());
    EXPECT_EQ(screen->editButton()->title(), fnd::localizedString("global_cancel"));
}

TEST_F(NoteScreenTest, LeavingSavesThenSendsTheClicksOfWhatTheNoteHolds) {
    // Each case says what the note holds and which clicks should follow. With everything held, the
    // order is text, audio, rating, whatever order the content was stored in.
    struct Case {
        bool rated, written, recorded;
        const char* name;
        std::vector<std::string> clicks;
    } cases[] = {
        {true, false, false, "Acme", {"click Acme 3 0 Bookmark Note_5"}},
        {true, true, true, "Acme",
         {"click Acme 3 0 Bookmark Note_ecrite", "click Acme 3 0 Bookmark Note_audio",
          "click Acme 3 0 Bookmark Note_5"}},
        {true, true, false, "", {}}, // an item without a name sends nothing
        {false, false, false, "Acme", {}},
    };
    for (const auto& c : cases) {
        auto note = exhibitorNote();
        // The rating is stored as 0 and its click is still expected: what counts is that a rating
        // is there, not how high it is.
        if (c.rated)
            note->setRatingValue(0);
        if (c.written)
            note->setText(fnd::Value("Call back"));
        if (c.recorded) {
            auto sound = HVNoteSound::insertInManagedObjectContext(*context);
            sound->setDuration(fnd::Value("00:12"));
            note->addSoundsObject(sound);
        }
        // The name comes from the case and not from the exhibitor, which is how an item without a
        // name is tried on the same exhibitor.
        open(note, event->moduleWithName("exhibitor"), c.name, "3");
        // Everything up to here belongs to opening; what the log holds after leave() comes from
        // leaving.
        services->take();
        leave();
        auto log = services->take();
        // The log must hold something before front() is read, so this stops the test instead of
        // merely noting the failure.
        ASSERT_FALSE(log.empty()) << c.name;
        EXPECT_EQ(log.front(), "saveContext"); // the base saves first
        std::vector<std::string> clicks;
        // Only the clicks are compared; rfind with position 0 matches at the start of the line and
        // nowhere else.
        for (const auto& line : log)
            if (line.rfind("click", 0) == 0)
                clicks.push_back(line);
        EXPECT_EQ(clicks, c.clicks) << c.rated << c.written << c.recorded;
        EXPECT_FALSE(note->isDeleted()); // an empty note stays as its opener made it
    }
}

TEST_F(NoteScreenTest, TheToolbarShowsTheEditButtonWhileTheScreenIsOnTop) {
    auto screen = openExhibitorNote(exhibitorNote());
    EXPECT_FALSE(navigation->isToolbarHidden());
    EXPECT_TRUE(navigation->toolbar().isTranslucent());
    EXPECT_TRUE(driver.find(fnd::localizedString("global_edit")));
    EXPECT_FALSE(screen->doNotShowAds() == false);
    leave();
    // The toolbar belongs to the navigation and outlives the screen, so both of its settings have
    // to be put back when the screen goes.
    EXPECT_TRUE(navigation->isToolbarHidden());
    EXPECT_FALSE(navigation->toolbar().isTranslucent());
}

// MARK: Golden images

namespace {

// A class of its own gives the image tests their own suite name, and its helper builds the one
// note that shows the rows in use together.
class NoteGoldenTest : public NoteFixtureTest {
protected:
    std::shared_ptr<HVNoteViewController> openFullNote() {
        // Audio is not named, so the full note has four rows and no microphone.
        setNoteParams("star,write,photo,stabilo");
        auto note = entityNote();
        note->setRatingValue(4);
        note->setText(fnd::Value("Met the founders at their stand: a demo on Thursday, and a price list to ask for."));
        addPhoto(note, "one", gfx::Color::rgb(0.2, 0.45, 0.8), 1000);
        addPhoto(note, "two", gfx::Color::rgb(0.85, 0.35, 0.2), 2000);
        addPhoto(note, "three", gfx::Color::rgb(0.3, 0.65, 0.35), 3000);
        // The first three ranges in the abstract do not overlap: 0 to 7, 8 to 26, and 26 to 34,
        // since 8 + 18 = 26. The one of the pitch is inserted between them, and some have a remark
        // while others are bare highlights.
        annotate(note, "lns-startups-abstract", 0, 7, "Problem", std::string("Same problem as ours"));
        annotate(note, "lns-startups-abstract", 8, 18, "Makers need tools.", std::nullopt);
        annotate(note, "lns-startups-pitch", 0, 7, "We make", std::string("Ask for volumes"));
        annotate(note, "lns-startups-abstract", 26, 8, "Solution", std::nullopt);
        return openEntityNote(note);
    }
};

} // namespace

TEST_F(NoteGoldenTest, ARatedWrittenNoteWithPhotosAndAnnotations) {
    auto screen = openFullNote();
    EXPECT_EQ(rows(*screen), (std::vector<std::string>{"star", "text", "camera", "marker"}));
    // The images are read from the source tree, so the comparison does not depend on the folder
    // the tests run in.
    const auto golden = std::filesystem::path(SARVIK_SOURCE_DIR) / "tests/Modules/Notes/golden";
    EXPECT_TRUE(screenMatchesGolden(driver, golden, "NoteGoldenTest", "note-full-portrait"));
    ASSERT_TRUE(driver.tap(fnd::localizedString("global_edit")));
    // Gives the change to edit mode time to finish, or the image could catch it half way.
    driver.wait(0.5);
    EXPECT_TRUE(screenMatchesGolden(driver, golden, "NoteGoldenTest", "note-full-editing"));
}

TEST_F(NoteGoldenTest, ANewEmptyNote) {
    // The screen returned is not needed: the navigation holds it, and the image is taken of what
    // the driver shows.
    openExhibitorNote(exhibitorNote());
    const auto golden = std::filesystem::path(SARVIK_SOURCE_DIR) / "tests/Modules/Notes/golden";
    EXPECT_TRUE(screenMatchesGolden(driver, golden, "NoteGoldenTest", "note-empty-portrait"));
}

// MARK: Reaching the screen


namespace {

// The least a card needs to be made in a test; how it opens the note comes from the base class.
class ProductCard : public HVCardViewController {
public:
    std::string cardClassName() const override { return "ProductCard"; }
};

} // namespace

TEST_F(NoteScreenTest, ACardsNoteEntryOpensTheNoteScreenOfItsItem) {
    registerNotesScreens(*registry);
    auto visit = std::dynamic_pointer_cast<HVVisitModule>(event->moduleWithName("visit"));
    // Both are needed before the account is touched, so the test stops here if the demo event
    // lacks either.
    ASSERT_TRUE(visit && visit->account());
    visit->account()->setAuthenticated(fnd::Value(true));
    store::FetchRequest request("HVProduct");
    request.predicate = store::Predicate::format("id == %@", 3);
    auto product = context->fetch(request).front();
    auto card = std::make_shared<ProductCard>();
    card->setModule(event->moduleWithName("product"));
    card->setItemKey("product");
    card->setItem(product);
    // The card itself is the root of the stack, in place of the host screen, so that the push
    // starts from the card's own entry.
    navigation = HVNavigationControllerIPhone::make(card);
    show(navigation);
    driver.wait(0.5);
    card->noteClicked();
    driver.wait(1);
    auto screen = std::dynamic_pointer_cast<HVNoteViewController>(navigation->topViewController());
    ASSERT_TRUE(screen);
    // The product's note is read after the click, so it may have been there before or made on the
    // way; the screen has to show that same one.
    EXPECT_EQ(screen->note(), product->toOne("note"));
    EXPECT_EQ(screen->noteName(), product->attributeValue("name").asText());
    EXPECT_EQ(screen->noteId(), "3");
    EXPECT_EQ(rows(*screen), defaultRows);
    // The statistics of the screen carry the card's module and the item's id.
    services->take();
    ASSERT_TRUE(driver.tap("star"));
    gfx::Point first = driver.screenCenter(*screen->ratingView()->stars()[0]);
    driver.touchDown(first);
    driver.touchUp(first);
    // The first star sends the same NOTE5 as the fourth, now with the product's module in place of
    // the exhibitor's.
    EXPECT_EQ(services->take("stat"), std::vector<std::string>{"stat NOTE5 product\x1e" "3"});
    // The registry is shared, so the slot is replaced by an empty one and later tests do not find
    // this screen by accident.
    HVScreenRegistry::shared()->install<HVNoteScreenSlot>({});
}

TEST_F(NoteScreenTest, AnEntityScreenOpensItsEntitysNoteOnceAndTitlesItWithTheName) {
    registerNotesScreens(*registry);
    auto item = entity("lns-startups-e2");
    // The test needs an entity without a note, since it checks that opening makes one.
    ASSERT_FALSE(item->note());
    host = std::make_shared<NoteHostScreen>();
    host->setModule(item->module());
    navigation = HVNavigationControllerIPhone::make(host);
    show(navigation);
    services->take();
    // The screen is built but not pushed; the note, its visit and its statistic are all in place
    // before anything is shown.
    auto screen = std::dynamic_pointer_cast<HVNoteViewController>(noteViewControllerForEntity(*host, item));
    ASSERT_TRUE(screen);
    auto note = item->note();
    ASSERT_TRUE(note);
    EXPECT_EQ(screen->note(), note);
    auto visit = std::dynamic_pointer_cast<HVVisitModule>(event->moduleWithName("visit"));
    // A note made here is tied to the running visit as well as to its entity.
    EXPECT_EQ(note->visit(), visit->visit());
    EXPECT_EQ(screen->title(), item->name());
    EXPECT_EQ(screen->noteName(), item->name());
    EXPECT_EQ(screen->noteId(), "lns-startups-e2");
    EXPECT_EQ(services->take("stat"),
              std::vector<std::string>{"stat NOTE " + item->module()->name() + "\x1e" + "lns-startups-e2"});
    // Opened again, the same note.
    auto again = std::dynamic_pointer_cast<HVNoteViewController>(noteViewControllerForEntity(*host, item));
    EXPECT_EQ(again->note(), note);
    // Only the second screen is pushed, and its rows are read once it has been shown.
    host->pushScreen(again, host.get());
    driver.wait(1);
    // These rows come from the demo data's own params, which this test leaves as they are.
    EXPECT_EQ(rows(*again), (std::vector<std::string>{"star", "text", "camera", "marker"}));
    HVScreenRegistry::shared()->install<HVNoteScreenSlot>({});
    // With the empty slot installed there is nothing to make the screen, and the caller gets null.
    EXPECT_FALSE(noteViewControllerForEntity(*host, item));
}
