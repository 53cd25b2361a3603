// The entity detail screen: its actions (placement, switches, button layout, the favourite state behind the
// visit-account log-in, the note), its header and pinned action area, its cells and heights, taps on rows and
// on links in HTML, its gallery and tags rows, and how a notification reaches it.
#include "Base/Model/HVAccount.h"
#include "Base/Model/HVModule.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVFieldAction.h"
#include "Base/Model/HVMedium.h"
#include "Base/Model/HVNoteEntity.h"
#include "Base/Model/HVNotification.h"
#include "Base/Model/HVVisit.h"
#include "Base/Model/HVVisitEntity.h"
#include "Base/Model/HVVisitModule.h"
#include "Base/UI/HVHeaderView.h"
#include "Base/UI/HVNavigationController.h"
#include "Base/UI/HVNoteOpener.h"
#include "Base/UI/HVOptions.h"
#include "Base/UI/HVPicturePagerOpener.h"
#include "Base/UI/HVTableViewSection.h"
#include "Base/UI/HVWebViewController.h"
#include "Base/UI/JqTagList.h"
#include "Base/UI/TableViewCellHeight.h"
#include "Base/UI/JqTagView.h"
#include "Modules/Entities/EntitiesScreens.h"
#include "Modules/Entities/HVAttributedTextTableViewCell.h"
#include "Modules/Entities/HVEntityTableViewRow.h"
#include "Modules/Entities/HVEntityViewController.h"
#include "Modules/Entities/HVFieldActionOption.h"
#include "Modules/Entities/HVWebTableViewCellContent.h"
#include "Platform/Device/MailComposer.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Notification.h"
#include "Platform/UI/Animation.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/MailComposeViewController.h"
#include "Platform/UI/ScrollView.h"
#include "tests/Modules/Entities/EntityFixtures.h"
#include "tests/Platform/UI/GoldenImage.h"

namespace {

// Writes down the log-in forms asked for; the test then logs in for them.
struct GateRecorder {
    // Held weakly, so recording a form keeps no screen alive. logIn locks each entry and skips
    // those whose delegate has gone.
    std::vector<std::weak_ptr<HVAuthenticationViewControllerDelegate>> waiting;
};

class EntityDetailTest : public EntityFixtureTest {
protected:
    // The device is fixed at construction, before SetUp runs, so a subclass picks another one
    // through this parameter, as the iPad fixture below does.
    explicit EntityDetailTest(ui::Device device = ui::Device::iPhone()) : EntityFixtureTest(std::move(device)) {}

    void SetUp() override {
        EntityFixtureTest::SetUp();
        registerEntitiesScreens(*registry);
        // The four slots are installed on the shared registry and their handlers capture this
        // fixture, so they must not outlive it. TearDown replaces each of them with an empty
        // handler.
        HVScreenRegistry::shared()->install<HVAuthenticationSlot>(
            [this](const std::weak_ptr<HVAuthenticationViewControllerDelegate>& delegate) {
                // The form is noted but not answered, so the log-in stays pending and a test can
                // check what the screen does while it waits. logIn gives the answer.
                gate.waiting.push_back(delegate);
            });
        HVScreenRegistry::shared()->install<HVNoteScreenSlot>([this](const HVNoteRequest& request) {
            notes.push_back(request);
            auto screen = std::make_shared<HVViewController>();
            screen->setTitle("note of " + request.noteName);
            return screen;
        });
        HVScreenRegistry::shared()->install<HVPicturePagerSlot>([this](const HVPicturePagerRequest& request) {
            pagers.push_back(request);
            return std::make_shared<HVViewController>();
        });
        HVScreenRegistry::shared()->install<HVVideoScreenSlot>([this](const HVVideoRequest& request) {
            videos.push_back(request.path);
            auto screen = std::make_shared<HVViewController>();
            screen->setTitle("video");
            return screen;
        });
    }
    void TearDown() override {
        HVScreenRegistry::shared()->install<HVAuthenticationSlot>({});
        HVScreenRegistry::shared()->install<HVNoteScreenSlot>({});
        HVScreenRegistry::shared()->install<HVPicturePagerSlot>({});
        HVScreenRegistry::shared()->install<HVVideoScreenSlot>({});
        // Takes back the setting that the row tap test forces to true, so that it doesn't leak
        // into later tests in the same process.
        device::MailComposer::setCanSendMailSetting(std::nullopt);
        EntityFixtureTest::TearDown();
    }

    // Adds an action to the module of the entity, not to the entity itself, so other entities of
    // that module share it. Add actions before the screen is opened or loadActionsWithEntity is
    // called, as the tests do. The params are free text: a comma list such as "star,write" for
    // notes, or JSON for favourites.
    std::shared_ptr<HVFieldAction> addAction(const std::shared_ptr<HVEntity>& entity, const std::string& name,
                                             const std::string& type, int where, int prio,
                                             const std::string& params = "", const std::string& icon = "") {
        auto action = HVFieldAction::insertInManagedObjectContext(*context);
        action->setName(fnd::Value(name));
        action->setType(fnd::Value(type));
        // As the tests expect it, 0 gives neither a button nor an option and just sets a switch, 1
        // and 5 give a header button, and 2 gives an entry of the options panel.
        action->setWhereValue(where);
        // Orders the actions within their place: in the first test prios 2, 4 and 5 give the
        // buttons Map, More contents and Visit in that order.
        action->setPrioValue(prio);
        action->setParams(fnd::Value(params));
        action->setIcon(fnd::Value(icon));
        action->setModule(entity->module());
        return action;
    }

    // The detail screen of the entity, pushed over a root screen as the dispatch pushes it.
    std::shared_ptr<HVEntityViewController> open(const std::shared_ptr<HVEntity>& entity) {
        auto root = std::make_shared<HVViewController>();
        root->setTitle("root");
        // Kept in the fixture because the tests read the top and the presented screens from it.
        // Opening a second entity in one test replaces it, so checks on navigation then concern
        // the newer stack.
        navigation = HVNavigationControllerIPhone::make(root);
        show(navigation);
        auto screen = HVEntityBaseViewController::make<HVEntityViewController>(entity);
        root->pushScreen(screen, root.get(), false);
        // Gives the push and the first layout time to finish, since callers measure frames and tap
        // titles right after this returns.
        driver.wait(0.5);
        return screen;
    }

    std::shared_ptr<HVAccount> demoVisitAccount() const { return event->moduleWithName("visit")->account(); }
    // Logs the visitor in for every form asked for (the visit account unless another is given).
    void logIn(std::shared_ptr<HVAccount> account = nullptr) {
        // The default is resolved here rather than in the signature, because the visit account
        // comes from the event of the running fixture.
        if (!account)
            account = demoVisitAccount();
        // A failed ASSERT leaves just this helper, not the calling test. The test goes on with the
        // log-in unanswered and its later expectations fail as well.
        ASSERT_TRUE(account);
        // The list is emptied before the delegates are called. A form asked for during a callback
        // therefore lands in the fresh list and waits for the next logIn, and the loop never walks
        // a vector that is growing.
        for (const auto& waiting : std::exchange(gate.waiting, {}))
            if (auto delegate = waiting.lock())
                delegate->didAuthenticate(nullptr, account);
        driver.wait(0.5);
    }

    std::shared_ptr<HVVisit> demoVisit() const {
        // The event must have a module named "visit" of type HVVisitModule. With another type the
        // cast gives null and this line would dereference it.
        return std::dynamic_pointer_cast<HVVisitModule>(event->moduleWithName("visit"))->visit();
    }
    long visitEntities() const {
        // Counts the plan records in the whole context. Tests compare it with an earlier count,
        // such as before + 1, so records already in the demo data don't matter. The cast to a
        // signed type keeps those comparisons free of sign mixing.
        return static_cast<long>(context->fetch(store::FetchRequest("HVVisitEntity")).size());
    }
    static std::vector<std::string> buttonTitles(const HVEntityBaseViewController& screen) {
        std::vector<std::string> out;
        // Reads the title for the normal state in the order of the controls, so one comparison
        // checks both the texts and the layout order.
        for (const auto& button : screen.actionButtons())
            out.push_back(button->button()->titleForState(ui::ControlStateNormal));
        return out;
    }
    static std::vector<std::string> optionTitles(const HVEntityBaseViewController& screen) {
        std::vector<std::string> out;
        for (const auto& option : screen.actionOptions())
            out.push_back(option->title());
        return out;
    }

    // The slots installed in SetUp fill gate, notes, pagers and videos. An empty list is how the
    // tests prove that nothing was opened.
    GateRecorder gate;
    std::vector<HVNoteRequest> notes;
    std::vector<HVPicturePagerRequest> pagers;
    std::vector<std::string> videos;
    std::shared_ptr<HVNavigationControllerIPhone> navigation;
};

class EntityDetailPadTest : public EntityDetailTest {
protected:
    // Reuses the set-up and helpers of the phone fixture unchanged; just the device differs, and
    // with it the width of the content view.
    EntityDetailPadTest() : EntityDetailTest(ui::Device::iPad()) {}
};

} // namespace

// MARK: Actions

TEST_F(EntityDetailTest, ActionsArePlacedByWhereWithTheirSwitches) {
    auto entity = fixtureEntity();
    // Placed at 0, so it must turn on tableOfContentEnabled without showing up among the buttons
    // or the options. "More contents" is the same type placed at 1 and does get a button.
    addAction(entity, "Contents", "toc", 0, 0);
    // The second word is in upper case here and in lower case in the kiosk test. fieldNoteEnabled
    // is expected to be true both times, so the case of the params must not matter.
    addAction(entity, "Highlights", "note", 0, 1, "star,STABILO");
    addAction(entity, "Map", "loc", 1, 2);
    addAction(entity, "Contact", "addCt", 2, 3);
    addAction(entity, "More contents", "toc", 1, 4);
    addAction(entity, "Visit", "fav", 5, 5);
    auto screen = open(entity);
    EXPECT_TRUE(screen->tableOfContentEnabled());
    EXPECT_TRUE(screen->fieldNoteEnabled());
    EXPECT_EQ(buttonTitles(*screen), (std::vector<std::string>{"Map", "More contents", "Visit"}));
    EXPECT_EQ(optionTitles(*screen), std::vector<std::string>{"Contact"});
    // The option must also reach the panel's own list, not just actionOptions. The count of 1
    // shows that no button or switch action slipped in with Contact.
    EXPECT_EQ(screen->options.customOptions()->options().size(), 1u);
    // A "toc" button does nothing.
    ASSERT_TRUE(driver.tap("More contents"));
    driver.wait(0.5);
    EXPECT_EQ(navigation->topViewController(), screen);
    EXPECT_TRUE(gate.waiting.empty());
}

TEST_F(EntityDetailTest, KioskModeAndAMissingVisitDropTheirActions) {
    auto entity = fixtureEntity();
    addAction(entity, "Highlights", "note", 1, 0, "stabilo");
    addAction(entity, "Visit", "fav", 1, 1);
    addAction(entity, "Map", "loc", 1, 2);
    // In kiosk mode the note and the favourite actions are dropped, and with the note goes its
    // switch. The location action stays, as it is the one button expected below.
    event->setBorneValue(true);
    auto kiosk = HVEntityBaseViewController::make<HVEntityViewController>(entity);
    // One row is 46 high: a margin of 8, a button of 30 and a margin of 8 again. The dropped
    // actions take no room, and the rectangle's own height of 100 plays no part.
    EXPECT_EQ(kiosk->loadActionsWithEntity(entity, {0, 0, 320, 100}), 46);
    EXPECT_EQ(buttonTitles(*kiosk), std::vector<std::string>{"Map"});
    EXPECT_FALSE(kiosk->fieldNoteEnabled());

    event->setBorneValue(false);
    auto noVisit = HVEntityBaseViewController::make<HVEntityViewController>(entity);
    // Without a visit just the favourite action has nothing to work on. The note action and its
    // switch must come back once kiosk mode is off, so the two conditions are told apart.
    noVisit->setVisit(nullptr);
    noVisit->loadActionsWithEntity(entity, {0, 0, 320, 100});
    EXPECT_EQ(buttonTitles(*noVisit), (std::vector<std::string>{"Highlights", "Map"}));
    EXPECT_TRUE(noVisit->fieldNoteEnabled());

    // No actions: no controls, no height, no switches.
    auto bare = HVEntityBaseViewController::make<HVEntityViewController>(fixtureEntity());
    EXPECT_EQ(bare->loadActionsWithEntity(bare->entity(), {0, 0, 320, 100}), 0);
    EXPECT_TRUE(bare->actionButtons().empty());
    EXPECT_FALSE(bare->tableOfContentEnabled());
}

TEST_F(EntityDetailTest, HeaderButtonsGoInRowsOfTwoAndThree) {
    using Frames = std::vector<ui::Rect>;
    // Collects the frames of one header with that many buttons at a width of 320. The function is
    // static, so the layout is checked without building a screen.
    auto frames = [](std::size_t count) {
        Frames out;
        for (std::size_t i = 0; i < count; ++i)
            out.push_back(HVEntityBaseViewController::actionButtonFrame(i, count, 320));
        return out;
    };
    // A single button spans the width less 8 on either side: 320 - 16 = 304.
    EXPECT_EQ(frames(1), Frames{ui::Rect(8, 8, 304, 30)});
    // Each of the two columns is 160 wide. The first button keeps 8 on both sides, 160 - 16 = 144,
    // and ends at 152. The last one starts at its column's edge, 160, and keeps 8 on the right
    // alone, 160 - 8 = 152. The gap between them is 8.
    EXPECT_EQ(frames(2), (Frames{{8, 8, 144, 30}, {160, 8, 152, 30}}));
    // Three columns: the middle button takes its whole column.
    EXPECT_EQ(frames(3)[1], ui::Rect(106, 8, 108, 30));
    // Four make 2 + 2; seven 3 + 3 + 1 laid out 3 + 2 + 2.
    EXPECT_EQ(frames(4), (Frames{{8, 8, 144, 30}, {160, 8, 152, 30}, {8, 46, 144, 30}, {160, 46, 152, 30}}));
    // Rows follow each other every 38 points, a button of 30 and a gap of 8, so they start at 8,
    // 46 and 84. Index 3 opens the second row and index 5 the third, which leaves no button alone
    // in a row.
    auto seven = frames(7);
    EXPECT_EQ(seven[3], ui::Rect(8, 46, 144, 30));
    EXPECT_EQ(seven[4], ui::Rect(160, 46, 152, 30));
    EXPECT_EQ(seven[5], ui::Rect(8, 84, 144, 30));
    EXPECT_EQ(seven[6], ui::Rect(160, 84, 152, 30));

    auto entity = fixtureEntity();
    for (int i = 0; i < 7; ++i)
        addAction(entity, "Action " + std::to_string(i), "loc", 1, i);
    auto screen = HVEntityBaseViewController::make<HVEntityViewController>(entity);
    // Three rows give 8 + 3 * 38 = 122. The height comes from the number of rows, not from the 200
    // passed in.
    EXPECT_EQ(screen->loadActionsWithEntity(entity, {0, 0, 320, 200}), 122);
}

TEST_F(EntityDetailTest, TheFavouriteStateTakesItsTextsAndPictures) {
    auto entity = fixtureEntity();
    // The icon is a number where a text is needed. It must be passed over without spoiling the
    // rest of the JSON: the title still comes from rname, the address stays empty and the built-in
    // picture "full" is named instead.
    auto named = addAction(entity, "Plan it", "fav", 1, 0, R"({"rname":"Planned","ricon":12})");
    // Neither a name nor readable params, so both states must fall back on the localized texts
    // built around the name of the visit module.
    auto bare = addAction(entity, "", "fav", 1, 1, "not json");
    std::string visitName = event->nameForModuleWithName("visit");
    auto in = favStateForAction(*named, true);
    EXPECT_EQ(in.title, "Planned");
    EXPECT_EQ(in.iconURL, "");
    EXPECT_EQ(in.imageName, "full");
    EXPECT_EQ(favStateForAction(*named, false).title, "Plan it");
    EXPECT_EQ(favStateForAction(*bare, false).title, fnd::localizedFormat("global_add_to_X", visitName));
    EXPECT_EQ(favStateForAction(*bare, false).imageName, "empty");
    EXPECT_EQ(favStateForAction(*bare, true).title, fnd::localizedFormat("global_remove_from_X", visitName));
    // The two states take their pictures from different places: ricon in the params when the
    // entity is in the visit, the action's own icon when it is not.
    auto icons = addAction(entity, "Plan", "fav", 1, 2, R"({"ricon":"https://x.example/in.png"})",
                           "https://x.example/out.png");
    EXPECT_EQ(favStateForAction(*icons, true).iconURL, "https://x.example/in.png");
    EXPECT_EQ(favStateForAction(*icons, false).iconURL, "https://x.example/out.png");
}

TEST_F(EntityDetailTest, AFavouriteTapWaitsForTheLogInThenPlansTheEntity) {
    auto entity = demoEntity("lns-partners-e2");
    auto screen = open(entity);
    EXPECT_EQ(buttonTitles(*screen), (std::vector<std::string>{"Add to my visit", "Locate", "Share"}));
    EXPECT_EQ(optionTitles(*screen), (std::vector<std::string>{"Add contact", "Add card"}));
    // The count is taken before any tap, so that the waiting, the wrong log-in, the adding and the
    // removal can each be compared with it.
    long before = visitEntities();
    // The rest of the test needs an account that still has to log in. Without that the first tap
    // would plan the entity at once and no form would be recorded.
    ASSERT_TRUE(visitAccountNeedsAuthentication(event.get()));
    ASSERT_TRUE(driver.tap("Add to my visit"));
    driver.wait(0.5);
    ASSERT_EQ(gate.waiting.size(), 1u);
    EXPECT_EQ(visitEntities(), before);
    // Another account's log-in resumes nothing.
    auto other = HVAccount::insertInManagedObjectContext(*context);
    // An account of another module, so that the pending favourite must tell it apart from the
    // visit account it waits for.
    other->setModule(event->moduleWithName("menu"));
    logIn(other);
    EXPECT_EQ(visitEntities(), before);

    // logIn emptied the list of forms, so the action has to be tapped again to ask for a new one.
    // The count must then rise by exactly one, not by one for each tap.
    ASSERT_TRUE(driver.tap("Add to my visit"));
    logIn();
    EXPECT_EQ(visitEntities(), before + 1);
    ASSERT_TRUE(entity->visit());
    // The new record must be tied up on three sides: to the entity, to the entity's module, and
    // into the visit's list of entities, which is checked next.
    EXPECT_EQ(entity->visit()->module(), entity->module());
    auto listed = demoVisit()->listEntities();
    EXPECT_NE(std::find(listed.begin(), listed.end(), entity->visit()), listed.end());
    // The reference is used again after the entity is taken out. It holds only while the control
    // is updated in place; rebuilding the buttons on a change of state would leave it dangling.
    auto& fav = *screen->actionButtons()[0];
    EXPECT_EQ(fav.button()->titleForState(ui::ControlStateNormal), "My visit");
    // The animation lasts 0.4 seconds and logIn has already waited 0.5. It can still be found
    // under its key because it isn't removed on completion, which is why that flag is checked too.
    auto spin = std::dynamic_pointer_cast<ui::AnimationGroup>(fav.iconView()->layer().animationForKey("visitAnimation"));
    ASSERT_TRUE(spin);
    EXPECT_EQ(spin->duration, 0.4);
    EXPECT_FALSE(spin->removedOnCompletion);

    // Logged in: the next tap takes it out at once.
    demoVisitAccount()->setAuthenticatedValue(true);
    ASSERT_TRUE(driver.tap("My visit"));
    driver.wait(0.5);
    EXPECT_TRUE(gate.waiting.empty());
    EXPECT_EQ(visitEntities(), before);
    EXPECT_FALSE(entity->visit());
    EXPECT_EQ(fav.button()->titleForState(ui::ControlStateNormal), "Add to my visit");
}

TEST_F(EntityDetailTest, OnlyTheFirstFavouriteButtonAndEntryFollowAndTheBadgeCounts) {
    auto entity = fixtureEntity();
    addAction(entity, "Keep", "fav", 1, 0, R"({"rname":"Kept"})");
    addAction(entity, "Keep too", "fav", 1, 1, R"({"rname":"Kept too"})");
    addAction(entity, "Plan", "fav", 2, 2, R"({"rname":"Planned"})");
    addAction(entity, "Plan too", "fav", 2, 3, R"({"rname":"Planned too"})");
    // Set before the screen opens, so the tap in the panel changes the visit directly and no
    // log-in comes in between.
    demoVisitAccount()->setAuthenticatedValue(true);
    auto screen = open(entity);
    ASSERT_EQ(screen->actionOptions().size(), 2u);
    // The panel must stay open after a favourite entry is tapped.
    EXPECT_EQ(screen->actionOptions()[0]->executionOption(), HVOptionExecution::ExecuteAndStayOpen);
    screen->options.openOptionsPanel();
    driver.wait(1);
    // From the panel: the entry changes, the badge flies +1.
    ASSERT_TRUE(driver.tap("Plan"));
    // A short wait on purpose: the badge must be caught while its label still exists. The longer
    // wait further down lets it finish before the next change is counted.
    driver.wait(0.1);
    ASSERT_TRUE(entity->visit());
    // The tap was on a panel entry, yet the first button changes with it. The second button and
    // the second entry keep their texts even though the entity is now in the visit.
    EXPECT_EQ(buttonTitles(*screen), (std::vector<std::string>{"Kept", "Keep too"}));
    EXPECT_EQ(optionTitles(*screen), (std::vector<std::string>{"Planned", "Plan too"}));
    ASSERT_TRUE(screen->visitBadge.label());
    EXPECT_EQ(screen->visitBadge.label()->text(), "+1");
    driver.wait(2);
    // From another screen of the same entity: both follow, the badge counts -1.
    auto other = HVEntityBaseViewController::make<HVEntityViewController>(entity);
    // The entity is already planned, so this call takes it out again. This second screen is never
    // shown; the first one must pick up the change by itself.
    other->addToVisit();
    driver.wait(0.1);
    EXPECT_FALSE(entity->visit());
    EXPECT_EQ(buttonTitles(*screen), (std::vector<std::string>{"Keep", "Keep too"}));
    EXPECT_EQ(optionTitles(*screen), (std::vector<std::string>{"Plan", "Plan too"}));
    ASSERT_TRUE(screen->visitBadge.label());
    EXPECT_EQ(screen->visitBadge.label()->text(), "-1");
}

TEST_F(EntityDetailTest, ANoteActionOpensTheOneNoteOfTheEntity) {
    auto entity = fixtureEntity();
    // The name goes into the statistics line checked below, in front of the separator and the
    // entity's identifier.
    entity->module()->setName(fnd::Value("lns"));
    addAction(entity, "My note", "note", 1, 0, "star,write");
    auto screen = open(entity);
    // The action was added without an icon, yet its button must carry a picture.
    EXPECT_TRUE(screen->actionButtons()[0]->iconView()->image());
    // Opened twice, because the second round is what shows that the existing note is found again
    // and not created anew.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(driver.tap("My note"));
        driver.wait(1);
        EXPECT_EQ(navigation->topViewController()->title(), "Fixture entity");
        navigation->popViewController(false);
        driver.settle();
    }
    // The literal is split after the separator because a hex escape takes in as many hex digits as
    // follow. Written in one piece, the f of "fixture" would become part of the escape.
    EXPECT_EQ(services->take("stat NOTE"), (std::vector<std::string>{"stat NOTE lns\x1e" "fixture-e1",
                                                                      "stat NOTE lns\x1e" "fixture-e1"}));
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].note, notes[1].note);
    // One record after two openings, and the entity points to the very object handed to the note
    // screen. Both requests and the store must agree on it.
    EXPECT_EQ(context->fetch(store::FetchRequest("HVNoteEntity")).size(), 1u);
    EXPECT_EQ(std::static_pointer_cast<store::Object>(entity->note()), notes[0].note);
}

TEST_F(EntityDetailTest, AnActionDeletedByAnUpdateDoesNothing) {
    auto entity = fixtureEntity();
    auto action = addAction(entity, "My note", "note", 1, 0);
    auto screen = open(entity);
    // The button stays on the screen although its action has gone from the context. The tap must
    // still be delivered, and the handler has to notice the deletion rather than use the old
    // record.
    context->deleteObject(action);
    ASSERT_TRUE(driver.tap("My note"));
    driver.wait(1);
    EXPECT_TRUE(notes.empty());
    EXPECT_EQ(navigation->topViewController(), screen);
}

TEST_F(EntityDetailTest, TheButtonDarkensWhilePressedAndTapsOnlyWhenLiftedInside) {
    auto entity = fixtureEntity();
    addAction(entity, "My note", "note", 1, 0);
    auto screen = open(entity);
    auto& control = *screen->actionButtons()[0];
    // Reads the colour afresh at each check, since the background is what changes: 0.33 at rest
    // and 0.66 while pressed.
    auto alpha = [&] { return control.button()->backgroundColor()->alpha(); };
    EXPECT_NEAR(alpha(), 0.33, 1e-6);
    gfx::Point centre = driver.screenCenter(*control.button());
    driver.touchDown(centre);
    driver.wait(0.3);
    EXPECT_NEAR(alpha(), 0.66, 1e-6);
    // The finger leaves and comes back, then lifts outside.
    auto& inner = *control.button();
    // Leaving and coming back are sent as control events to test the shading alone. The lift
    // outside is then done with a real touch, 200 points below the centre, which must end in the
    // resting shade and no note.
    inner.sendActionsForControlEvents(ui::ControlEventTouchDragExit);
    EXPECT_NEAR(alpha(), 0.33, 1e-6);
    inner.sendActionsForControlEvents(ui::ControlEventTouchDragInside);
    EXPECT_NEAR(alpha(), 0.66, 1e-6);
    driver.touchMove({centre.x, centre.y + 200});
    driver.touchUp({centre.x, centre.y + 200});
    driver.wait(0.5);
    EXPECT_NEAR(alpha(), 0.33, 1e-6);
    EXPECT_TRUE(notes.empty());
}

// MARK: Header and pinned actions

TEST_F(EntityDetailTest, TheSubtitleShowsTheDatesOrTheDescription) {
    auto entity = fixtureEntity();
    // The description stands in for missing dates. It stays set through the whole test, so each
    // later check also shows that a date wins over it.
    entity->setDesc(fnd::Value("About the entity"));
    EXPECT_EQ(HVEntityViewController::subtitleForEntity(*entity), "About the entity");
    auto start = fnd::Date(1700000000);
    // Two days later, so the two dates differ in the day format and both must be shown.
    auto end = fnd::Date(1700000000 + 2 * 86400);
    const auto& format = event->dateFormatterDayMediumStyle();
    entity->setStartDate(fnd::Value(start));
    EXPECT_EQ(HVEntityViewController::subtitleForEntity(*entity), format.string(start));
    entity->setEndDate(fnd::Value(end));
    EXPECT_EQ(HVEntityViewController::subtitleForEntity(*entity), format.string(start) + " - " + format.string(end));
    entity->setStartDate(fnd::Value());
    EXPECT_EQ(HVEntityViewController::subtitleForEntity(*entity), format.string(end));

    // The day format shows no time: a start and an end on one day read as that day, once, in the list's rows
    // as in the header. Days are the event's.
    struct Span {
        double start, end;
        // The number of dates the text should hold, which picks the expectation at the end of the
        // loop.
        std::size_t dates;
    };
    // This is 07:00 in UTC, so the event's clock is two hours ahead. Twelve hours later it is
    // 21:00 there, the same day. Sixteen hours later it is 01:00 on the next day and two dates are
    // due, although in UTC it would be 23:00 on the same day. The third span thus fails if days
    // aren't counted on the event's clock.
    const double morning = 1780988400; // 09:00 on the event's first day
    for (const Span& span : {Span{morning, morning + 1800, 1}, Span{morning, morning + 12 * 3600, 1},
                             Span{morning, morning + 16 * 3600, 2}, Span{morning, morning, 1}}) {
        entity->setStartDate(fnd::Value(fnd::Date(span.start)));
        entity->setEndDate(fnd::Value(fnd::Date(span.end)));
        std::string shown = HVEntityViewController::subtitleForEntity(*entity);
        SCOPED_TRACE(shown);
        // The list rows and the detail header get their text from different functions, and both
        // must agree on every span.
        EXPECT_EQ(HVEntityBaseViewController::datesTextForEntity(event.get(), *entity), shown);
        if (span.dates == 1)
            EXPECT_EQ(shown, format.string(fnd::Date(span.start)));
        else
            EXPECT_EQ(shown, format.string(fnd::Date(span.start)) + " - " + format.string(fnd::Date(span.end)));
    }
}

TEST_F(EntityDetailTest, TheHeaderContainerHoldsHeaderActionsAndAMargin) {
    auto screen = open(demoEntity("lns-partners-e1"));
    ASSERT_TRUE(screen->headerView());
    double header = screen->headerHeight();
    EXPECT_EQ(screen->headerView()->frame().height(), header);
    // The actions of this entity fit in one row: 8 + 30 + 8. The container adds a margin of 17
    // below them.
    EXPECT_EQ(screen->actionsViewHeight(), 46);
    EXPECT_EQ(screen->actionsMaxY(), header + 46);
    EXPECT_EQ(screen->headerContainerView()->frame().height(), header + 46 + 17);
    EXPECT_EQ(screen->headerView()->frame().width(), 320);
    EXPECT_EQ(screen->tableView()->tableHeaderView(), screen->headerContainerView());

    // Without header actions the container is the header and the margin.
    auto bare = open(fixtureEntity());
    // Without buttons the actions take no height, but the margin of 17 stays.
    EXPECT_EQ(bare->actionsViewHeight(), 0);
    EXPECT_EQ(bare->headerContainerView()->frame().height(), bare->headerHeight() + 17);
}

TEST_F(EntityDetailPadTest, OnAPadTheHeaderIsLaidOutFor320Points) {
    auto screen = open(demoEntity("lns-partners-e1"));
    const auto& entity = *screen->entity();
    double width = screen->mainView()->contentView()->bounds().width();
    // Guards the meaning of the test: if the content were no wider than 320, the expectations
    // below would hold whichever width the header used.
    ASSERT_GT(width, 320);
    // Measures with the same function and the same texts and pictures as the header, so the width
    // is the one thing left open.
    auto heightFor = [&](double w) {
        return HVHeaderView::heightConstrainedToWidth(w, entity.img(), entity.background(), entity.name(),
                                                      HVEntityViewController::subtitleForEntity(entity));
    };
    EXPECT_EQ(screen->headerHeight(), heightFor(320));
    EXPECT_EQ(screen->headerView()->frame().height(), heightFor(320));
}

TEST_F(EntityDetailTest, TheActionsPinUnderTheBarsOnceTheHeaderHasScrolledAway) {
    auto screen = open(demoEntity("lns-partners-e1"));
    auto table = screen->tableView();
    // Pinning needs content taller than the table, as the next test shows from the other side. A
    // shorter demo entity would make this test meaningless, hence the ASSERT.
    ASSERT_GT(table->contentSize().height, table->bounds().height());
    // Taken before anything is pinned, since pinning raises the inset by the height of the
    // actions.
    double top = table->contentInset().top;
    double header = screen->headerHeight();
    // Takes the distance scrolled from the rest position and turns it into an offset with the
    // inset of the moment. Pinning adds 46 to the inset, so scrolling by header before pinning and
    // by header + 46 after it both give the offset header - top. Reading the inset once at the
    // start would break the second half.
    auto scrollTo = [&](double scrolled) {
        table->setContentOffset({0, scrolled - table->contentInset().top});
        driver.settle();
    };
    scrollTo(header - 1);
    EXPECT_FALSE(screen->isActionsViewAttached());
    scrollTo(header);
    ASSERT_TRUE(screen->isActionsViewAttached());
    EXPECT_EQ(table->contentInset().top, top + 46);
    EXPECT_EQ(screen->actionsView()->frame().y(), top);
    // Pinned, it stays until less than the header and the actions is scrolled away.
    scrollTo(header + 46);
    EXPECT_TRUE(screen->isActionsViewAttached());
    // With the raised inset this is the offset header - 1 - top, the same that left the actions
    // unpinned at first. Pinning and letting go thus meet at one offset, and the change of inset
    // doesn't make the actions flicker.
    scrollTo(header + 45);
    EXPECT_FALSE(screen->isActionsViewAttached());
    EXPECT_EQ(table->contentInset().top, top);
    // Back in the container, the actions sit right under the header again and the table has its
    // former inset.
    EXPECT_EQ(screen->actionsView()->frame().y(), header);
    EXPECT_EQ(screen->actionsView()->superview(), screen->headerContainerView());
}

TEST_F(EntityDetailTest, ContentThatFitsNeverPinsTheActions) {
    auto entity = fixtureEntity();
    addAction(entity, "Map", "loc", 1, 0);
    auto screen = open(entity);
    auto table = screen->tableView();
    // The header, the one action and the margin must fit on the screen, or the case tested here
    // doesn't arise.
    ASSERT_LE(table->contentSize().height, table->bounds().height());
    table->setContentOffset({0, screen->headerHeight() + 10});
    // Called by hand as well, so that the outcome doesn't depend on whether setting the offset
    // reports a scroll.
    screen->attachOrDetachActionsView();
    EXPECT_FALSE(screen->isActionsViewAttached());
}

TEST_F(EntityDetailTest, ARotationLaysTheHeaderOutAgain) {
    auto screen = open(demoEntity("lns-partners-e1"));
    double portrait = screen->headerHeight();
    driver.rotate(ui::Orientation::LandscapeLeft);
    driver.wait(1);
    // On the phone the header follows the width of the content, unlike on the pad, where it is
    // laid out for 320.
    EXPECT_EQ(screen->headerView()->frame().width(), screen->mainView()->contentView()->bounds().width());
    EXPECT_GT(screen->headerView()->frame().width(), 320);
    // With more room in width the header may keep its height or get lower, but not higher. The
    // positions below are checked against the new height, so stale values from portrait would
    // show.
    EXPECT_LE(screen->headerHeight(), portrait);
    EXPECT_EQ(screen->actionsMaxY(), screen->headerHeight() + 46);
    EXPECT_EQ(screen->headerContainerView()->frame().height(), screen->actionsMaxY() + 17);
    EXPECT_EQ(screen->tableViewInsets().top, -screen->headerHeight());
    EXPECT_EQ(screen->tableView()->tableHeaderView(), screen->headerContainerView());
}

// MARK: Cells, heights and taps

TEST_F(EntityDetailTest, EachRowTypeHasItsCellAndHeight) {
    auto entity = fixtureEntity();
    auto section = addSection(entity, "All", 0);
    addField(entity, addDescription(section, "html", "html", 0), "<p>Some <b>rich</b> text</p>");
    addField(entity, addDescription(section, "web", "webview", 1), "<html><body>Page</body></html>");
    auto gallery = addField(entity, addDescription(section, "gallery", "gallery", 2), "");
    addFile(gallery, "https://x.example/1.png");
    auto tags = addField(entity, addDescription(section, "tags", "tags", 3), "x");
    // The list is one text whose items are parted by the 0x1e character. The escape can be
    // followed directly by "Two" because T is no hex digit.
    tags->setArrayVal(fnd::Value(std::string("One\x1eTwo")));
    std::string longText(400, 'w');
    // A space at every tenth position gives the text places to wrap. Its height must then exceed
    // 44, which one short line would not prove.
    for (std::size_t i = 9; i < longText.size(); i += 10)
        longText[i] = ' ';
    addField(entity, addDescription(section, "text", "text", 4), longText);
    auto phone = addDescription(section, "phone", "phone", 5);
    phone->setImg(fnd::Value("https://x.example/phone.png"));
    addField(entity, phone, "+33 4 72 00 00 00");
    auto screen = open(entity);
    auto table = screen->tableView();
    // The prios 0 to 5 fix the order of the rows, so each row number below equals the prio of its
    // description.
    auto height = [&](int row) { return *screen->heightForRowAtIndexPath(*table, {0, row}); };

    auto html = std::dynamic_pointer_cast<HVAttributedTextTableViewCell>(screen->cellForRowAtIndexPath(*table, {0, 0}));
    ASSERT_TRUE(html);
    EXPECT_TRUE(html->textLabel().isHidden());
    EXPECT_EQ(html->backgroundColor(), gfx::Color::white());
    EXPECT_GT(height(0), 0);
    // A web row is as high as its page reported, 0 before.
    screen->rowAtIndexPath({0, 1})->webContent()->setHeight(0);
    EXPECT_EQ(height(1), 0);
    screen->rowAtIndexPath({0, 1})->webContent()->setHeight(120);
    EXPECT_EQ(height(1), 120);
    EXPECT_EQ(height(2), 114);
    auto tagsCell = screen->cellForRowAtIndexPath(*table, {0, 3});
    // The height of a tags row is that of its laid out cell, so measuring and drawing can't drift
    // apart.
    EXPECT_EQ(height(3), tagsCell->contentView().frame().height());
    EXPECT_GT(height(3), 0);
    // Plain rows: the measured text plus 8; a link reserves 18 and a picture 42 of the width.
    auto row = screen->rowAtIndexPath({0, 4});
    EXPECT_EQ(height(4), heightCellStyle(*table, ui::TableViewCellStyle::Default, row->title(), screen->font(), 0) + 8);
    EXPECT_GT(height(4), 44);
    auto phoneRow = screen->rowAtIndexPath({0, 5});
    // Both parts are read from the row itself. A row with a link and a picture loses 18 + 42 = 60
    // points of width to them, which can make its text wrap earlier and the row higher.
    double reserved = (phoneRow->url().empty() ? 0 : 18) + (phoneRow->image() ? 42 : 0);
    EXPECT_EQ(height(5),
              heightCellStyle(*table, ui::TableViewCellStyle::Default, phoneRow->title(), screen->font(), reserved) + 8);
    auto plain = screen->cellForRowAtIndexPath(*table, {0, 4});
    // 0 means no limit on the number of lines. With a limit the text would be cut although the row
    // was measured for its full height.
    EXPECT_EQ(plain->textLabel().numberOfLines(), 0);
    EXPECT_EQ(plain->accessoryType(), ui::TableViewCellAccessoryType::None);
    EXPECT_EQ(plain->selectionStyle(), ui::TableViewCellSelectionStyle::None);
}

TEST_F(EntityDetailTest, RowTapsFollowTheDetailRuleWithoutAnalytics) {
    // Forces the answer, so the mail row opens the composer whatever the device running the test
    // can do. TearDown takes it back.
    device::MailComposer::setCanSendMailSetting(true);
    auto screen = open(demoEntity("lns-partners-e1"));
    // Throws away what was recorded while the screen opened, so the final check for clicks
    // concerns the taps alone.
    services->take();
    // Scrolls the row of that title into view and taps it.
    auto tapRow = [&](const std::string& title) {
        for (int s = 0; s < static_cast<int>(screen->sections().size()); ++s)
            for (int r = 0; r < static_cast<int>(screen->sections()[s]->rows.size()); ++r)
                if (screen->sections()[s]->rows[r]->title() == title)
                    screen->tableView()->scrollToRowAtIndexPath({s, r}, ui::TableViewScrollPosition::Middle, false);
        driver.settle();
        return driver.tap(title);
    };
    // The website row opens a modal web page; the fax row does nothing.
    ASSERT_TRUE(tapRow("https://partner1.demo.sarvik.example/"));
    driver.wait(1);
    auto modal = std::dynamic_pointer_cast<HVModalNavigationController>(navigation->presentedViewController());
    ASSERT_TRUE(modal);
    auto web = std::dynamic_pointer_cast<HVWebViewController>(modal->viewControllers().front());
    ASSERT_TRUE(web);
    EXPECT_EQ(web->url(), "https://partner1.demo.sarvik.example/");
    // The modal page has to go before the next row is tapped, as it covers the table and would
    // also satisfy the next check on the presented screen.
    navigation->dismissViewController(false);
    driver.settle();
    ASSERT_TRUE(tapRow("+33 4 72 01 11"));
    driver.wait(1);
    EXPECT_FALSE(navigation->presentedViewController());
    // The mail row writes to the bare address; cancelling closes the composer.
    ASSERT_TRUE(tapRow("partner1@demo.sarvik.example"));
    driver.wait(1);
    auto composer = std::dynamic_pointer_cast<ui::MailComposeViewController>(navigation->presentedViewController());
    ASSERT_TRUE(composer);
    EXPECT_EQ(composer->recipient(), "partner1@demo.sarvik.example");
    composer->cancel();
    driver.wait(1);
    EXPECT_FALSE(navigation->presentedViewController());
    EXPECT_TRUE(services->take("click").empty());
}

// MARK: Links in HTML

TEST_F(EntityDetailTest, LinksInHTMLOpenItemsOfTheListOrThePage) {
    auto entity = fixtureEntity();
    auto section = addSection(entity, "Text", 0);
    auto field = addField(entity, addDescription(section, "html", "html", 0), "<p>See <a href=\"3\">four</a></p>");
    // The link's address is an index into this list, counted from 0. The link "3" therefore means
    // the last item, the one with the markup.
    field->setArrayVal(fnd::Value(std::string("zero\x1eone\x1etwo\x1e<b>three</b>")));
    auto screen = open(entity);
    auto table = screen->tableView();
    // Asked from the table and not built by the screen, so that the cell really belongs to this
    // table. A link is followed only for cells of the screen's own table.
    auto cell = std::dynamic_pointer_cast<HVAttributedTextTableViewCell>(table->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(cell);
    // Gives null both when nothing is presented and when the modal screen holds something other
    // than a web page.
    auto presentedPage = [&]() -> std::shared_ptr<HVWebViewController> {
        auto modal = std::dynamic_pointer_cast<HVModalNavigationController>(navigation->presentedViewController());
        return modal ? std::dynamic_pointer_cast<HVWebViewController>(modal->viewControllers().front()) : nullptr;
    };
    auto dismiss = [&] {
        navigation->dismissViewController(false);
        driver.settle();
    };

    cell->didSelectURL(*cell->attributedTextView(), "3");
    driver.wait(1);
    auto page = presentedPage();
    ASSERT_TRUE(page);
    // The item is wrapped in a page of its own and handed over as content, so the address stays
    // empty. For a real link below it is the other way round.
    EXPECT_NE(page->path().find("<body><b>three</b></body>"), std::string::npos);
    EXPECT_EQ(page->url(), "");
    dismiss();

    // 7 lies past the last index, 3, and -1 before the first. The last one has a leading space and
    // letters, so it is neither a plain index nor a web address.
    for (const char* nothing : {"7", "-1", " 4th"}) {
        cell->didSelectURL(*cell->attributedTextView(), nothing);
        driver.wait(1);
        EXPECT_FALSE(navigation->presentedViewController()) << nothing;
    }
    cell->didSelectURL(*cell->attributedTextView(), "https://x.example/page");
    driver.wait(1);
    page = presentedPage();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->url(), "https://x.example/page");
    dismiss();

    // A link of a cell of another screen's table does nothing here, plain links included.
    auto other = HVEntityBaseViewController::make<HVEntityViewController>(demoEntity("lns-partners-e1"));
    screen->pushScreen(other, screen.get(), false);
    driver.wait(0.5);
    cell->didSelectURL(*cell->attributedTextView(), "https://x.example/other");
    // Closes whatever the first screen may have opened for its own cell, so that the last check
    // speaks for the other screen alone.
    dismiss();
    // The notification is built by hand and passed straight to the second screen. It carries the
    // cell of the first screen as its sender, which is what the second screen must judge it by.
    fnd::Notification foreign;
    foreign.name = HVAttributedTextTableViewCellSelectURLNotification;
    foreign.sender = cell.get();
    other->selectURL(foreign);
    driver.wait(1);
    EXPECT_FALSE(navigation->presentedViewController());
}

// MARK: Gallery and tags

namespace {

// Looks at direct subviews only; a button nested deeper would not be counted.
std::size_t buttonsIn(const ui::View& view) {
    std::size_t count = 0;
    for (const auto& sub : view.subviews())
        count += std::dynamic_pointer_cast<ui::Button>(sub) ? 1 : 0;
    return count;
}

// Returns the first scroll view directly inside the content view, or null for a cell without a
// strip, which the callers assert on.
std::shared_ptr<ui::ScrollView> stripOf(ui::TableViewCell& cell) {
    for (const auto& view : cell.contentView().subviews())
        if (auto strip = std::dynamic_pointer_cast<ui::ScrollView>(view))
            return strip;
    return nullptr;
}

} // namespace

TEST_F(EntityDetailTest, TheGalleryStripIsCentredWhenItFitsAndScrollsWhenNot) {
    auto entity = fixtureEntity();
    auto section = addSection(entity, "Pictures", 0);
    auto two = addField(entity, addDescription(section, "two", "gallery", 0), "");
    auto five = addField(entity, addDescription(section, "five", "gallery", 1), "");
    for (int i = 0; i < 2; ++i)
        addFile(two, "https://x.example/" + std::to_string(i) + ".png");
    for (int i = 0; i < 5; ++i)
        addFile(five, "https://x.example/" + std::to_string(i) + ".png");
    auto screen = open(entity);
    auto table = screen->tableView();
    auto small = screen->preparedGalleryCell(*table, {0, 0});
    // The cell is given a known width and prepared again, because the strip is laid out from the
    // width the content view has at that moment. The second call must reuse the same cell for the
    // strip below to show the new layout.
    small->contentView().setFrame({0, 0, 320, 44});
    screen->preparedGalleryCell(*table, {0, 0});
    auto strip = stripOf(*small);
    ASSERT_TRUE(strip);
    // Each picture takes 105 points and the strip 9 more: 2 * 105 + 9 = 219. The x of 60.5 is (320
    // + 20 - 219) / 2, with the same 20 points that the wide strip below adds.
    EXPECT_EQ(strip->frame(), ui::Rect(60.5, 0, 219, 114));
    EXPECT_EQ(buttonsIn(*strip), 2u);
    // The same cell prepared for the five pictures: wider than the content, it scrolls past the margins.
    auto reused = screen->preparedGalleryCell(*table, {0, 1});
    strip = stripOf(*reused);
    ASSERT_TRUE(strip);
    // Five pictures need 5 * 105 + 9 = 534 points, more than the 340 there are. The strip then
    // takes the content width plus 10 on each side and scrolls.
    EXPECT_EQ(strip->frame().width(), reused->contentView().bounds().width() + 20);
    EXPECT_EQ(strip->frame().x(), reused->contentView().bounds().x() - 10);
    EXPECT_EQ(strip->contentSize(), ui::Size(534, 96));
    // Exactly five: the two buttons from the earlier use of the cell must be gone, not joined by
    // the new ones.
    EXPECT_EQ(buttonsIn(*strip), 5u);
}

TEST_F(EntityDetailTest, AThumbnailOpensWhatItsFileIs) {
    auto entity = fixtureEntity();
    auto section = addSection(entity, "Pictures", 0);
    auto pictures = addField(entity, addDescription(section, "pictures", "gallery", 0), "");
    for (int i = 0; i < 3; ++i) {
        auto file = addFile(pictures, "https://x.example/" + std::to_string(i) + ".png");
        file->setThumbnail(fnd::Value("https://x.example/t" + std::to_string(i) + ".png"));
        // Prios 3, 2 and 1 turn the order of insertion round. Sorted by prio the files are 2, 1,
        // 0, so a list left unsorted would show in the checks on the pager.
        file->setPrioValue(3 - i);
    }
    auto mixed = addField(entity, addDescription(section, "mixed", "gallery", 1), "");
    addFile(mixed, "https://x.example/a.png")->setPrioValue(0);
    auto pdf = addFile(mixed, "https://x.example/a.pdf");
    pdf->setType(fnd::Value("pdf"));
    pdf->setPrioValue(1);
    auto movie = addFile(mixed, "https://x.example/a.mp4");
    movie->setType(fnd::Value("video"));
    movie->setPrioValue(2);
    auto screen = open(entity);
    auto table = screen->tableView();
    // A button made on the spot stands for the thumbnail. Its tag carries the index of the file,
    // and the row tells which gallery it belongs to.
    auto tapFile = [&](int row, long index) {
        ui::Button button;
        button.setTag(index);
        screen->fileSelected(button, {0, row});
        driver.wait(1);
    };

    // The second by prio of three pictures: the pager on its page with every picture, in prio order.
    tapFile(0, 1);
    ASSERT_EQ(pagers.size(), 1u);
    EXPECT_EQ(pagers[0].mediumIndex, 1u);
    ASSERT_EQ(pagers[0].media.size(), 3u);
    EXPECT_EQ(pagers[0].media[0]->path(), "https://x.example/2.png");
    EXPECT_EQ(pagers[0].media[1]->thumb(), "https://x.example/t1.png");
    // The media handed to the pager live in the screen's temporary context, not in the main one.
    EXPECT_EQ(pagers[0].media[0]->context(), screen->temporaryManagedObjectContext().get());
    navigation->dismissViewController(false);
    driver.settle();
    // An index the list no longer has: nothing.
    tapFile(0, 3);
    EXPECT_EQ(pagers.size(), 1u);

    // Mixed: the picture opens nothing, the PDF a modal web page, the video its screen.
    tapFile(1, 0);
    EXPECT_EQ(pagers.size(), 1u);
    EXPECT_FALSE(navigation->presentedViewController());
    tapFile(1, 1);
    auto modal = std::dynamic_pointer_cast<HVModalNavigationController>(navigation->presentedViewController());
    ASSERT_TRUE(modal);
    EXPECT_EQ(std::dynamic_pointer_cast<HVWebViewController>(modal->viewControllers().front())->url(),
              "https://x.example/a.pdf");
    navigation->dismissViewController(false);
    driver.settle();
    tapFile(1, 2);
    EXPECT_EQ(videos, std::vector<std::string>{"https://x.example/a.mp4"});
    EXPECT_EQ(navigation->topViewController()->title(), "video");
    (void)table;
}

TEST_F(EntityDetailTest, TagsOpenWhatTheyNameAndManyTagsGrowTheRow) {
    auto entity = fixtureEntity();
    auto section = addSection(entity, "Tags", 0);
    auto few = addField(entity, addDescription(section, "few", "tags", 0), "x");
    // An item reads as label, identifier and module parted by ##. The first two can be resolved,
    // "Plain" names nothing, "Elsewhere" a module that isn't found, and "Missing" an unknown
    // identifier in a known module. The literals are split because the E of "Elsewhere" would
    // otherwise be read as part of the hex escape.
    few->setArrayVal(fnd::Value(std::string("Makers##lns-partners-e3##lns\x1e" "Stand##2##exhibitor\x1e"
                                            "Plain\x1e" "Elsewhere##1##nowhere\x1e" "Missing##nobody##lns")));
    auto many = addField(entity, addDescription(section, "many", "tags", 1), "x");
    std::string twenty;
    for (int i = 0; i < 20; ++i)
        twenty += (i ? "\x1e" : "") + std::string("Tag number ") + std::to_string(i);
    many->setArrayVal(fnd::Value(twenty));
    std::vector<std::string> cards;
    // Replaces the screen for exhibitors by a titled card and notes the names, so the test sees
    // which kind of item the "Stand" tag led to without the real screen.
    registry->setItemScreenMaker("HVExhibitor", [&cards](const std::shared_ptr<store::Object>& item) {
        cards.push_back(item->attributeValue("name").textOr(""));
        auto card = std::make_shared<HVViewController>();
        card->setTitle("card");
        return card;
    });
    auto screen = open(entity);
    auto table = screen->tableView();
    double fewHeight = *screen->heightForRowAtIndexPath(*table, {0, 0});
    double manyHeight = *screen->heightForRowAtIndexPath(*table, {0, 1});
    // Twenty tags don't fit in a line, so they wrap and the row has to grow with the number of
    // lines.
    EXPECT_GT(manyHeight, 2 * fewHeight);
    EXPECT_TRUE(driver.find("Makers"));
    EXPECT_FALSE(driver.find("Makers##lns-partners-e3##lns"));

    // The label is shown and can be tapped in each case, but without a resolvable target the
    // screen must stay on top.
    for (const char* nothing : {"Plain", "Elsewhere", "Missing"}) {
        ASSERT_TRUE(driver.tap(nothing));
        driver.wait(1);
        EXPECT_EQ(navigation->topViewController(), screen) << nothing;
    }
    ASSERT_TRUE(driver.tap("Stand"));
    driver.wait(1);
    EXPECT_EQ(cards.size(), 1u);
    EXPECT_EQ(navigation->topViewController()->title(), "card");
    navigation->popViewController(false);
    driver.settle();
    ASSERT_TRUE(driver.tap("Makers"));
    driver.wait(1);
    auto opened = std::dynamic_pointer_cast<HVEntityViewController>(navigation->topViewController());
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->entity()->id(), "lns-partners-e3");
}

// MARK: Reaching the screen

TEST_F(EntityDetailTest, ANotificationNamingAPartnerOpensItsDetailScreen) {
    auto root = std::make_shared<HVViewController>();
    navigation = HVNavigationControllerIPhone::make(root);
    show(navigation);
    auto notification = HVNotification::insertInManagedObjectContext(*context);
    // The module, the module identifier and the target together name the entity to open. The
    // target is then changed to one that doesn't exist for the last check.
    notification->setModule(fnd::Value("lns"));
    notification->setModuleId(fnd::Value("lns-partners"));
    notification->setTarget(fnd::Value("lns-partners-e4"));
    root->goToNotification(notification, root.get());
    driver.wait(1);
    auto screen = std::dynamic_pointer_cast<HVEntityViewController>(navigation->topViewController());
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->entity()->id(), "lns-partners-e4");
    EXPECT_EQ(services->take("stat FLNS"), std::vector<std::string>{"stat FLNS lns-partners-e4"});
    // The factory gives this screen for a "generic" module, through the item screen maker too.
    EXPECT_TRUE(std::dynamic_pointer_cast<HVEntityViewController>(
        HVEntityBaseViewController::entityViewControllerWithEntity(fixtureEntity("generic"))));
    EXPECT_TRUE(std::dynamic_pointer_cast<HVEntityViewController>(registry->itemScreen(demoEntity("lns-partners-e1"))));
    // An identifier of nothing opens nothing.
    notification->setTarget(fnd::Value("lns-partners-e404"));
    // The first screen is still on top, so an unknown target must neither push another screen nor
    // pop this one.
    root->goToNotification(notification, root.get());
    driver.wait(1);
    EXPECT_EQ(navigation->topViewController(), screen);
}

// MARK: Golden images

TEST_F(EntityDetailTest, GoldenPartnerDetailWithItsActionsAGalleryAndTags) {
    auto entity = demoEntity("lns-partners-e1");
    // The partner is in the visit plan; a gallery field and a tags field are added to its first section.
    auto record = HVVisitEntity::insertInManagedObjectContext(*context);
    record->setModule(entity->module());
    entity->setVisit(record);
    auto sections = entity->module()->sections();
    // The section with the lowest prio is looked for because the order of the collection isn't
    // relied on. The module must have at least one section, as the result is dereferenced at once.
    auto first = *std::min_element(sections.begin(), sections.end(),
                                   [](const auto& a, const auto& b) { return a->prioValue() < b->prioValue(); });
    // Negative prios put the two added rows ahead of rows whose prio is 0 or more, with the
    // gallery before the tags.
    auto gallery = addField(entity, addDescription(first, "golden-gallery", "gallery", -2), "");
    auto tags = addField(entity, addDescription(first, "golden-tags", "tags", -1), "x");
    tags->setArrayVal(fnd::Value(std::string("Robotics\x1e" "Makers##lns-partners-e3##lns\x1e" "Food\x1e"
                                             "Start-ups\x1e" "Hall B")));
    for (int i = 1; i <= 3; ++i) {
        // The pictures come from the source tree through file addresses, so the image doesn't
        // depend on a network.
        auto file = addFile(gallery, "file://" SARVIK_SOURCE_DIR "/Resources/Event42/logo" + std::to_string(i) + ".png");
        file->setThumbnail(fnd::Value(file->url()));
        file->setPrioValue(i);
    }
    auto screen = open(entity);
    // Leaves time for the pictures to load; a capture taken too early would differ from the golden
    // image.
    driver.wait(2);
    const auto golden = std::filesystem::path(SARVIK_SOURCE_DIR) / "tests/Modules/Entities/golden";
    EXPECT_TRUE(screenMatchesGolden(driver, golden, "EntityDetailGoldenTest", "partner-detail"));

    auto table = screen->tableView();
    // Scrolls 640 points beyond the header, far enough for the actions to pin. The offset uses the
    // inset from before pinning, and the ASSERT below makes sure the second image really shows the
    // pinned state.
    table->setContentOffset({0, screen->headerHeight() + 640 - table->contentInset().top});
    driver.wait(1);
    ASSERT_TRUE(screen->isActionsViewAttached());
    EXPECT_TRUE(screenMatchesGolden(driver, golden, "EntityDetailGoldenTest", "partner-detail-pinned"));
}
