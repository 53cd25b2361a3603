// The actions that wait for the visit account's log-in, as a card and an entity screen ask for them: the note
// and the visit plan open or change once the demo visitor has logged in through the form of this module.
#include "Base/Model/HVVisit.h"
#include "Base/Model/HVEntity.h"
#include "Base/Model/HVVisitEntity.h"
#include "Base/Model/HVVisitProduct.h"
#include "Modules/Accounts/AccountsScreens.h"
#include "Modules/Accounts/HVAuthenticationViewController.h"
#include "Modules/Entities/EntitiesScreens.h"
#include "Modules/Entities/HVEntityViewController.h"
#include "Platform/UI/Button.h"
#include "tests/Base/UI/CardTestSupport.h"
#include "tests/Modules/Accounts/IdentityTestSupport.h"

namespace {

// Puts a card for product 1 on the navigation stack with nobody logged in. The note screen is
// replaced by a recorder, so a test can count how often a note was opened and with which request.
class GatedActionsTest : public IdentityTest {
protected:
    void SetUp() override {
        IdentityTest::SetUp();
        registerAccountsScreens(*registry);
        std::string error;
        auto content = eventserver::EventServer::loadEventFolder(SARVIK_SOURCE_DIR "/Resources/Event42", &error);
        ASSERT_TRUE(content) << error;
        // The account that logInAsTheDemoVisitor signs in with comes from this seed.
        ASSERT_TRUE(server->visitAuth().seed(content->accountsJSON, &error)) << error;
        // Goes into the shared registry, not the fixture's own, and the lambda captures this;
        // TearDown has to take it out again.
        HVScreenRegistry::shared()->install<HVNoteScreenSlot>([this](const HVNoteRequest& request) {
            notes.push_back(request);
            auto screen = std::make_shared<HVViewController>();
            screen->setTitle("note of " + request.noteName);
            return screen;
        });
        card = std::make_shared<TestCard>();
        card->setModule(event->moduleWithName("product"));
        card->setItemKey("product");
        card->setItem(object<store::Object>("HVProduct", fnd::Value(1)));
        nav->pushViewController(card, false);
        driver.wait(0.5);
    }
    void TearDown() override {
        // An empty maker replaces the lambda while the fixture still exists, so no later test can
        // call into a destroyed one.
        HVScreenRegistry::shared()->install<HVNoteScreenSlot>({});
        IdentityTest::TearDown();
    }
    // Logs the demo visitor in through the form the gate shows.
    void logInAsTheDemoVisitor() {
        ASSERT_TRUE(presented<HVAuthenticationViewController>());
        fill("Username", "visitor");
        fill("Password", "demo");
        ASSERT_TRUE(driver.tap("Sign in"));
        // The form closes itself once the log-in has passed; the wait after it gives the held-back
        // action time to run.
        EXPECT_TRUE(runUntil([&] { return !nav->presentedViewController(); }));
        driver.wait(1);
    }

    std::shared_ptr<TestCard> card;
    std::vector<HVNoteRequest> notes;
};

} // namespace

TEST_F(GatedActionsTest, TheNoteOfACardOpensOnceTheVisitorHasLoggedIn) {
    ASSERT_TRUE(visitAccountNeedsAuthentication(event.get()));
    card->noteClicked();
    driver.wait(1);
    // The click led to the form only; the note request is held until the log-in.
    EXPECT_TRUE(notes.empty());
    logInAsTheDemoVisitor();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(nav->topViewController()->title(), "note of " + notes[0].noteName);
    EXPECT_FALSE(visitAccountNeedsAuthentication(event.get()));

    // Logged in: the next note opens at once.
    nav->popViewController(false);
    driver.settle();
    card->noteClicked();
    driver.wait(1);
    // A count of two shows that the first click was not replayed: one note from the held-back
    // action, one from this click.
    EXPECT_EQ(notes.size(), 2u);
    EXPECT_FALSE(nav->presentedViewController());
}

TEST_F(GatedActionsTest, ClosingTheFormLeavesThePendingActionUndone) {
    card->noteClicked();
    driver.wait(1);
    // Closed with its button, as a visitor would, instead of being dismissed from code.
    ASSERT_TRUE(driver.tap("close"));
    driver.wait(1);
    EXPECT_TRUE(notes.empty());
    // Giving up the form must not count as a log-in, so the next gated action will ask again.
    EXPECT_TRUE(visitAccountNeedsAuthentication(event.get()));
}

TEST_F(GatedActionsTest, PlanningAnItemWaitsForTheLogInAndKeepsTheVisitorsBookmarks) {
    card->visitClicked();
    driver.wait(1);
    logInAsTheDemoVisitor();
    // The demo visitor's bookmarks are the plan, then the card adds its product.
    EXPECT_EQ(visit->exhibitors().size(), 3u);
    // The visit lists entries that point to products, so each entry's "product" relation is
    // compared with the card's item, wherever it stands in the list.
    bool planned = false;
    for (const auto& item : visit->products())
        planned = planned || item->toOne("product") == card->item();
    EXPECT_TRUE(planned);
}

TEST_F(GatedActionsTest, AnEntitysPlanButtonWaitsForTheLogInThenPlansIt) {
    // The fixture registers the accounts screens only; the entity screen needs its own.
    registerEntitiesScreens(*registry);
    auto partner = std::dynamic_pointer_cast<HVEntity>(entity("lns-partners-e2"));
    ASSERT_TRUE(partner);
    auto screen = HVEntityBaseViewController::make<HVEntityViewController>(partner);
    nav->pushViewController(screen, false);
    driver.wait(0.5);
    ASSERT_TRUE(driver.tap("Add to my visit"));
    driver.wait(1);
    // Nothing is planned by the tap alone. It also shows that the partner was not planned
    // beforehand, so the later check can only pass through the held-back action.
    EXPECT_FALSE(partner->visit());
    logInAsTheDemoVisitor();
    ASSERT_TRUE(partner->visit());
    auto listed = visit->listEntities();
    // The plan is checked from both ends: the partner has a visit entry, and the visit lists that
    // same entry.
    EXPECT_NE(std::find(listed.begin(), listed.end(), partner->visit()), listed.end());
    // The button tapped as "Add to my visit" now reads "My visit", so the open screen followed the
    // change without being reopened.
    EXPECT_EQ(screen->actionButtons()[0]->button()->titleForState(ui::ControlStateNormal), "My visit");
}
