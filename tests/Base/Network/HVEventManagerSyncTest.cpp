// The download and update protocol against the stand-in: failures of the first start, update checks and
// their replies, applying an update, cancelling.
#include "EventManagerTestSupport.h"

#include "Base/Model/EventModel.h"
#include "Platform/Store/Coordinator.h"
#include "Platform/Store/FetchRequest.h"

#include "Platform/Foundation/Log.h"
#include "Platform/Graphics/Image.h"
#include "Platform/Net/HTTP.h"
#include "Platform/Net/ImageCache.h"
#include "Platform/Net/ImageLoader.h"
#include "Platform/Store/Coordinator.h"
#include "Platform/UI/AlertView.h"
#include "Platform/UI/Application.h"
#include "tests/Platform/Foundation/Settled.h"
#include "tests/Platform/Store/StoreFixture.h"

#include <sqlite3.h>

using eventserver::Fault;

namespace {

const std::string kModules9 = R"({"version":9,"modules":{}})";

// A loading window that says when the import it shows is about to save.
struct SavingWindow : HVHeadlessLoadingWindow {
    std::function<void()> onSaving;
    void setText(const std::string& text) override {
        HVHeadlessLoadingWindow::setText(text);
        if (text == fnd::localizedString("global_saving") && onSaving)
            onSaving();
    }
};

} // namespace

class EventManagerSyncTest : public EventManagerTest {
protected:
    // A started event 42 of version 3 with modules version 9, requests cleared.
    void startEvent() {
        publish(eventJSON("Harbour Fair", 3), kModules9);
        startManager();
        ASSERT_EQ(delegate->calls, std::vector<std::string>{"start"});
        drain();
        server->clearRequests();
        delegate->calls.clear();
        windows.clear();
    }

    // Runs the main loop until the manager neither checks, downloads nor applies anything.
    bool waitForIdle() {
        EXPECT_TRUE(settled());
        return !manager->isCheckingUpdate() && !manager->isApplyingUpdate() && !manager->connection() &&
               manager->pendingImportCount() == 0;
    }

    // Starts a new manager that must fail for that reason, with no event stored, and lets it go.
    void expectFailedStart(HVEventManagerFailure failure) {
        delegate->calls.clear();
        startManager();
        drain();
        EXPECT_EQ(delegate->calls, std::vector<std::string>{"failed"});
        EXPECT_EQ(manager->failure(), failure);
        EXPECT_FALSE(manager->event());
        EXPECT_TRUE(manager->managedObjectContext()->fetch(store::FetchRequest("HVExhibitor")).empty());
        server->clearFaults();
        manager->cancel();
        manager.reset();
    }
    // Starts a new manager that must start, and forgets what its delegate heard.
    void expectStart() {
        delegate->calls.clear();
        startManager();
        drain();
        ASSERT_EQ(delegate->calls, std::vector<std::string>{"start"});
        EXPECT_EQ(manager->failure(), HVEventManagerFailure::None);
        delegate->calls.clear();
    }

    std::vector<std::string> errorReports() const {
        std::vector<std::string> out;
        for (const auto& request : server->requests("/api/error/mail"))
            out.push_back(request.formValues()["error"]);
        return out;
    }
};

TEST_F(EventManagerSyncTest, AFailedFirstDownloadFailsToStart) {
    struct Case {
        std::string name;
        Fault fault;
        std::vector<std::string> paths;
        bool reported;
    };
    const std::vector<Case> cases = {
        {"event request dropped",
         {Fault::Kind::Drop, "/api/data/event", 0, "", 0, 1},
         {"POST /api/data/event"},
         false},
        {"modules request dropped",
         {Fault::Kind::Drop, "/v1.1/", 0, "", 0, 1},
         {"POST /api/data/event", "GET /v1.1/events/42/full"},
         false},
        // Both bodies empty: failed without report.
        {"both empty",
         {Fault::Kind::Envelope, "/", 0, "", 0, 2},
         {"POST /api/data/event", "GET /v1.1/events/42/full"},
         false},
        // An import that fails is reported with its request.
        {"event not JSON",
         {Fault::Kind::Envelope, "/api/data/event", 0, "not json at all", 0, 1},
         {"POST /api/data/event", "GET /v1.1/events/42/full"},
         true},
    };
    publish(eventJSON("Harbour Fair"), kModules9);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server->clearRequests();
        server->addFault(c.fault);
        delegate->calls.clear();
        windows.clear();
        startManager();
        drain();
        EXPECT_EQ(delegate->calls, std::vector<std::string>{"failed"});
        EXPECT_EQ(paths(), c.paths);
        ASSERT_EQ(windows.size(), 1u);
        EXPECT_FALSE(windows[0]->isVisible());
        EXPECT_FALSE(manager->event());
        if (c.reported) {
            ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return errorReports().size() == 1; }, 20));
            EXPECT_TRUE(errorReports()[0].starts_with("HVEventParser cannot parse Invalid JSON: "))
                << errorReports()[0];
            EXPECT_TRUE(errorReports()[0].ends_with("(at byte 1 of 15) near: not json at all"))
                << errorReports()[0];
            // The import carries the last request of the download.
            EXPECT_NE(server->requests("/api/error/mail")[0].formValues()["url"].find("/v1.1/events/42/full"),
                      std::string::npos);
        } else {
            fnd::RunLoop::main().runUntilIdle();
            EXPECT_TRUE(errorReports().empty());
        }
        server->clearFaults();
        manager->cancel();
        manager.reset();
    }
    // The retry the application offers then succeeds.
    delegate->calls.clear();
    startManager();
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"start"});
}

TEST_F(EventManagerSyncTest, AStoreThatWillNotOpenIsMovedAsideAndTheEventDownloadedAgain) {
    std::filesystem::create_directories(std::filesystem::path(storePath()).parent_path());
    std::ofstream(storePath(), std::ios::binary) << std::string(8192, '\x5a');
    publish(eventJSON("Harbour Fair"), kModules9);
    startManager();
    drain();
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"start"});
    EXPECT_EQ(paths(), (std::vector<std::string>{"POST /api/data/event", "GET /v1.1/events/42/full"}));
    const auto& moved = manager->persistentStoreCoordinator()->movedAsidePath();
    ASSERT_FALSE(moved.empty());
    EXPECT_TRUE(std::filesystem::exists(moved));
    ASSERT_TRUE(manager->event());
}

namespace {

struct DamageRecordingDelegate : RecordingManagerDelegate {
    std::vector<std::string> damageMessages, inUseMessages;
    void eventManagerRecoveredDamagedStore(HVEventManager&, const std::string& message) override {
        damageMessages.push_back(message);
    }
    void eventManagerFoundDamagedStore(HVEventManager&, const std::string& message) override {
        inUseMessages.push_back(message);
    }
};

// Fills the page that holds the event's modules with garbage, the store's WAL copied into it first: the
// visitor's tables still check out at open, but the modules do not read.
void garbleModulesPage(const std::string& path) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_master WHERE name = 'T_HVModule'", -1, &st, nullptr);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    const int page = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(std::streamoff(page - 1) * 4096);
    const std::string garbage(4096, '\x7f');
    file.write(garbage.data(), std::streamsize(garbage.size()));
}

const std::string kExhibitorModules =
    R"({"version":9,"modules":{"exhibitor":[{"id":"m-ex","exhibitors":{"list":[{"id":7,"name":"Acme"},)"
    R"({"id":8,"name":"Beta"}]}}]}})";

} // namespace

// A store whose notes pages are garbage is set aside at the next start; the visitor's notes that still read
// come over, find their exhibitors again once the event is downloaded anew, and the visitor is told once.
TEST_F(EventManagerSyncTest, ADamagedStoreKeepsTheVisitorsNotesAndTellsTheVisitorOnce) {
    auto recording = std::make_shared<DamageRecordingDelegate>();
    delegate = recording;
    publish(eventJSON("Harbour Fair"), kExhibitorModules);
    startManager();
    drain();
    ASSERT_EQ(delegate->calls, std::vector<std::string>{"start"});
    {
        auto context = manager->managedObjectContext();
        for (std::int64_t id : {7, 8}) {
            auto exhibitor = manager->itemOfType("HVExhibitor", id);
            ASSERT_TRUE(exhibitor) << id;
            auto note = context->insertObject("HVNoteExhibitor");
            note->setAttributeValue("text", fnd::Value("met at stand " + std::to_string(id)));
            note->setToOne("exhibitor", exhibitor);
        }
        manager->saveContext();
        manager->persistentStoreCoordinator()->waitForCheckpoint();
    }
    manager->cancel();
    manager.reset();

    // The page that holds the event's modules is garbage: the notes' own table still checks out, but the
    // modules do not read. Damage met in use marks the file; the next start sets it aside.
    {
        garbleModulesPage(storePath());
        auto coordinator = store::Coordinator::create(eventModel());
        ASSERT_TRUE(coordinator->addStore(storePath()));
        auto context = store::Context::create(coordinator);
        std::string error;
        context->fetch(store::FetchRequest("HVModule"), &error);
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(coordinator->isDamaged());
    }
    server->clearRequests();
    delegate->calls.clear();
    startManager();
    drain();
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"start"});
    EXPECT_EQ(paths(), (std::vector<std::string>{"POST /api/data/event", "GET /v1.1/events/42/full"}));
    ASSERT_FALSE(manager->persistentStoreCoordinator()->movedAsidePath().empty());
    ASSERT_EQ(recording->damageMessages.size(), 1u);
    EXPECT_EQ(recording->damageMessages[0], fnd::localizedString("store_damaged_all_kept"));
    for (std::int64_t id : {7, 8}) {
        auto exhibitor = manager->itemOfType("HVExhibitor", id);
        ASSERT_TRUE(exhibitor) << id;
        auto note = exhibitor->toOne("note");
        ASSERT_TRUE(note) << id;
        EXPECT_EQ(note->attributeValue("text").asText(), "met at stand " + std::to_string(id));
    }
    EXPECT_TRUE(manager->persistentStoreCoordinator()->pendingLinks().empty());
    // Told once: a second start of the same manager says nothing more.
    manager->start();
    EXPECT_EQ(recording->damageMessages.size(), 1u);
}

// Damage that the open's check does not see is told while the event runs, once, whether the start's reading
// of the whole file or a statement meets it first; the next start sets the store aside as before.
TEST_F(EventManagerSyncTest, DamageMetWhileTheEventRunsIsToldThen) {
    auto recording = std::make_shared<DamageRecordingDelegate>();
    delegate = recording;
    publish(eventJSON("Harbour Fair"), kExhibitorModules);
    startManager();
    drain();
    ASSERT_EQ(delegate->calls, std::vector<std::string>{"start"});
    manager->cancel();
    manager.reset();
    garbleModulesPage(storePath());

    delegate->calls.clear();
    startManager();
    drain();
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"start"});
    EXPECT_TRUE(manager->persistentStoreCoordinator()->movedAsidePath().empty());
    // The start's reading of the whole file met it first; the statements that meet it add nothing.
    EXPECT_EQ(recording->inUseMessages,
              std::vector<std::string>{fnd::localizedString("store_damaged_in_use")});
    for (int i = 0; i < 2; ++i) {
        std::string error;
        manager->managedObjectContext()->fetch(store::FetchRequest("HVModule"), &error);
        EXPECT_FALSE(error.empty());
        ASSERT_TRUE(settled());
    }
    EXPECT_EQ(recording->inUseMessages,
              std::vector<std::string>{fnd::localizedString("store_damaged_in_use")});
    EXPECT_TRUE(recording->damageMessages.empty());
}

// Garbage in the file's last page (a write torn at the end of the file), where neither the open's check nor
// any statement goes: the start reads the whole file in the background, tells the visitor once, and the next
// start sets the file aside (kept) with the visitor's notes carried over.
TEST_F(EventManagerSyncTest, GarbageInTheLastPageIsFoundAtTheNextStart) {
    auto recording = std::make_shared<DamageRecordingDelegate>();
    delegate = recording;
    publish(eventJSON("Harbour Fair"), kExhibitorModules);
    startManager();
    drain();
    ASSERT_EQ(delegate->calls, std::vector<std::string>{"start"});
    {
        auto context = manager->managedObjectContext();
        auto note = context->insertObject("HVNoteExhibitor");
        note->setAttributeValue("text", fnd::Value("ask about the last page"));
        note->setToOne("exhibitor", manager->itemOfType("HVExhibitor", 7));
        manager->saveContext();
    }
    drain();
    EXPECT_TRUE(recording->inUseMessages.empty());
    manager->cancel();
    manager.reset();
    ASSERT_TRUE(settled());
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(storePath().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        const auto size = std::filesystem::file_size(storePath());
        ASSERT_EQ(size % 4096, 0u);
        std::fstream file(storePath(), std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(std::streamoff(size - 4096));
        const std::string garbage(4096, '\x7f');
        file.write(garbage.data(), std::streamsize(garbage.size()));
    }

    delegate->calls.clear();
    startManager();
    drain();
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"start"});
    EXPECT_TRUE(manager->persistentStoreCoordinator()->movedAsidePath().empty());
    EXPECT_TRUE(manager->persistentStoreCoordinator()->isDamaged());
    EXPECT_EQ(recording->inUseMessages,
              std::vector<std::string>{fnd::localizedString("store_damaged_in_use")});
    manager->cancel();
    manager.reset();

    delegate->calls.clear();
    startManager();
    drain();
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"start"});
    const auto moved = manager->persistentStoreCoordinator()->movedAsidePath();
    ASSERT_FALSE(moved.empty());
    EXPECT_TRUE(std::filesystem::exists(moved));
    EXPECT_EQ(recording->damageMessages.size(), 1u);
    EXPECT_FALSE(manager->persistentStoreCoordinator()->isDamaged());
    auto notes = manager->managedObjectContext()->fetch(store::FetchRequest("HVNoteExhibitor"));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0]->attributeValue("text").asText(), "ask about the last page");
    // The new file reads whole: nothing more is told.
    EXPECT_EQ(recording->inUseMessages.size(), 1u);
}

// A store file emptied to 0 bytes where the event was known is no new store: it is set aside, the event
// downloaded again, and the visitor told that what the store held is lost.
TEST_F(EventManagerSyncTest, AnEmptiedStoreIsToldAtTheNextStart) {
    auto recording = std::make_shared<DamageRecordingDelegate>();
    delegate = recording;
    publish(eventJSON("Harbour Fair"), kExhibitorModules);
    startManager();
    drain();
    ASSERT_EQ(delegate->calls, std::vector<std::string>{"start"});
    manager->cancel();
    manager.reset();
    std::filesystem::resize_file(storePath(), 0);
    for (const char* suffix : store::kStoreCompanionSuffixes)
        std::filesystem::remove(storePath() + suffix);

    delegate->calls.clear();
    startManager();
    drain();
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"start"});
    EXPECT_FALSE(manager->persistentStoreCoordinator()->movedAsidePath().empty());
    ASSERT_TRUE(manager->event());
    ASSERT_EQ(recording->damageMessages.size(), 1u);
    const std::set<std::string> everything(HVEventManager::visitorEntities().begin(),
                                           HVEventManager::visitorEntities().end());
    EXPECT_EQ(recording->damageMessages[0], HVEventManager::damagedStoreMessage(everything));
}

TEST(EventManagerDamagedStoreMessage, NamesWhatCouldNotBeKept) {
    EXPECT_EQ(HVEventManager::damagedStoreMessage({}), fnd::localizedString("store_damaged_all_kept"));
    EXPECT_EQ(HVEventManager::damagedStoreMessage({"HVNoteExhibitor", "HVNotePicture", "HVAccount"}),
              fnd::localizedFormat("store_damaged_lost", fnd::localizedString("store_damaged_notes") + ", " +
                                                             fnd::localizedString("store_damaged_account")));
    std::set<std::string> everything(HVEventManager::visitorEntities().begin(),
                                     HVEventManager::visitorEntities().end());
    EXPECT_NE(HVEventManager::damagedStoreMessage(everything).find(fnd::localizedString("store_damaged_cards")),
              std::string::npos);
}

// Hostile texts and answers, each in an update: each fails with a clear error, and the stored event and the
// visitor's data stay exactly as they were.
TEST_F(EventManagerSyncTest, BadInputsFailClearlyAndChangeNothingStored) {
    publish(eventJSON("Harbour Fair", 3), kExhibitorModules);
    startManager();
    drain();
    ASSERT_EQ(delegate->calls, std::vector<std::string>{"start"});
    {
        auto context = manager->managedObjectContext();
        auto note = context->insertObject("HVNoteExhibitor");
        note->setAttributeValue("text", fnd::Value("ask for the catalogue"));
        note->setToOne("exhibitor", manager->itemOfType("HVExhibitor", 7));
        auto card = context->insertObject("HVNetworkingMeCard");
        card->setAttributeValue("lastName", fnd::Value("Gall"));
        manager->saveContext();
    }
    const std::string before = storetest::storeSnapshot(storePath());
    ASSERT_NE(before.find("ask for the catalogue"), std::string::npos);

    const std::string good = eventJSON("Harbour Fair 2", 4);
    const std::string nested = std::string(100000, '[') + std::string(100000, ']');
    struct Case {
        std::string name;
        std::string update;         // the update file; empty: no new version of the event
        std::string modules;        // the modules delta from version 9; empty: none
        std::optional<Fault> fault; // what the stand-in does instead
        std::string message;        // in the error report, or failing that in the log
    };
    auto withData = [](const std::string& data) { return R"({"event":{"version":4,"data":)" + data + "}}"; };
    auto withExhibitors = [](const std::string& list) {
        return R"({"version":10,"modules":{"exhibitor":[{"id":"m-ex","exhibitors":{"list":)" + list + "}}]}}";
    };
    const std::vector<Case> cases = {
        {"truncated", good.substr(0, good.size() / 2), "", std::nullopt, "Invalid JSON"},
        {"wrong type", withData(R"({"id":42,"name":12,"version":4})"), "", std::nullopt,
         "cannot map 12 to key name of object HVEvent"},
        {"huge number", withData(R"({"id":42,"name":"X","version":1e30})"), "", std::nullopt,
         "cannot map 1e+30 to key version of object HVEvent"},
        {"out of range", withData(R"({"id":42,"name":"X","version":9223372036854775808})"), "", std::nullopt,
         "to key version of object HVEvent"},
        {"deep nesting", R"({"event":)" + nested + "}", "", std::nullopt, "Invalid JSON"},
        {"invalid UTF-8", withData("{\"id\":42,\"name\":\"\xff\xfe\"}"), "", std::nullopt, "is not UTF-8 text"},
        {"out-of-range id in the modules", "", withExhibitors(R"([{"id":1e30,"name":"Huge"}])"), std::nullopt,
         "to key id of object HVExhibitor"},
        {"duplicate ids", "", withExhibitors(R"([{"id":9,"name":"A"},{"id":9,"name":"B"}])"), std::nullopt,
         "HVExhibitor 9 is listed twice"},
        {"negative announced size", good.substr(0, 30), "",
         Fault{Fault::Kind::Envelope, "/api/data/isupdated", 0,
               R"({"file":")" + server->baseURL() + R"(/updates/42/4.json","size":-9e18,"message":"x"})", 0, 1},
         "Invalid JSON"},
        // The modules are asked for compressed: 130 MiB of zeros in a small gzip body.
        {"gzip bomb", good, "",
         Fault{Fault::Kind::GzipBomb, "/v1.1/events/42/full", 0, "", std::size_t(130) << 20, 1},
         "larger than this kind of answer can be"},
        // The update file is not asked for compressed: a compressed answer is bytes that are no text.
        {"unasked compression", good, "", Fault{Fault::Kind::GzipBomb, "/updates/", 0, "", std::size_t(1) << 20, 1},
         "is not UTF-8 text"},
        {"oversized small answer", good, "",
         Fault{Fault::Kind::Status, "/api/data/isupdated", 200, std::string(9 << 20, ' '), 0, 1},
         "larger than this kind of answer can be"},
        {"cut short", good, "", Fault{Fault::Kind::CutShort, "/updates/", 0, good, 40, 1},
         "The network connection was lost."},
    };
    std::vector<std::string> logLines;
    auto previousSink = fnd::setLogSink([&](std::string_view line) { logLines.emplace_back(line); });
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        eventserver::EventContent content;
        content.eventJSON = c.update.empty() ? eventJSON("Harbour Fair", 3) : eventJSON("Harbour Fair", 4);
        content.updateJSON = c.update;
        content.modulesJSON = c.modules.empty() ? kExhibitorModules : R"({"version":10,"modules":{}})";
        if (!c.modules.empty())
            content.modulesDeltas[9] = c.modules;
        server->publish(42, content);
        server->clearRequests();
        if (c.fault)
            server->addFault(*c.fault);
        logLines.clear();
        clock->advance(121);
        manager->checkUpdateWithThreshold(true);
        ASSERT_TRUE(waitForIdle());
        server->clearFaults();
        // The error report went out after the import ended, and the settle waited for it.
        auto told = [&] {
            const auto reports = errorReports();
            return std::any_of(reports.begin(), reports.end(),
                               [&](const std::string& r) { return r.find(c.message) != std::string::npos; }) ||
                   std::any_of(logLines.begin(), logLines.end(),
                               [&](const std::string& l) { return l.find(c.message) != std::string::npos; });
        };
        const auto reports = errorReports();
        std::string logged;
        for (const auto& line : logLines)
            logged += line + "\n";
        EXPECT_TRUE(told()) << (reports.empty() ? "no report" : reports[0]) << "\nlogged:\n" << logged;
        for (const auto& report : reports)
            EXPECT_LT(report.size(), 2200u) << "the report holds no whole text";
        EXPECT_EQ(storetest::storeSnapshot(storePath()), before);
        EXPECT_EQ(manager->event()->name(), "Harbour Fair");
    }
    fnd::setLogSink(previousSink);
    // The same manager still takes a good update afterwards.
    publish(eventJSON("Harbour Fair 2", 4), kExhibitorModules);
    clock->advance(121);
    manager->checkUpdateWithThreshold(true);
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(manager->event()->name(), "Harbour Fair 2");
}

// An answer that is no success is no event data, whatever its body holds: a 500 holding the modules fails the
// first start, with the server named as the cause, and makes no update; the store stays as it was, and the
// visitor hears once of an announced update the server then failed to give.
TEST_F(EventManagerSyncTest, AnswersThatAreNoSuccessAreNeverImported) {
    publish(eventJSON("Harbour Fair", 3), kExhibitorModules);
    struct StartCase {
        std::string name;
        Fault fault;
        std::vector<std::string> paths;
    };
    const std::vector<StartCase> starts = {
        {"event 500 holding the event",
         {Fault::Kind::Status, "/api/data/event", 500, eventJSON("Harbour Fair", 3), 0, 1},
         {"POST /api/data/event"}},
        {"modules 500 holding the modules",
         {Fault::Kind::Status, "/v1.1/events/42/full", 500, kExhibitorModules, 0, 1},
         {"POST /api/data/event", "GET /v1.1/events/42/full"}},
        {"modules 404 holding the modules",
         {Fault::Kind::Status, "/v1.1/events/42/full", 404, kExhibitorModules, 0, 1},
         {"POST /api/data/event", "GET /v1.1/events/42/full"}},
    };
    for (const auto& c : starts) {
        SCOPED_TRACE(c.name);
        server->clearRequests();
        server->addFault(c.fault);
        expectFailedStart(HVEventManagerFailure::Server);
        EXPECT_EQ(paths(), c.paths);
    }
    expectStart();
    const std::string before = storetest::storeSnapshot(storePath());

    // A new version of the event and of its modules, each step of the update answered 500 with what it would
    // have said.
    eventserver::EventContent content;
    content.eventJSON = eventJSON("Harbour Fair 2", 4);
    content.modulesJSON = R"({"version":10,"modules":{}})";
    const std::string delta =
        R"({"version":10,"modules":{"exhibitor":[{"id":"m-ex","exhibitors":{"list":[{"id":9,"name":"Gamma"}]}}]}})";
    content.modulesDeltas[9] = delta;
    server->publish(42, content);
    struct UpdateCase {
        std::string name;
        Fault fault;
        std::string lastPath;
        std::vector<std::string> calls; // what the delegate heard so far
    };
    const std::vector<std::string> none, told{"updateFailed"};
    const std::vector<UpdateCase> updates = {
        {"check 500",
         {Fault::Kind::Status, "/api/data/isupdated", 500,
          R"({"file":")" + server->baseURL() + R"(/updates/42/4.json","size":1})", 0, 1},
         "POST /api/data/isupdated",
         none},
        {"modules check 503",
         {Fault::Kind::Status, "/v1.1/events/42/isupdated", 503, R"({"isuptodate":false})", 0, 1},
         "GET /v1.1/events/42/isupdated/9",
         none},
        {"update file 500",
         {Fault::Kind::Status, "/updates/", 500, eventJSON("Harbour Fair 2", 4), 0, 1},
         "GET /updates/42/4.json",
         told},
        {"modules 500",
         {Fault::Kind::Status, "/v1.1/events/42/full", 500, delta, 0, 1},
         "GET /v1.1/events/42/full/9",
         told},
    };
    for (const auto& c : updates) {
        SCOPED_TRACE(c.name);
        server->clearRequests();
        server->addFault(c.fault);
        clock->advance(121);
        manager->checkUpdateWithThreshold(true);
        ASSERT_TRUE(waitForIdle());
        server->clearFaults();
        EXPECT_EQ(manager->failure(), HVEventManagerFailure::Server);
        ASSERT_FALSE(paths().empty());
        EXPECT_EQ(paths().back(), c.lastPath);
        EXPECT_FALSE(manager->performUpdate());
        EXPECT_FALSE(manager->applyUpdate());
        EXPECT_EQ(storetest::storeSnapshot(storePath()), before);
        EXPECT_EQ(manager->event()->name(), "Harbour Fair");
        EXPECT_EQ(manager->event()->modulesVersionValue(), 9);
        EXPECT_EQ(delegate->calls, c.calls);
    }

    // Once the server is well again, the update comes in.
    clock->advance(121);
    manager->checkUpdateWithThreshold(true);
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(manager->event()->name(), "Harbour Fair 2");
    EXPECT_EQ(manager->event()->modulesVersionValue(), 10);
    EXPECT_TRUE(manager->itemOfType("HVExhibitor", 9));
}

// What cannot be read is the server's doing, not the connection's: a gzip bomb and a body larger than any
// event fail the first start with that said, and an update with that said once.
TEST_F(EventManagerSyncTest, DataThatCannotBeReadIsToldAsSuch) {
    publish(eventJSON("Harbour Fair", 3), kExhibitorModules);
    const std::vector<Fault> faults = {
        {Fault::Kind::GzipBomb, "/v1.1/events/42/full", 0, "", std::size_t(HVMaximumEventTextSize) + 1024, 1},
        {Fault::Kind::Garbage, "/api/data/event", 0, "", 0, 1},
    };
    for (const auto& fault : faults) {
        server->addFault(fault);
        expectFailedStart(HVEventManagerFailure::UnreadableData);
    }
    expectStart();
    eventserver::EventContent content;
    content.eventJSON = eventJSON("Harbour Fair", 3);
    content.modulesJSON = R"({"version":10,"modules":{}})";
    server->publish(42, content);
    for (int i = 0; i < 2; ++i) {
        server->addFault(faults[0]);
        clock->advance(121);
        manager->checkUpdateWithThreshold(true);
        ASSERT_TRUE(waitForIdle());
        server->clearFaults();
        EXPECT_EQ(manager->failure(), HVEventManagerFailure::UnreadableData);
        EXPECT_EQ(manager->event()->modulesVersionValue(), 9);
    }
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"updateFailed"});
}

TEST_F(EventManagerSyncTest, AFailedSaveFailsTheImport) {
    publish(eventJSON("Harbour Fair"), kModules9);
    manager = makeManager();
    // The store refuses every new event row: the save fails after a parse that went well.
    auto coordinator = manager->persistentStoreCoordinator();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(storePath().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TRIGGER refuse BEFORE INSERT ON T_HVEventInfo "
                           "BEGIN SELECT RAISE(ABORT, 'the disk said no'); END",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    int merges = 0;
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        HVEventManagerNotificationDidSave, manager.get(), [&](const fnd::Notification&) { ++merges; });
    manager->start();
    ASSERT_TRUE(waitForDelegate());
    drain();
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"failed"});
    EXPECT_EQ(merges, 0);
    EXPECT_FALSE(manager->event());
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return errorReports().size() == 1; }, 20));
    EXPECT_NE(errorReports()[0].find("the disk said no"), std::string::npos) << errorReports()[0];
}

TEST_F(EventManagerSyncTest, DamagedShippedDataFailsCleanly) {
    const std::string whole = demoevent::compressBzip2(eventJSON("Harbour Fair")).value();
    struct Case {
        std::string name;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"cut short", whole.substr(0, whole.size() - 20)},
        {"not bzip2", "{\"event\":{}}"},
        {"damaged block", whole.substr(0, 20) + std::string(whole.size() - 20, '\x33')},
        {"empty file", ""},
        // About 100 KB that unpack past the largest event text.
        {"bzip2 bomb",
         demoevent::compressBzip2(std::string(std::size_t(HVMaximumEventTextSize) + 1, '0')).value()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shipRaw("Event.json", c.bytes);
        EXPECT_EQ(HVEventManager::loadEmbeddedFile((root / "bundle" / "Event42" / "Event.json").string()),
                  "");
        delegate->calls.clear();
        startManager();
        drain();
        EXPECT_EQ(delegate->calls, std::vector<std::string>{"failed"});
        EXPECT_TRUE(paths(true).empty());
        EXPECT_FALSE(manager->event());
        manager.reset();
    }
    shipRaw("Event.json", whole);
    EXPECT_EQ(HVEventManager::loadEmbeddedFile((root / "bundle" / "Event42" / "Event.json").string()),
              eventJSON("Harbour Fair"));
}

TEST_F(EventManagerSyncTest, UpdateChecksKeepTwoMinutesApartAndRecordTheirTimeFirst) {
    startEvent();
    const std::string key = "HVEventManagerLastUpdateKey.42";
    // The stand-in fails the check: its time is stored all the same.
    server->addFault({Fault::Kind::Drop, "/api/data/isupdated", 0, "", 0, 1});
    const double first = clock->wallTime();
    manager->checkUpdateWithThreshold(true);
    ASSERT_TRUE(manager->isCheckingUpdate());
    ASSERT_TRUE(fnd::UserDefaults::standard().dateForKey(key));
    EXPECT_EQ(fnd::UserDefaults::standard().dateForKey(key)->seconds, first);
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(server->requests("/api/data/isupdated").size(), 1u);

    clock->advance(119);
    manager->checkUpdateWithThreshold(true);
    EXPECT_FALSE(manager->isCheckingUpdate());
    clock->advance(2);
    manager->checkUpdateWithThreshold(true);
    EXPECT_TRUE(manager->isCheckingUpdate());
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(server->requests("/api/data/isupdated").size(), 2u);
    // The check's version-4 half names the stored modules version.
    EXPECT_EQ(server->requests("/v1.1/events/42/isupdated/9").size(), 1u);
    EXPECT_EQ(server->requests("/api/data/isupdated").back().formValues()["version"], "3");

    // Without threshold (back to the foreground) there is no limit.
    manager->checkUpdateWithThreshold(false);
    EXPECT_TRUE(manager->isCheckingUpdate());
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(server->requests("/api/data/isupdated").size(), 3u);
    EXPECT_TRUE(delegate->calls.empty());
}

TEST_F(EventManagerSyncTest, AnUpdateFileAndNewModulesAreDownloadedAndApplied) {
    startEvent();
    int merges = 0;
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        HVEventManagerNotificationDidSave, manager.get(), [&](const fnd::Notification&) { ++merges; });
    eventserver::EventContent content;
    content.eventJSON = eventJSON("Harbour Fair 2", 4);
    content.modulesJSON = R"({"version":10,"modules":{}})";
    content.message = "New halls";
    server->publish(42, content);

    manager->checkUpdateWithThreshold(true);
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(paths(),
              (std::vector<std::string>{"POST /api/data/isupdated", "GET /v1.1/events/42/isupdated/9",
                                        "GET /updates/42/4.json", "GET /v1.1/events/42/full/9"}));
    EXPECT_EQ(merges, 1);
    EXPECT_EQ(manager->event()->name(), "Harbour Fair 2");
    EXPECT_EQ(manager->event()->versionValue(), 4);
    EXPECT_EQ(manager->event()->modulesVersionValue(), 10);
    // An update opens nothing: no second start.
    EXPECT_TRUE(delegate->calls.empty());
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_FALSE(windows[0]->isVisible());
    EXPECT_FALSE(manager->updateFile());
    EXPECT_FALSE(manager->performUpdate());

    // Now up to date: the check ends after its two requests.
    server->clearRequests();
    clock->advance(121);
    manager->checkUpdateWithThreshold(true);
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(paths(),
              (std::vector<std::string>{"POST /api/data/isupdated", "GET /v1.1/events/42/isupdated/10"}));
    EXPECT_FALSE(manager->updateModules());
}

TEST_F(EventManagerSyncTest, CheckRepliesLeadWhereTheySay) {
    struct Case {
        std::string name;
        std::string v3, v4;
        std::vector<std::string> after; // requests that follow the two of the check
        bool reported = false;
    };
    const std::vector<Case> cases = {
        {"nothing new", R"({"file":"","size":10})", R"({"isuptodate":true})", {}},
        {"v3 not JSON: v4 ignored", "oops", R"({"isuptodate":false})", {}},
        {"v3 not an object", "[1,2]", R"({"isuptodate":true})", {}},
        {"empty v4 reply is reported", R"({"file":""})", "", {}, true},
        {"modules only",
         R"({"file":""})",
         R"({"isuptodate":false,"size":3})",
         {"GET /v1.1/events/42/full/9"}},
    };
    startEvent();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server->clearRequests();
        server->addFault({Fault::Kind::Envelope, "/api/data/isupdated", 0, c.v3, 0, 1});
        server->addFault({Fault::Kind::Envelope, "/v1.1/events/42/isupdated", 0, c.v4, 0, 1});
        manager->checkUpdateWithThreshold(false);
        ASSERT_TRUE(waitForIdle());
        auto expected =
            std::vector<std::string>{"POST /api/data/isupdated", "GET /v1.1/events/42/isupdated/9"};
        expected.insert(expected.end(), c.after.begin(), c.after.end());
        EXPECT_EQ(paths(), expected);
        if (c.reported) {
            ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return errorReports().size() == 1; }, 20));
        }
        server->clearFaults();
    }
    EXPECT_TRUE(delegate->calls.empty());
}

TEST_F(EventManagerSyncTest, AForbiddenModulesReplyChangesNothing) {
    startEvent();
    server->addFault({Fault::Kind::Envelope, "/v1.1/events/42/full", 0, R"({"error":{"code":403}})", 0, 1});
    eventserver::EventContent content;
    content.eventJSON = eventJSON("Harbour Fair", 3);
    content.modulesJSON = R"({"version":10,"modules":{}})";
    server->publish(42, content);
    manager->checkUpdateWithThreshold(false);
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(paths().back(), "GET /v1.1/events/42/full/9");
    EXPECT_EQ(manager->event()->modulesVersionValue(), 9);
    EXPECT_TRUE(errorReports().empty());
}

TEST_F(EventManagerSyncTest, ApplyUpdateWaitsUntilTheDownloadIsOver) {
    startEvent();
    eventserver::EventContent content;
    content.eventJSON = eventJSON("Harbour Fair", 3);
    content.modulesJSON = R"({"version":10,"modules":{}})";
    server->publish(42, content);
    manager->checkUpdateWithThreshold(false);
    // A screen shown meanwhile has nothing to apply yet.
    EXPECT_FALSE(manager->applyUpdate());
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return !manager->isCheckingUpdate(); }, 20));
    // The download's end applied it at once.
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(manager->event()->modulesVersionValue(), 10);
    EXPECT_FALSE(manager->performUpdate());
    EXPECT_FALSE(manager->applyUpdate()); // nothing left to apply
}

TEST_F(EventManagerSyncTest, ThePrefetchRunsFiveAtOnceTakesShippedCopiesAndThenStarts) {
    auto files = root / "served";
    std::filesystem::create_directories(files);
    std::string load;
    for (int i = 1; i <= 12; ++i) {
        std::ofstream(files / ("pic" + std::to_string(i) + ".png"), std::ios::binary) << "png" << i;
        load += std::string(i > 1 ? "," : "") + "\"{{files}}/pic" + std::to_string(i) + ".png\"";
    }
    // A tiled plan with no level expands to nothing; a shipped copy is never downloaded.
    load += R"(,"{{files}}/plan.png?w=1000&h=600&l=0","{{files}}/shipped.png")";
    shipRaw("shipped.png", "shipped bytes");
    eventserver::EventContent content;
    content.eventJSON =
        R"({"event":{"version":3,"data":{"id":42,"name":"Fair"},"ressources":{"load":[)" + load + "]}}}";
    content.modulesJSON = kModules9;
    content.filesFolder = files;
    server->publish(42, content);
    server->addFault({Fault::Kind::Stall, "/files/", 0, "", 0, -1});

    manager = makeManager();
    manager->start();
    ASSERT_TRUE(waitForRequests(5, ""));
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return server->requests().size() >= 7; }, 20));
    // The two event requests and five files; no sixth download runs beside them.
    EXPECT_EQ(server->requests().size(), 7u);
    EXPECT_EQ(net::ImageLoader::shared().runningDownloads(), 5u);
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_TRUE(windows[0]->isSkippable());
    // Twelve downloads and the shipped copy, which waits for a free slot like the others.
    EXPECT_EQ(windows[0]->text(), fnd::localizedString("global_loading") + "\n0/13");
    EXPECT_EQ(windows[0]->progress(), 0.0);
    EXPECT_TRUE(delegate->calls.empty());

    server->clearFaults();
    ASSERT_TRUE(waitForDelegate());
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"start"});
    EXPECT_EQ(server->requests("/shipped.png").size(), 0u);
    EXPECT_EQ(server->requests(".png").size(),
              12u); // each file once (stalled ones answered 503 count as done)
    EXPECT_FALSE(windows[0]->isVisible());
}

TEST_F(EventManagerSyncTest, PrefetchedImagesAreCachedAndTheFilesAnUpdateDeletesArePurged) {
    auto& cache = net::ImageCache::shared();
    cache.clearMemory();
    auto files = root / "served";
    std::filesystem::create_directories(files);
    auto png = gfx::Image::filled(4, 4, gfx::Color::rgb(0, 1, 0))->pngData();
    for (const char* name : {"logo.png", "hall.png"})
        std::ofstream(files / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    auto event = [&](int version, const std::string& resources) {
        eventserver::EventContent content;
        content.eventJSON = R"({"event":{"version":)" + std::to_string(version) +
                            R"(,"data":{"id":42,"name":"Fair","version":)" + std::to_string(version) +
                            R"(},"ressources":)" + resources + "}}";
        content.modulesJSON = kModules9;
        content.filesFolder = files;
        server->publish(42, content);
    };
    event(3, R"({"load":["{{files}}/logo.png","{{files}}/hall.png"]})");
    startManager();
    ASSERT_EQ(delegate->calls, std::vector<std::string>{"start"});
    const std::string logo = server->baseURL() + "/files/42/logo.png";
    const std::string hall = server->baseURL() + "/files/42/hall.png";
    EXPECT_TRUE(cache.hasImage(logo));
    EXPECT_TRUE(cache.hasImage(hall));
    EXPECT_FALSE(manager->loadingWindow());

    // The update no longer names the logo: its cached image goes, the other stays.
    drain();
    delegate->calls.clear();
    event(4, R"({"del":["{{files}}/logo.png"]})");
    manager->checkUpdateWithThreshold(false);
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(manager->event()->versionValue(), 4);
    // The purge ran on a global queue, which the settle waited for.
    EXPECT_FALSE(cache.hasImage(logo));
    EXPECT_TRUE(cache.hasImage(hall));
    EXPECT_TRUE(delegate->calls.empty());
    cache.clearMemory();
}

TEST_F(EventManagerSyncTest, FilesThatExpandToNoAddressDoNotHoldTheStart) {
    eventserver::EventContent content;
    content.eventJSON = R"({"event":{"version":3,"data":{"id":42,"name":"Fair"},)"
                        R"("ressources":{"load":["{{files}}/plan.png?w=1000&h=600&l=0"]}}})";
    content.modulesJSON = kModules9;
    server->publish(42, content);
    startManager();
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"start"});
    EXPECT_TRUE(server->requests("/plan.png").empty());
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_FALSE(windows[0]->isVisible());
}

TEST_F(EventManagerSyncTest, SkippingThePrefetchOpensTheEventAtOnce) {
    eventserver::EventContent content;
    content.eventJSON =
        R"({"event":{"version":3,"data":{"id":42,"name":"Fair"},"ressources":{"load":["{{files}}/a.png"]}}})";
    content.modulesJSON = kModules9;
    server->publish(42, content);
    server->addFault({Fault::Kind::Stall, "/files/", 0, "", 0, -1});
    manager = makeManager();
    manager->start();
    ASSERT_TRUE(waitForRequests(1, "/a.png"));
    ASSERT_EQ(windows.size(), 1u);
    windows[0]->skip();
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"start"});
    EXPECT_FALSE(manager->loadingWindow());
    server->clearFaults();
    ASSERT_TRUE(settled());
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"start"});
}

TEST_F(EventManagerSyncTest, NoNetworkDuringACheckIsReportedToTheDelegateUnlessSilenced) {
    startEvent();
    auto failCheck = [&] {
        manager->checkUpdateWithThreshold(false);
        ASSERT_TRUE(manager->connection());
        auto connection = manager->connection();
        connection->cancel();
        manager->connectionDidFailWithError(*connection,
                                            net::Error{net::ErrorNotConnectedToInternet, "offline"});
    };
    delegate->calls.clear();
    failCheck();
    EXPECT_FALSE(manager->isCheckingUpdate());
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"noNetwork"});
    // Silenced ("OK, do not remind me"): no more reports.
    fnd::UserDefaults::standard().setBool(true, HVEventManagerDoNotShowNetworkAlertView);
    failCheck();
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"noNetwork"});
    EXPECT_FALSE(manager->isCheckingUpdate());
}

TEST_F(EventManagerSyncTest, CancelReportsNothingAndLeavesNoWork) {
    publish(eventJSON("Harbour Fair"), kModules9);
    // Cancelled while the first request hangs.
    server->addFault({Fault::Kind::Stall, "/api/data/event", 0, "", 0, 1});
    manager = makeManager();
    manager->start();
    ASSERT_TRUE(waitForRequests(1, "/api/data/event"));
    windows.at(0)->cancel(); // the window's cancel button
    EXPECT_FALSE(manager->connection());
    EXPECT_FALSE(manager->loadingWindow());
    server->clearFaults();
    ASSERT_TRUE(settled());
    EXPECT_TRUE(delegate->calls.empty());
    EXPECT_EQ(manager->pendingImportCount(), 0u);

    // Cancelled as the import is about to save (the application going to the background then): nothing is
    // saved and no result comes, so the next start imports afresh rather than finding a cancelled event.
    HVLoadingWindowInterface::setFactory([this] {
        auto window = std::make_shared<SavingWindow>();
        window->onSaving = [this] { manager->cancel(); };
        windows.push_back(window);
        return window;
    });
    manager = makeManager();
    manager->start();
    ASSERT_TRUE(settled());
    EXPECT_TRUE(delegate->calls.empty());
    EXPECT_FALSE(manager->event());
    EXPECT_EQ(manager->pendingImportCount(), 0u);

    // Dropping a manager whose import still runs does not wait for it on the main thread, and nothing is
    // heard of that import.
    HVLoadingWindowInterface::setFactory([this] {
        auto window = std::make_shared<HVHeadlessLoadingWindow>();
        windows.push_back(window);
        return window;
    });
    manager = makeManager();
    manager->start();
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return manager->pendingImportCount() > 0; }, 60));
    manager.reset();
    ASSERT_TRUE(settled());
    EXPECT_TRUE(delegate->calls.empty());
}

TEST_F(EventManagerSyncTest, StopRecordsTheUpTimeInWholeSeconds) {
    startEvent();
    manager->resetUpTime();
    clock->advance(59.9);
    manager->stop();
    fnd::RunLoop::main().runUntilIdle();
    ASSERT_FALSE(stats->stats.empty());
    EXPECT_EQ(stats->stats.back(), (std::pair<std::string, std::optional<std::string>>{"TIME", "59"}));
    EXPECT_EQ(stats->sends, 1);
    // Back in the foreground the period starts again.
    ui::Application::shared().enterBackground();
    fnd::RunLoop::main().runUntilIdle();
    clock->advance(5);
    ui::Application::shared().enterForeground();
    clock->advance(3.5);
    manager->addUpTimeStat();
    EXPECT_EQ(stats->stats.back().second, "3");
}
