// The plan screen: its rows and tools by the event's modules, the counts and what reloads them, the taps, and
// bringing the plan down from the visit service at the stand-in.
#include "Base/Model/HVEntityModule.h"
#include "Base/Model/HVMenuButton.h"
#include "Base/Model/HVMenuModule.h"
#include "Base/UI/HVOption.h"
#include "Base/UI/HVOptions.h"
#include "Base/UI/HVTabsController.h"
#include "Modules/Visit/HVReportViewController.h"
#include "Modules/Visit/HVVisitExhibitorsViewController.h"
#include "Modules/Visit/HVVisitNotesViewController.h"
#include "Modules/Visit/HVVisitSpeakersViewController.h"
#include "Platform/Foundation/Log.h"
#include "Platform/UI/Popover.h"
#include "tests/Modules/Visit/VisitPlanTestSupport.h"
#include "tests/Platform/Foundation/Settled.h"

namespace {

using Kind = HVVisitViewController::Kind;

// Drives the plan screen through the navigation stack and compares its rows, counts, alerts and
// opened screens with the event's modules and the visit's records. A test fills the plan with
// plan, note or planEntity, opens the screen with openMyVisit, taps with tapRow, and lets the
// driver run before it looks at the outcome. Statistics are drained by services->take, so a check
// sees just what was sent since the previous take. PlanDownloadTest builds on the same fixture for
// the download, adding accounts on the test server and a captured log.
class MyVisitTest : public VisitPlanTest {
protected:
    std::vector<Kind> rowKinds(const HVVisitViewController& screen) const {
        std::vector<Kind> kinds;
        for (const auto& row : screen.tableViewContent())
            kinds.push_back(row.kind);
        return kinds;
    }
    // Takes the module's entries off the menu: the event then lacks it.
    void dropFromMenu(const std::string& moduleName) {
        auto menu = menuModule();
        // Matching is by module name, so several buttons of one module all go, and a name without
        // a button changes nothing.
        for (const auto& button : menu->menuButtons())
            if (button->module() == moduleName)
                context->deleteObject(button);
        for (const auto& button : menu->topButtons())
            if (button->module() == moduleName)
                context->deleteObject(button);
    }
    // Selecting a row from code does not call the selection handler, so the handler is called by
    // hand. The row is still selected first, because tests check afterwards that the screen has
    // cleared the selection.
    void tapRow(HVVisitViewController& screen, int section, int row) {
        auto table = screen.tableView();
        table->selectRowAtIndexPath(ui::IndexPath(section, row), false, ui::TableViewScrollPosition::None);
        screen.didSelectRowAtIndexPath(*table, ui::IndexPath(section, row));
        driver.wait(1);
    }
    // The tools section.
    int tools(const HVVisitViewController& screen) const { return screen.tableViewContent().empty() ? 0 : 1; }
    // Gives the tool's row within the tools section: with Locate, Notes and Report shown, Report
    // is row 2. A tool that is not shown gives the list's size, one past the last row, so ask just
    // for tools known to be there.
    int toolRow(const HVVisitViewController& screen, Kind kind) const {
        const auto& list = screen.tableViewContentTools();
        return static_cast<int>(std::find(list.begin(), list.end(), kind) - list.begin());
    }
    std::shared_ptr<HVEntityModule> entityModule(const std::string& title) {
        for (const auto& module : event->entityModules())
            if (module->title() == title)
                return module;
        // An ASSERT cannot be used in a function that returns a value, so an unknown title is
        // recorded as a failure and the caller gets null.
        ADD_FAILURE() << title;
        return nullptr;
    }
    store::ObjectPtr planEntity(const char* id) {
        auto item = entity(id);
        auto record = context->insertObject("HVVisitEntity");
        record->setToOne("entityObject", item);
        // The module is taken from the item itself, so the record and its item cannot disagree
        // about whose row the entity belongs to.
        record->setToOne("module", item->toOne("module"));
        // This link is what puts the record into the plan; before it the record merely exists in
        // the context.
        visit->addToMany("listEntities", record);
        return record;
    }
};

} // namespace

// Narrows the event step by step and opens a new screen after each change, so that the
// expectations read a table built from the current menu and modules.
TEST_F(MyVisitTest, RowsAndToolsFollowTheEventsModules) {
    auto screen = openMyVisit();
    ASSERT_TRUE(screen);
    EXPECT_EQ(services->take("stat"), std::vector<std::string>{"stat MVST"});
    auto kinds = rowKinds(*screen);
    // Guards the range of four taken from the front below, which would run past the end of a
    // shorter list.
    ASSERT_GE(kinds.size(), 4u);
    EXPECT_EQ(std::vector<Kind>(kinds.begin(), kinds.begin() + 4),
              (std::vector<Kind>{Kind::Exhibitors, Kind::Conferences, Kind::Products, Kind::Speakers}));
    // Then the available entity modules, in title order.
    std::vector<std::string> titles;
    for (const auto& row : screen->tableViewContent())
        if (row.kind == Kind::Entities)
            titles.push_back(row.module->title());
    std::vector<std::string> available;
    for (const auto& module : event->entityModules())
        if (module->availableValue())
            available.push_back(module->title());
    // With no available module both lists would be empty and the comparison below would prove
    // nothing.
    EXPECT_FALSE(available.empty());
    EXPECT_EQ(titles, available);
    EXPECT_EQ(screen->tableViewContentTools(), (std::vector<Kind>{Kind::Locate, Kind::Notes, Kind::Report}));
    for (const char* key : {"visit_locate", "visit_enc_note", "visit_report"})
        EXPECT_TRUE(driver.find(fnd::localizedString(key))) << key;

    // Only the exhibitor and product modules, and no available entity module: no locate without a map.
    for (const char* name : {"scheduler", "speaker", "map"})
        dropFromMenu(name);
    for (const auto& module : event->entityModules())
        module->setAvailableValue(false);
    nav->popViewController(false);
    screen = openMyVisit();
    ASSERT_TRUE(screen);
    EXPECT_EQ(rowKinds(*screen), (std::vector<Kind>{Kind::Exhibitors, Kind::Products}));
    EXPECT_EQ(screen->tableViewContentTools(), (std::vector<Kind>{Kind::Notes, Kind::Report}));
    // The report hangs on a switch of the visit module and not on a menu entry, so turning it off
    // leaves Notes alone.
    visitModule->setReportValue(false);
    nav->popViewController(false);
    screen = openMyVisit();
    EXPECT_EQ(screen->tableViewContentTools(), std::vector<Kind>{Kind::Notes});

    // No catalogue module at all: an empty table.
    for (const char* name : {"exhibitor", "product"})
        dropFromMenu(name);
    nav->popViewController(false);
    screen = openMyVisit();
    // The notes tool goes too: without catalogue rows the tools section is dropped along with the
    // first one.
    EXPECT_EQ(screen->tableView()->numberOfSections(), 0);
}

TEST_F(MyVisitTest, CountsFollowInsertionsAndRemovalsButNotTheDoneMark) {
    auto located = exhibitor(2);
    ASSERT_FALSE(located->toMany("locations").empty());
    plan("HVVisitExhibitor", "exhibitors", "exhibitor", located);
    plan("HVVisitProduct", "products", "product", product(1));
    note("HVNoteProduct", "notesProducts", "product", product(1), 3);
    auto screen = openMyVisit();
    ASSERT_TRUE(screen);
    // Rows 0, 1 and 2 are exhibitors, conferences and products, so one planned exhibitor and one
    // planned product read 1, 0, 1.
    EXPECT_EQ(countText(*screen, 0, 0), "1");
    EXPECT_EQ(countText(*screen, 0, 1), "0");
    EXPECT_EQ(countText(*screen, 0, 2), "1");
    EXPECT_EQ(countText(*screen, tools(*screen), toolRow(*screen, Kind::Locate)), "1");
    EXPECT_EQ(countText(*screen, tools(*screen), toolRow(*screen, Kind::Notes)), "1");
    // The report row carries no count, which shows as empty text and not as 0.
    EXPECT_EQ(countText(*screen, tools(*screen), toolRow(*screen, Kind::Report)), "");

    // Marked so that a reload shows.
    auto mark = [&](int section, int row) {
        auto cell = std::dynamic_pointer_cast<HVTableViewCountCell>(
            screen->tableView()->cellForRowAtIndexPath(ui::IndexPath(section, row)));
        // The text is written into the live cell behind the screen's back, so it lasts until the
        // screen writes a count there again.
        cell->countLabel().setText("x");
    };
    mark(0, 0);
    mark(tools(*screen), toolRow(*screen, Kind::Locate));
    visit->toMany("exhibitors").front()->setAttributeValue("done", fnd::Value(true));
    driver.settle();
    // Changing an attribute of a planned record leaves the number of records alone, so the mark
    // must survive.
    EXPECT_EQ(countText(*screen, 0, 0), "x");

    plan("HVVisitExhibitor", "exhibitors", "exhibitor", exhibitor(3));
    driver.settle();
    EXPECT_EQ(countText(*screen, 0, 0), "2");
    // Checks that the mark was overwritten without pinning the new number.
    EXPECT_NE(countText(*screen, tools(*screen), toolRow(*screen, Kind::Locate)), "x");

    // A removal from the plan (the record deleted) reloads too; a new note reloads the notes.
    context->deleteObject(visit->toMany("products").front());
    note("HVNoteExhibitor", "notesExhibitors", "exhibitor", located, 2);
    driver.settle();
    EXPECT_EQ(countText(*screen, 0, 2), "0");
    // The note on product 1 still counts although the product has left the plan, so with the new
    // exhibitor note the tool shows 2.
    EXPECT_EQ(countText(*screen, tools(*screen), toolRow(*screen, Kind::Notes)), "2");

    // An entity planned updates its module's row.
    auto news = entityModule("News");
    auto rows = screen->tableViewContent();
    auto at = std::find_if(rows.begin(), rows.end(), [&](const auto& row) { return row.module == news; });
    ASSERT_NE(at, rows.end());
    // The catalogue and entity rows share section 0, so a position in the content list is also the
    // row number.
    int newsRow = static_cast<int>(at - rows.begin());
    EXPECT_EQ(countText(*screen, 0, newsRow), "0");
    ASSERT_FALSE(news->toMany("children").empty());
    // The temporary string lives until the end of the whole call, so the pointer from c_str stays
    // valid while planEntity uses it.
    planEntity(std::string(news->toMany("children").front()->attributeValue("id").asText()).c_str());
    driver.settle();
    EXPECT_EQ(countText(*screen, 0, newsRow), "1");
}

TEST_F(MyVisitTest, CatalogueRowsOpenTheirVisitListsWithTheirStatistic) {
    auto screen = openMyVisit();
    ASSERT_TRUE(screen);
    // Throws away the statistic of the opening itself, which would otherwise turn up in the first
    // exact comparison below.
    services->take("stat");
    // The row numbers hold while all four catalogue modules are on the menu, in the order checked
    // by the rows test above.
    const std::pair<int, const char*> cases[] = {{0, "stat MEVST"}, {1, "stat MSVST"}, {2, "stat MPVST"},
                                                 {3, "stat MSPKVST"}};
    for (const auto& [row, stat] : cases) {
        SCOPED_TRACE(stat);
        tapRow(*screen, 0, row);
        EXPECT_EQ(services->take("stat"), std::vector<std::string>{stat});
        EXPECT_NE(top(), screen);
        nav->popViewController(false);
        driver.wait(1);
        // The row is deselected once its list goes.
        EXPECT_FALSE(screen->tableView()->indexPathForSelectedRow());
    }
}

TEST_F(MyVisitTest, EntityRowsOpenTheListWithTheModulesVisitFilterOrATemporaryOne) {
    auto screen = openMyVisit();
    ASSERT_TRUE(screen);
    services->take("stat");
    // A copy, so the indices stay steady while lists are opened and closed over the screen.
    auto rows = screen->tableViewContent();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].kind != Kind::Entities)
            continue;
        auto module = rows[i].module;
        SCOPED_TRACE(module->title());
        // Stays null when the module has no filter of type "visit", and that decides which half of
        // the check below applies.
        store::ObjectPtr own;
        for (const auto& filter : module->toMany("filters"))
            if (filter->attributeValue("type").textOr("") == "visit")
                own = filter;
        tapRow(*screen, 0, static_cast<int>(i));
        std::string id = module->attributeValue("id").stringValue();
        EXPECT_EQ(services->take("stat"), std::vector<std::string>{"stat MLNSVST " + id});
        ASSERT_FALSE(entityLists.empty());
        EXPECT_EQ(entityLists.back().moduleId, id);
        auto filter = entityLists.back().filter;
        ASSERT_TRUE(filter);
        EXPECT_EQ(filter->attributeValue("type").textOr(""), "visit");
        if (own) {
            // Compares the objects themselves: the module's own filter must be passed on, not a
            // copy with equal values.
            EXPECT_EQ(filter, own);
        } else {
            // Made for the moment, in a context of its own that never reaches the event's store.
            EXPECT_NE(filter->context(), context.get());
            EXPECT_EQ(filter->context(), screen->temporaryManagedObjectContext().get());
            EXPECT_EQ(filter->attributeValue("name").textOr(""), event->nameForModuleWithName("visit"));
        }
        EXPECT_EQ(top()->title(), "entities " + id);
        nav->popViewController(false);
        driver.wait(1);
    }
    // The loop passes without checking anything if it meets no entity row, so at least two
    // openings are demanded.
    EXPECT_GE(entityLists.size(), 2u);
}

TEST_F(MyVisitTest, TheNotesToolOpensOneListAloneOrSeveralAsTabs) {
    auto screen = openMyVisit();
    ASSERT_TRUE(screen);
    services->take("stat");
    // The tools stay the same throughout this test, so the row found here serves for all three
    // taps.
    const int notesRow = toolRow(*screen, Kind::Notes);
    tapRow(*screen, tools(*screen), notesRow);
    EXPECT_EQ(alertText(lastAlert()), "|" + fnd::localizedString("visit_notes_empty"));
    ASSERT_TRUE(lastAlert());
    lastAlert()->dismissWithClickedButtonIndex(0, false);
    driver.wait(1);
    // No screen was pushed that could clear the selection on its return, so the row has to be
    // deselected after the alert as well.
    EXPECT_FALSE(screen->tableView()->indexPathForSelectedRow());
    EXPECT_EQ(top(), screen);

    // One kind: its list itself, without the tabs' statistic.
    note("HVNoteSpeaker", "notesSpeakers", "speaker", speaker(1), 4);
    tapRow(*screen, tools(*screen), notesRow);
    auto list = std::dynamic_pointer_cast<HVVisitNotesViewController>(top());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->entityName(), "HVNoteSpeaker");
    EXPECT_EQ(list->itemKey(), "speaker");
    EXPECT_TRUE(services->take("stat").empty());
    nav->popViewController(false);
    driver.wait(1);

    // Two catalogue kinds and the notes of two entity modules, one of them not available: a tab each, in order.
    note("HVNoteExhibitor", "notesExhibitors", "exhibitor", exhibitor(1), 2);
    auto news = entityModule("News");
    auto partners = entityModule("Partners");
    // A module that is not available loses its row in the table, yet notes already written on its
    // items must stay reachable.
    partners->setAvailableValue(false);
    for (const auto& module : {news, partners}) {
        auto item = module->toMany("children").front();
        note("HVNoteEntity", "notesListEntities", "entityObject", item, 1);
    }
    tapRow(*screen, tools(*screen), notesRow);
    auto tabs = std::dynamic_pointer_cast<HVTabsController>(top());
    ASSERT_TRUE(tabs);
    EXPECT_EQ(services->take("stat"), std::vector<std::string>{"stat MNVST"});
    std::vector<std::string> titles;
    for (const auto& page : tabs->viewControllers())
        titles.push_back(page->tabBarItem().title);
    // The speaker's note from the step before still counts, which makes four tabs. The exhibitors
    // lead although their note was written later, so the order does not come from the notes.
    EXPECT_EQ(titles, (std::vector<std::string>{event->nameForModuleWithName("exhibitor"),
                                                event->nameForModuleWithName("speaker"), "News", "Partners"}));
}

TEST_F(MyVisitTest, LocateShowsThePinsOfThePlannedExhibitorsThatHavePlaces) {
    auto located = exhibitor(2), placeless = exhibitor(3);
    // Leaves this exhibitor planned but without a place, the case that must end in the alert and
    // not in a map without pins.
    for (const auto& place : placeless->toMany("locations"))
        context->deleteObject(place);
    ASSERT_FALSE(located->toMany("locations").empty());
    plan("HVVisitExhibitor", "exhibitors", "exhibitor", placeless);
    auto screen = openMyVisit();
    ASSERT_TRUE(screen);
    const int locate = toolRow(*screen, Kind::Locate);
    tapRow(*screen, tools(*screen), locate);
    EXPECT_TRUE(maps.empty());
    EXPECT_EQ(alertText(lastAlert()), "|" + fnd::localizedString("visit_locate_empty"));
    lastAlert()->dismissWithClickedButtonIndex(0, false);
    driver.wait(1);

    plan("HVVisitExhibitor", "exhibitors", "exhibitor", located);
    tapRow(*screen, tools(*screen), locate);
    ASSERT_EQ(maps.size(), 1u);
    // Both exhibitors are planned now, but the pins equal the places of the located one, so the
    // other adds none.
    EXPECT_EQ(maps[0].pins.size(), located->toMany("locations").size());
    for (const auto& [pin, map] : maps[0].pins) {
        EXPECT_EQ(pin->title1(), located->attributeValue("name").textOr(""));
        EXPECT_TRUE(map);
        ASSERT_TRUE(pin->onTouchBlock);
        // The block makes the screen for a touched pin, so calling it shows which exhibitor the
        // pin leads to.
        auto card = pin->onTouchBlock();
        ASSERT_TRUE(card);
        EXPECT_EQ(card->title(), "card of " + located->attributeValue("name").textOr(""));
    }
    EXPECT_EQ(top()->title(), "map");
}

TEST_F(MyVisitTest, TheReportIsRefusedOnlyWhenThePlanTheNotesAndTheCardsAreAllEmpty) {
    auto screen = openMyVisit();
    ASSERT_TRUE(screen);
    const int report = toolRow(*screen, Kind::Report);
    tapRow(*screen, tools(*screen), report);
    EXPECT_EQ(alertText(lastAlert()), "|" + fnd::localizedString("visit_report_empty"));
    lastAlert()->dismissWithClickedButtonIndex(0, false);
    driver.wait(1);
    EXPECT_FALSE(nav->presentedViewController());

    // A received contact card is enough.
    receiveCard("Ada", "Lovelace");
    tapRow(*screen, tools(*screen), report);
    driver.wait(1);
    EXPECT_TRUE(shownAlerts().empty());
    EXPECT_FALSE(screen->tableView()->indexPathForSelectedRow());
    // The report is presented over the plan in a navigation controller of its own, so it is looked
    // for there and not on the fixture's stack.
    auto modal = std::dynamic_pointer_cast<ui::NavigationController>(nav->presentedViewController());
    ASSERT_TRUE(modal);
    EXPECT_TRUE(std::dynamic_pointer_cast<HVReportViewController>(modal->topViewController()));
}

namespace {

// Adds what the download needs to the plan fixture: accounts the server can log in, a log to
// search, and helpers that go through the screen's options as a user would.
class PlanDownloadTest : public MyVisitTest {
protected:
    void SetUp() override {
        // The base goes first, because the seeding below needs its server.
        MyVisitTest::SetUp();
        std::string error;
        auto content = eventserver::EventServer::loadEventFolder(SARVIK_SOURCE_DIR "/Resources/Event42", &error);
        ASSERT_TRUE(content) << error;
        ASSERT_TRUE(server->visitAuth().seed(content->accountsJSON, &error)) << error;
        // Setting a sink returns the previous one, kept for TearDown. The new sink captures this
        // fixture and must not outlive it.
        logSink = fnd::setLogSink([this](std::string_view line) { log += std::string(line) + "\n"; });
    }
    void TearDown() override {
        // Put back before the base is torn down, so that nothing logged from here on reaches a
        // fixture that is going away.
        fnd::setLogSink(logSink);
        MyVisitTest::TearDown();
    }
    // Finds the entry by its localized title; null means that the screen does not offer the
    // download.
    std::shared_ptr<HVOption> syncOption(const HVVisitViewController& screen) const {
        for (const auto& option : screen.options.customOptions()->options())
            if (option->title() == fnd::localizedString("visit_sync_down"))
                return option;
        return nullptr;
    }
    // Asks for the download through the options and answers the confirmation.
    void download(HVVisitViewController& screen, bool confirm) {
        auto option = syncOption(screen);
        // A failed ASSERT leaves this helper but not the calling test, which carries on with its
        // next line.
        ASSERT_TRUE(option);
        option->action().perform(option);
        driver.wait(1);
        auto alert = lastAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alertText(alert), "|" + fnd::localizedString("visit_sync_down_alert"));
        // Button 1 confirms and button 0 cancels.
        alert->dismissWithClickedButtonIndex(confirm ? 1 : 0, false);
        // Kept short so that the caller can look at the overlay and the connection while the
        // request is still under way.
        driver.wait(0.1);
    }
    // The screen lets go of its connection once the request is over, be it answered, refused or
    // failed. True therefore says that it ended, not that the plan was updated.
    bool answered(HVVisitViewController& screen) {
        return runUntil([&] { return !screen.connection(); });
    }
    // Collects the ids of the planned items, passing over records whose item is gone. They are
    // sorted as text, so "10" would come before "2".
    std::vector<std::string> planned(const char* key, const char* itemKey) const {
        std::vector<std::string> ids;
        for (const auto& record : visit->toMany(key))
            if (auto item = record->toOne(itemKey))
                ids.push_back(item->attributeValue("id").stringValue());
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    fnd::LogSink logSink;
    std::string log;
};

} // namespace

TEST_F(PlanDownloadTest, TheEntryIsOfferedOnlyWhenTheAccountWasSignedInAsTheScreenOpened) {
    account->setAuthenticatedValue(false);
    auto screen = std::make_shared<HVVisitViewController>();
    nav->pushViewController(screen, false);
    driver.wait(1);
    EXPECT_FALSE(syncOption(*screen));
    account->setAuthenticatedValue(true);
    // The options were settled when the screen opened, so signing in afterwards does not add the
    // entry to this one; the last check needs a new screen.
    EXPECT_FALSE(syncOption(*screen));
    nav->popViewController(false);
    EXPECT_TRUE(syncOption(*openMyVisit()));
}

TEST_F(PlanDownloadTest, ConfirmingSendsTheLogInAndTheAnswerReplacesThePlan) {
    plan("HVVisitExhibitor", "exhibitors", "exhibitor", exhibitor(1));
    auto screen = openMyVisit();
    ASSERT_TRUE(screen);
    // Cancelled first, to show that the confirmation is what sends the request and creates the
    // overlay.
    download(*screen, false);
    driver.wait(1);
    EXPECT_TRUE(server->requests("auth/login").empty());
    EXPECT_FALSE(screen->hud());

    // The answer is held back until the overlay has been seen.
    server->addFault({eventserver::Fault::Kind::TakeThenStall, "/api/auth/login", 0, "", 0, 1});
    download(*screen, true);
    ASSERT_TRUE(screen->hud());
    EXPECT_TRUE(screen->hud()->isShowing());
    server->clearFaults();
    ASSERT_TRUE(answered(*screen));
    auto sent = server->requests("auth/login");
    ASSERT_EQ(sent.size(), 1u);
    auto fields = sent[0].formValues();
    EXPECT_EQ(fields["login"], "visitor");
    EXPECT_EQ(fields["password"], "demo");
    EXPECT_EQ(fields["driver"], "bookmark_tarn");
    // The credentials travel in the form body; an empty query shows that they are not in the
    // address as well.
    EXPECT_EQ(sent[0].query, "");
    // Looks for the password in two shapes: as a value followed by another form field, and
    // together with its field name.
    EXPECT_EQ(log.find("demo&"), std::string::npos) << log;
    EXPECT_EQ(log.find("password=demo"), std::string::npos) << log;
    driver.wait(1);
    EXPECT_FALSE(screen->hud()->isShowing());
    EXPECT_TRUE(shownAlerts().empty());

    // The service's bookmarks replace the plan's exhibitors and products; the rows follow.
    EXPECT_EQ(planned("exhibitors", "exhibitor"), (std::vector<std::string>{"2", "5", "9"}));
    EXPECT_EQ(planned("products", "product"), std::vector<std::string>{"3"});
    EXPECT_EQ(countText(*screen, 0, 0), "3");
    EXPECT_EQ(countText(*screen, 0, 2), "1");

    // The stored answer now carries the badge, sent along the next time; the overlay is reused.
    auto hud = screen->hud();
    account->setLastUpdate(fnd::Value());
    download(*screen, true);
    EXPECT_EQ(screen->hud(), hud);
    ASSERT_TRUE(answered(*screen));
    // The server keeps its earlier requests, so the second log-in makes two and sits at index 1.
    sent = server->requests("auth/login");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].formValues()["badge"], "1042");
    driver.wait(1);
    EXPECT_TRUE(shownAlerts().empty()) << alertText(lastAlert());
}

TEST_F(PlanDownloadTest, ARefusedAnswerIsShownAndLeavesThePlanAsItWas) {
    plan("HVVisitExhibitor", "exhibitors", "exhibitor", exhibitor(1));
    auto screen = openMyVisit();
    ASSERT_TRUE(screen);
    eventserver::Fault refused;
    // The server does answer here, with an error in the body, unlike the failed connection in the
    // second half of the test.
    refused.kind = eventserver::Fault::Kind::Envelope;
    refused.pathPrefix = "/api/auth/login";
    refused.body = R"({"error":"Service closed"})";
    server->addFault(refused);
    download(*screen, true);
    ASSERT_TRUE(answered(*screen));
    driver.wait(1);
    EXPECT_FALSE(screen->hud()->isShowing());
    // Searched for and not compared whole, so the alert may carry other text around the service's
    // message.
    EXPECT_NE(alertText(lastAlert()).find("Service closed"), std::string::npos);
    EXPECT_EQ(planned("exhibitors", "exhibitor"), std::vector<std::string>{"1"});
    // Dismissed so that the later check for no alerts cannot be tripped by this one.
    lastAlert()->dismissWithClickedButtonIndex(0, false);

    // A failure on the way (no server there) only hides the overlay.
    useServer("http://127.0.0.1:1");
    download(*screen, true);
    ASSERT_TRUE(answered(*screen));
    driver.wait(1);
    EXPECT_FALSE(screen->hud()->isShowing());
    EXPECT_TRUE(shownAlerts().empty()) << alertText(lastAlert());
    // Neither the refusal nor the failed connection may touch the plan, so exhibitor 1 is still
    // there after both.
    EXPECT_EQ(planned("exhibitors", "exhibitor"), std::vector<std::string>{"1"});
}

TEST_F(PlanDownloadTest, LeavingTheScreenCancelsTheRequest) {
    auto screen = openMyVisit();
    ASSERT_TRUE(screen);
    eventserver::Fault stall;
    // The answer is held back, so the request is still open when the screen is left.
    stall.kind = eventserver::Fault::Kind::Stall;
    stall.pathPrefix = "/api/auth/login";
    server->addFault(stall);
    download(*screen, true);
    ASSERT_TRUE(screen->connection());
    nav->popViewController(false);
    driver.wait(1);
    // The test's own pointer keeps the screen alive after the pop, so it is the leaving that ends
    // the request and not the screen's destruction.
    EXPECT_FALSE(screen->connection());
    server->clearFaults();
    // With the fault cleared and everything settled, a late answer would have had its chance to
    // fill the plan before the last check.
    ASSERT_TRUE(settled());
    EXPECT_TRUE(visit->toMany("exhibitors").empty());
}
