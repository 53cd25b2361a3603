/*
 * Drives the event manager against the fixture's test server, a bundle directory and an on-disk
 * store, and checks what it reports, requests and keeps. The first three tests put texts on the
 * server or in the bundle, start a manager and then read the delegate's calls, the windows and the
 * request log. Those records belong to the fixture and grow, so a test that starts a second
 * manager clears the ones it compares. The last two tests never call start; they work through the
 * manager's object context, and one edits the store file between two managers.
 */
#include "EventManagerTestSupport.h"

#include "Base/Model/HVModule.h"
#include "Base/Model/HVNotification.h"
#include "Platform/Store/Any.h"
#include "Platform/Store/Coordinator.h"
#include "Platform/Store/Sqlite.h"

#include <algorithm>
#include <functional>

using eventserver::Fault;

namespace {

std::size_t eventCount(store::Context& context) {
    return context.count(store::FetchRequest("HVEvent"));
}

} // namespace

TEST_F(EventManagerTest, FirstStartDownloadsImportsMergesAndStarts) {
    publish(eventJSON("Harbour Fair"), R"({"version":9,"modules":{}})");

    // The manager comes before the observer, which is registered for this sender only, and the
    // observer before start, so that no save goes uncounted.
    manager = makeManager();
    int saves = 0;
    // Counted inside the notification, which shows that the imported event is already visible in
    // the manager's context while observers run, not just afterwards.
    std::size_t eventsSeenAtSave = 0;
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        HVEventManagerNotificationDidSave, manager.get(), [&](const fnd::Notification&) {
            ++saves;
            eventsSeenAtSave = eventCount(*manager->managedObjectContext());
        });
    manager->start();
    // Checked before the run loop turns: the window is up as soon as start returns. The assertion
    // also guards the indexing below.
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_TRUE(windows[0]->isVisible());
    EXPECT_FALSE(windows[0]->isCancellable()); // a single-event build
    // The delegate's report ends the wait, and drain then lets remaining work finish, so a second
    // save or a late request would still show up in the exact comparisons below.
    ASSERT_TRUE(waitForDelegate());
    drain();

    EXPECT_EQ(delegate->calls, std::vector<std::string>{"start"});
    EXPECT_EQ(paths(), (std::vector<std::string>{"POST /api/data/event", "GET /v1.1/events/42/full"}));
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(eventsSeenAtSave, 1u);
    ASSERT_TRUE(manager->event());
    EXPECT_EQ(manager->event()->name(), "Harbour Fair");
    EXPECT_EQ(manager->event()->modulesVersionValue(), 9);
    // The fixture's list still holds the window, so its state can be read after the manager has
    // let go of it. Hiding and releasing are checked separately.
    EXPECT_FALSE(windows[0]->isVisible());
    EXPECT_FALSE(manager->loadingWindow());
    EXPECT_TRUE(std::filesystem::exists(storePath()));
}

TEST_F(EventManagerTest, SecondStartFindsTheEventInTheStore) {
    publish(eventJSON("Harbour Fair"), R"({"version":9,"modules":{}})");
    // This first run exists to fill the store that the second manager opens.
    startManager();
    ASSERT_EQ(delegate->calls, std::vector<std::string>{"start"});
    // Outstanding work is drained before the manager goes away, and the records are cleared so
    // that what follows belongs to the second start alone.
    drain();
    manager.reset();
    server->clearRequests();
    windows.clear();
    delegate->calls.clear();

    manager = makeManager();
    manager->start();
    // At once, from start itself.
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"start"});
    // Turning the run loop gives a deferred window or request the chance to appear before both are
    // found absent.
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(windows.empty());
    EXPECT_TRUE(paths(true).empty());
    ASSERT_TRUE(manager->event());
    EXPECT_EQ(manager->event()->name(), "Harbour Fair");
}

TEST_F(EventManagerTest, ShippedDataIsImportedWithoutARequest) {
    // An empty modulesVersion means the version is not checked, whereas an empty notifications
    // list is compared and means that the event holds none.
    struct Case {
        std::vector<std::pair<std::string, std::string>> files;
        std::string expectedName;
        std::optional<int> modulesVersion;
        // The shipped notifications the event then holds, unread ones first.
        std::vector<std::string> notifications = {};
    };
    // In the notifications case, "n2" has no "unread" key and counts as unread, while "n1" sets it
    // to false and counts as read.
    const std::vector<Case> cases = {
        // The device language (fr) wins over the plain names.
        {{{"Event_fr.json", eventJSON("Salon")},
          {"Event.json", eventJSON("Fair")},
          {"Modules.json", R"({"version":4,"modules":{}})"}},
         "Salon",
         4},
        // Plain names alone are taken whatever the language.
        {{{"Event.json", eventJSON("Fair")}, {"Modules.json", R"({"version":5,"modules":{}})"}}, "Fair", 5},
        // The event JSON without modules.
        {{{"Event.json", eventJSON("Only Event")}}, "Only Event", std::nullopt},
        // Notifications shipped beside the event are added to it.
        {{{"Event.json", eventJSON("With News")},
          {"Notifications.json", R"([{"id": "n1", "title": "Doors", "message": "Open", "date": 1780988400000,
                                      "module": "info", "unread": false},
                                     {"id": "n2", "title": "Keynote", "module": "scheduler"}])"}},
         "With News",
         std::nullopt,
         {"Keynote unread", "Doors read"}},
        // A damaged file of notifications adds none and keeps the event.
        {{{"Event.json", eventJSON("Damaged News")}, {"Notifications.json", R"([{"id": "n1", )"}},
         "Damaged News",
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expectedName);
        // Both the shipped files and the store must go between cases. Otherwise the second case
        // would still find Event_fr.json from the first, or an event already imported.
        std::filesystem::remove_all(root / "bundle" / "Event42");
        std::filesystem::remove_all(root / "Caches");
        config = std::make_shared<HVAppConfig>(info(server->baseURL()));
        HVAppConfig::setCurrent(config);
        for (const auto& [name, text] : c.files)
            ship(name, text);
        delegate->calls.clear();
        server->clearRequests();
        startManager();
        drain();
        EXPECT_EQ(delegate->calls, std::vector<std::string>{"start"});
        EXPECT_TRUE(paths(true).empty());
        ASSERT_TRUE(manager->event());
        EXPECT_EQ(manager->event()->name(), c.expectedName);
        if (c.modulesVersion) {
            EXPECT_EQ(manager->event()->modulesVersionValue(), *c.modulesVersion);
        }
        std::vector<std::string> notifications;
        for (const auto& n : manager->event()->notifications())
            notifications.push_back(n->title() + (n->unreadValue() ? " unread" : " read"));
        // Sorting makes the comparison independent of the relation's own order. It is descending
        // by text, so "Keynote unread" comes before "Doors read" because K sorts after D.
        std::sort(notifications.begin(), notifications.end(), std::greater<>());
        EXPECT_EQ(notifications, c.notifications);
        // The manager is cancelled and released before the next round deletes the directories it
        // works on.
        manager->cancel();
        manager.reset();
    }
}

// Two events share identifier 7 and the one inserted later is expected back, compared by pointer.
// An unknown identifier and an unknown entity name both give an empty result.
TEST_F(EventManagerTest, ItemOfTypeFindsTheLastObjectWithThatIdentifier) {
    manager = makeManager();
    auto context = manager->managedObjectContext();
    ASSERT_TRUE(context);
    auto first = HVEvent::insertInManagedObjectContext(*context);
    first->setIdValue(7);
    auto second = HVEvent::insertInManagedObjectContext(*context);
    second->setIdValue(7);
    manager->saveContext();
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(manager->itemOfType("HVEvent", 7), second);
    EXPECT_FALSE(manager->itemOfType("HVEvent", 8));
    EXPECT_FALSE(manager->itemOfType("HVNoSuchEntity", 7));
    // The event of another identifier is not this manager's event.
    EXPECT_FALSE(manager->event());
}

// A store last written by a model before version 6 has its catalogue's derived keys computed again when it is
// opened; one written by version 6 is opened as it is.
TEST_F(EventManagerTest, AStoreOfAnOlderModelHasItsDerivedKeysComputedAgain) {
    // Both rounds do the same damage to the store and differ only in the recorded version. The "6"
    // round shows that the repair depends on that version and does not happen at every opening.
    for (const char* writtenBy : {"5", "6"}) {
        SCOPED_TRACE(writtenBy);
        std::filesystem::remove_all(root / "Caches");
        manager = makeManager();
        auto context = manager->managedObjectContext();
        ASSERT_TRUE(context);
        // Only the name is set; the section key "Z" expected at the end is derived from "Zephyr
        // Tools" by the model.
        context->insertObject("HVExhibitor")->setValue("name", "Zephyr Tools");
        manager->saveContext();
        // The context and the manager are let go before a second connection edits the same file.
        context.reset();
        manager.reset();
        {
            // The block ends both objects before the store is opened again. The statement is
            // declared after the database and so is destroyed first, as SQLite wants statements
            // finalized before their connection closes.
            store::sql::Database db;
            std::string error;
            ASSERT_TRUE(db.open(storePath(), SQLITE_OPEN_READWRITE, &error)) << error;
            std::vector<std::string> tables;
            // Tables are found by the column in their definition, not by a fixed name. The
            // underscore is escaped because LIKE otherwise takes it for any single character.
            store::sql::Statement st(db.handle(),
                                     "SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE 'T\\_%' "
                                     "ESCAPE '\\' AND sql LIKE '%\"A_sectionName\"%'",
                                     &error);
            while (st.step() == SQLITE_ROW)
                tables.push_back(st.columnText(0));
            // With no table found nothing would be erased, and the "5" round would pass on the key
            // saved earlier.
            ASSERT_FALSE(tables.empty());
            for (const auto& table : tables)
                ASSERT_TRUE(db.exec("UPDATE " + store::sql::quote(table) + " SET A_sectionName = NULL", &error))
                    << error;
            ASSERT_TRUE(db.exec(std::string("UPDATE Z_METADATA SET Z_VALUE = '") + writtenBy +
                                    "' WHERE Z_KEY = 'VersionIdentifiers'",
                                &error))
                << error;
        }
        manager = makeManager();
        context = manager->managedObjectContext();
        ASSERT_TRUE(context);
        auto exhibitors = context->fetch(store::FetchRequest("HVExhibitor"));
        ASSERT_EQ(exhibitors.size(), 1u);
        // Version "5" brings the erased key back as "Z"; version "6" leaves the NULL, read as an
        // empty value.
        EXPECT_EQ(exhibitors[0]->attributeValue("sectionName"),
                  std::string(writtenBy) == "5" ? fnd::Value("Z") : fnd::Value());
        context.reset();
        manager.reset();
    }
}
