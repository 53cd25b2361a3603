/*
 * Exercises what a visitor can do from a card: plan the item for a visit, write a note, share it,
 * and send mail. Tests tap the real cells or call the card's handlers, then read the effect from
 * three places: the object store, the screen, and the logs of clicks, notes, composers and mails
 * kept by the fixture. Planning and notes pass through a log-in gate first, which the tests answer
 * by calling its delegate themselves.
 */
#include "Base/Model/HVModule.h"
#include "Base/Model/HVVisit.h"
#include "Base/Core/ImageHelpers.h"
#include "Base/UI/HVOption.h"
#include "Base/UI/HVOptionsViewController.h"
#include "Base/UI/HVSelectionViewController.h"
#include "Base/UI/HVVisitBadge.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/MailComposeViewController.h"
#include "tests/Base/UI/CardTestSupport.h"

namespace {

class CardActionsTest : public CardTest {
protected:
    std::shared_ptr<TestCard> productCard(int id = 1) {
        auto card = makeCard(product(id), "product");
        // Set before the card is shown; this number comes back as the "12" in the expected click
        // lines.
        card->analytics.xitiSubsite = 12;
        return showCard(card);
    }
    // Counts the stored objects of an entity, which reveals duplicates and leftovers that the
    // item's own relation would not show.
    std::size_t records(const char* entity) { return context->fetch(store::FetchRequest{entity}).size(); }
    // Where the view's centre is in the card's view.
    static gfx::Point centreIn(HVViewController& screen, const ui::View& view) {
        // A view's centre is given in its superview's coordinates, so the conversion starts from
        // the superview. The view must therefore be in a hierarchy.
        return view.superviewPointer()->convertPointTo(view.center(), screen.view().get());
    }
    // Checks the count on the badge and that it sits within one point of the centre of `source`.
    // Callers use it right after the toggle, with no wait in between, because the badge moves away
    // from there.
    void expectBadgeFrom(HVViewController& screen, const ui::View& source, const std::string& count) {
        auto badge = screen.visitBadge.imageView();
        ASSERT_TRUE(badge);
        EXPECT_EQ(screen.visitBadge.label()->text(), count);
        gfx::Point from = centreIn(screen, source);
        EXPECT_NEAR(badge->center().x, from.x, 1);
        EXPECT_NEAR(badge->center().y, from.y, 1);
    }
    // For "visit" this is the account the module already has. Any other name gets a new account
    // tied to that module, enough for the card to see that the log-in belongs elsewhere.
    std::shared_ptr<HVAccount> accountOf(const std::string& moduleName) {
        if (moduleName == "visit")
            return visitModule()->account();
        auto account = HVAccount::insertInManagedObjectContext(*context);
        account->setModule(event->moduleWithName(moduleName));
        return account;
    }
    // The full star is filled at its centre, the empty one only outlined.
    static bool filledAtCentre(const gfx::ImagePtr& image) {
        // A missing image counts as not filled, so a false result alone does not prove that there
        // is an outlined star.
        return image && image->pixel(image->pixelWidth() / 2, image->pixelHeight() / 2).rgba().alpha > 0.5;
    }
    // Looks for the localized text on the screen, so it holds only while the alert is up; close
    // one alert before checking for the next.
    bool alertShows(const std::string& key) { return static_cast<bool>(driver.find(fnd::localizedString(key))); }
    void closeAlert() {
        driver.tap(fnd::localizedString("global_ok"));
        driver.wait(0.5);
    }
};

} // namespace

TEST_F(CardActionsTest, TheVisitEntryAndRowFollowTheItemsVisit) {
    auto card = productCard();
    auto item = card->item();
    const std::string add = "Add to " + visitName(), remove = "Remove from " + visitName();
    ASSERT_FALSE(visitName().empty());
    // The row and the option in the panel show the same state and have to change together, so both
    // are checked at each step.
    auto row = card->topSection()->rows[0];
    EXPECT_EQ(card->visitOption()->title(), add);
    EXPECT_FALSE(filledAtCentre(card->visitOption()->icon()));
    EXPECT_EQ(row->title(), add);
    EXPECT_TRUE(row->image());

    // Another screen plans the item: the card follows at once.
    auto record = context->insertObject("HVVisitProduct");
    // Linking the record to the product also sets the item's own "visit", and that change is what
    // the card observes.
    record->setToOne("product", item);
    record->setToOne("visit", visitModule()->visit());
    EXPECT_EQ(card->visitOption()->title(), remove);
    EXPECT_TRUE(filledAtCentre(card->visitOption()->icon()));
    EXPECT_EQ(row->title(), remove);
    driver.settle();
    EXPECT_TRUE(driver.find(remove));

    // Only a setting of "visit" refreshes them.
    row->setTitle("stale");
    card->itemDidChangeValue("visit", store::KeyChange::Insertion);
    card->itemDidChangeValue("visit", store::KeyChange::Removal);
    card->itemDidChangeValue("name", store::KeyChange::Setting);
    EXPECT_EQ(row->title(), "stale");
    context->deleteObject(record);
    EXPECT_EQ(row->title(), add);

    // Setting the same item again keeps the observation; the card lets go of an item it no longer shows.
    card->setItem(item);
    record = context->insertObject("HVVisitProduct");
    record->setToOne("product", item);
    // The record has no visit yet, so its mere presence on the item turns the title to "Remove".
    // Had setting the same item again dropped the observation, "Add" would still be there.
    EXPECT_EQ(row->title(), remove);
    // From here the card shows product 2, so deleting product 1's record must not touch the row.
    card->setItem(product(2));
    context->deleteObject(record);
    EXPECT_EQ(row->title(), remove);
}

TEST_F(CardActionsTest, ThePanelAndTheRowToggleWithTheirOwnBadges) {
    logIn();
    auto card = productCard();
    auto item = std::dynamic_pointer_cast<HVProduct>(card->item());
    // Empties the log, so that the later checks see only what this test causes, including the one
    // that nothing was saved.
    services->take();

    // From the panel: the badge leaves the entry's picture; the panel stays open.
    card->options.toggleOptionsPanel();
    driver.wait(0.5);
    auto panel = card->currentOptionsViewController();
    ASSERT_TRUE(panel);
    auto entry = panel->cellForEventOption(card->visitOption().get());
    ASSERT_TRUE(entry);
    driver.tap(driver.screenCenter(*entry));
    ASSERT_TRUE(item->toOne("visit"));
    // Two steps: the item's "visit" is the joining record, and that record's "visit" is the visit
    // itself.
    EXPECT_EQ(item->toOne("visit")->toOne("visit"), visitModule()->visit());
    expectBadgeFrom(*card, entry->imageView(), "+1");
    EXPECT_EQ(card->currentOptionsViewController(), panel);
    EXPECT_EQ(services->take("click"), std::vector<std::string>{"click " + item->name() + " 3 12 Bookmark Save"});
    card->options.closeOptionsPanel();
    driver.wait(0.5);

    // From the row: the badge leaves the row's picture.
    auto cell = cellAt(*card, *card->visitIndexPath());
    ASSERT_TRUE(cell);
    driver.tap(driver.screenCenter(*cell));
    EXPECT_FALSE(item->toOne("visit"));
    expectBadgeFrom(*card, cell->imageView(), "-1");
    EXPECT_EQ(services->take("click"), std::vector<std::string>{"click " + item->name() + " 3 12 Bookmark Unsave"});
    // Taking the item off the visit deletes the joining record rather than just unlinking it.
    EXPECT_EQ(records("HVVisitProduct"), 0u);
    // Gives the badge and the row's deselection time to finish before the selection is checked.
    driver.wait(1.5);
    EXPECT_FALSE(card->tableView()->indexPathForSelectedRow());
    EXPECT_EQ(top(), card) << "the visit row pushes nothing";

    // A nameless item is toggled without a click.
    item->setName(fnd::Value(""));
    // Calls the handler directly, which toggles just as the tap did: the item was off the visit,
    // so it is on it again.
    card->visitClicked();
    EXPECT_TRUE(item->toOne("visit"));
    EXPECT_TRUE(services->take("click").empty());
    // Nothing was saved by the card.
    EXPECT_TRUE(services->take("saveContext").empty());
}

TEST_F(CardActionsTest, TheLogInGateResumesTheLastRequestedAction) {
    auto card = productCard();
    auto item = card->item();
    ASSERT_FALSE(visitModule()->account()->authenticatedValue()) << "the demo visit account is not logged in";
    // Passed as the sender of the log-in callbacks; it is not itself shown here.
    MadeScreen form("log-in");

    // The row asks for the log-in first; a log-in for another module, or none, leaves the item alone.
    auto cell = cellAt(*card, *card->visitIndexPath());
    driver.tap(driver.screenCenter(*cell));
    EXPECT_EQ(gateShown, 1);
    EXPECT_FALSE(item->toOne("visit"));
    // The gate's delegate is held weakly, so it has to be locked for each call; a null here would
    // make the calls below crash.
    ASSERT_TRUE(gate.lock());
    gate.lock()->didAuthenticate(&form, accountOf("networking"));
    gate.lock()->didAuthenticate(&form, nullptr);
    EXPECT_FALSE(item->toOne("visit"));

    // The log-in for "visit" resumes the row's toggle, with the row's badge.
    gate.lock()->didAuthenticate(&form, accountOf("visit"));
    EXPECT_TRUE(item->toOne("visit"));
    expectBadgeFrom(*card, cellAt(*card, *card->visitIndexPath())->imageView(), "+1");

    // The entry, then the note: only the note resumes.
    card->visitClicked();
    card->noteClicked();
    // One request from the row and two from the handlers. Answering the gate does not mark the
    // account as logged in, so each new request opens it again.
    EXPECT_EQ(gateShown, 3);
    EXPECT_TRUE(notes.empty());
    gate.lock()->didAuthenticate(&form, accountOf("visit"));
    EXPECT_EQ(notes.size(), 1u);
    // The item was already on the visit, so a resumed toggle would have taken it off.
    EXPECT_TRUE(item->toOne("visit")) << "the entry's toggle was not resumed";

    // The note, then the entry: only the toggle resumes.
    card->noteClicked();
    card->visitClicked();
    gate.lock()->didAuthenticate(&form, accountOf("visit"));
    // This time the toggle does run, and the note count stays at 1.
    EXPECT_FALSE(item->toOne("visit"));
    EXPECT_EQ(notes.size(), 1u);

    // An item deleted while the form is up: nothing happens.
    card->visitClicked();
    // The request is still pending when its item goes. Resuming it would insert a new joining
    // record, which the count of 0 rules out.
    context->deleteObject(item);
    gate.lock()->didAuthenticate(&form, accountOf("visit"));
    EXPECT_EQ(records("HVVisitProduct"), 0u);
    card->noteClicked();
    gate.lock()->didAuthenticate(&form, accountOf("visit"));
    EXPECT_EQ(notes.size(), 1u);
}

TEST_F(CardActionsTest, TheNoteIsInsertedOnceAndCounted) {
    logIn();
    auto card = productCard(3);
    auto item = card->item();
    services->take();
    EXPECT_FALSE(item->toOne("note"));
    // The note object exists as soon as the click returns, before any text is written.
    card->noteClicked();
    ASSERT_EQ(notes.size(), 1u);
    auto note = item->toOne("note");
    ASSERT_TRUE(note);
    EXPECT_EQ(note->entity().name(), "HVNoteProduct");
    EXPECT_EQ(note->toOne("visit"), visitModule()->visit());
    EXPECT_EQ(notes[0].note, note);
    EXPECT_EQ(notes[0].noteName, item->attributeValue("name").asText());
    EXPECT_EQ(notes[0].noteId, 3);
    EXPECT_EQ(notes[0].module, card->module());
    EXPECT_EQ(top()->title(), "note screen");
    // Leaves the note screen so that the second click starts from the card again.
    navigation->popViewController(false);
    driver.wait(0.5);

    card->noteClicked();
    ASSERT_EQ(notes.size(), 2u);
    // The second click reopens the first note and adds no record, yet it is counted: the statistic
    // follows openings, not insertions.
    EXPECT_EQ(notes[1].note, note);
    EXPECT_EQ(records("HVNoteProduct"), 1u);
    // The separator is appended as a character of its own because a hex escape takes in every hex
    // digit after it: "\x1e3" in one literal would be a different escape.
    const std::string stat = std::string("stat NOTE product") + '\x1e' + "3";
    EXPECT_EQ(services->take("stat NOTE"), (std::vector<std::string>{stat, stat}));
}

TEST_F(CardActionsTest, SharingGoesThroughTheChosenNetwork) {
    auto card = productCard();
    card->share();
    driver.wait(0.5);
    ASSERT_EQ(selections.size(), 1u);
    EXPECT_EQ(selections[0].types, (std::vector<std::string>{"fb", "tw", "ln"}));
    EXPECT_EQ(selections[0].title, event->nameForModuleWithName("product"));
    // The card is cast to its delegate base first, since that base may lie at another address than
    // the card object.
    EXPECT_EQ(selections[0].delegate.lock().get(), static_cast<HVSelectionViewControllerDelegate*>(card.get()));
    ASSERT_TRUE(navigation->presentedViewController());

    // The composer takes the chosen network's limit and the card's message.
    auto list = std::make_shared<HVSelectionViewController>();
    const std::pair<const char*, std::size_t> networks[] = {{"fb", 1000}, {"tw", 140}, {"ln", 700}};
    for (const auto& [type, limit] : networks) {
        // Keeps the texts it is asked to send, so nothing leaves the test.
        auto network = std::make_shared<RecordingNetwork>(type, limit);
        card->selectionViewControllerDidSelectItem(*list, std::make_shared<RecordingNetworkItem>(network));
        driver.wait(0.5);
        ASSERT_FALSE(composers.empty());
        const auto& composer = composers.back();
        EXPECT_EQ(composer.maxCharCount, limit);
        EXPECT_EQ(composer.text, card->messageToShare());
        EXPECT_EQ(composer.rightButtonTitle, fnd::localizedString("global_send"));
        EXPECT_EQ(composer.module, card->module());
        // The card remembers the network from the choice until the text is sent or cancelled; a
        // successful send clears it.
        EXPECT_EQ(card->socialNetworkId(), network);
        MadeScreen editor("composer");
        card->didValidateText(editor, std::string("Hello from ") + type);
        EXPECT_EQ(network->sent, std::vector<std::string>{std::string("Hello from ") + type});
        EXPECT_FALSE(card->socialNetworkId());
        EXPECT_FALSE(alertShows("social_send_failed"));
        // The composer is taken down before the next network is chosen, so each round presents its
        // own.
        navigation->dismissViewController(false);
        driver.wait(0.5);
    }
    EXPECT_EQ(card->messageToShare().front(), '#');

    // A failure is told by an alert; cancelling forgets the network; another kind of item is ignored.
    auto failing = std::make_shared<RecordingNetwork>("tw", 140);
    // Makes the send report an error, which the card answers with an alert.
    failing->failure = HVError("social", 1, "no");
    card->selectionViewControllerDidSelectItem(*list, std::make_shared<RecordingNetworkItem>(failing));
    MadeScreen editor("composer");
    card->didValidateText(editor, "Hi");
    driver.wait(0.5);
    EXPECT_TRUE(alertShows("social_send_failed"));
    closeAlert();
    navigation->dismissViewController(false);
    driver.wait(0.5);
    card->selectionViewControllerDidSelectItem(*list, std::make_shared<RecordingNetworkItem>(failing));
    card->textEditViewControllerCanceled(editor);
    EXPECT_FALSE(card->socialNetworkId());
    std::size_t made = composers.size();
    // A plain selectable item carries no network, so the number of composers must stay as it was.
    card->selectionViewControllerDidSelectItem(*list, std::make_shared<HVSelectableItem>());
    EXPECT_EQ(composers.size(), made);
}

TEST_F(CardActionsTest, TheMailComposerEndsWithTheAlertOfItsResult) {
    auto card = productCard();
    struct Case {
        const char* name;
        // Decides the outcome of a send; the two cases that press Cancel do not depend on it.
        bool succeeds;
        bool saveDraft;
        const char* button;
        const char* alert; // none when cancelled
    };
    const Case cases[] = {
        {"sent", true, false, "Send", "global_send_email_success"},
        {"failed", false, false, "Send", "global_send_email_failed"},
        {"cancelled", true, false, "Cancel", nullptr},
        {"saved", true, true, "Cancel", "global_send_email_draft"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mailSucceeds = c.succeeds;
        // Only a written message asks whether to keep its draft.
        card->sendEmailTo("ana@fair.example", c.saveDraft ? "Visit" : "", "");
        driver.wait(1);
        auto composer = std::dynamic_pointer_cast<ui::MailComposeViewController>(navigation->presentedViewController());
        ASSERT_TRUE(composer);
        EXPECT_EQ(composer->recipient(), "ana@fair.example");
        EXPECT_EQ(composer->modalTransitionStyle(), ui::ModalTransitionStyle::FlipHorizontal);
        // Stands in for the visitor's wish to keep the draft; the "Save Draft" button is then
        // tapped below.
        if (c.saveDraft)
            composer->draftHandler = [](const ui::MailComposeViewController&) { return true; };
        ASSERT_TRUE(driver.tap(c.button));
        driver.wait(1);
        if (c.saveDraft) {
            ASSERT_TRUE(driver.tap("Save Draft"));
            driver.wait(1);
        }
        EXPECT_FALSE(navigation->presentedViewController());
        // All three texts are looked up, so a wrong alert fails as well as a missing one. The null
        // test comes first because a string cannot be compared with a null pointer.
        for (const char* key : {"global_send_email_success", "global_send_email_failed", "global_send_email_draft"})
            EXPECT_EQ(alertShows(key), c.alert && std::string(key) == c.alert) << key;
        if (c.alert)
            closeAlert();
    }
    // Two of the four cases press Send, and the count covers the whole loop.
    EXPECT_EQ(mails.size(), 2u);

    // Without mail nothing is presented.
    device::MailComposer::setCanSendMailSetting(false);
    card->sendEmailTo("ana@fair.example", "", "");
    EXPECT_FALSE(navigation->presentedViewController());
}
