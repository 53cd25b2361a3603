/*
 * Follows statistics from being recorded, through their upload to two server versions, to their
 * removal from the store. Each record has a sending and a sent flag per version; version 3 is
 * reached at /api/send/stats and version 4 at /stat, and a record is deleted once both have
 * accepted it. The sixteenth waiting record starts an upload by itself, and sendStats() starts one
 * on demand. The fixture keeps the path of the store so that a test can reopen it as after a
 * restart, and a controlled clock makes the recorded dates predictable.
 */
#include "tests/Base/Network/NetworkTestSupport.h"

#include "Base/Engagement/HVStatsManager.h"
#include "Base/Model/EventModel.h"
#include "Base/Model/HVConference.h"
#include "Base/Model/HVExhibitor.h"
#include "Base/Model/HVSpeaker.h"
#include "Base/Model/HVStat.h"
#include "Base/Model/HVVisit.h"
#include "Base/Model/HVVisitConference.h"
#include "Base/Model/HVVisitExhibitor.h"
#include "Base/Model/HVVisitSpeaker.h"
#include "Platform/Net/Reachability.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Coordinator.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>

using eventserver::Fault;

namespace {

class StatsTest : public NetworkTest {
protected:
    void SetUp() override {
        NetworkTest::SetUp();
        storePath = std::filesystem::path(std::getenv("SARVIK_TEST_TMP")) / "stats" /
                    ::testing::UnitTest::GetInstance()->current_test_info()->name() / "event.sqlite";
        // The folder is emptied first, because records left by an earlier run would count as
        // waiting and bring the upload forward.
        std::filesystem::remove_all(storePath.parent_path());
        std::filesystem::create_directories(storePath.parent_path());
        coordinator = openStore();
        manager = std::make_shared<HVStatsManager>();
        manager->setPersistentStoreCoordinator(coordinator);
    }

    void TearDown() override {
        manager.reset();
        coordinator.reset();
        NetworkTest::TearDown();
    }

    // Opens the same file on every call. Calling it again after the manager and coordinator are
    // released stands for a restart of the application.
    std::shared_ptr<store::Coordinator> openStore() {
        auto result = store::Coordinator::create(eventModel());
        EXPECT_TRUE(result->addStore(storePath.string()));
        return result;
    }

    // The records as the store holds them, read in a fresh context.
    std::vector<std::shared_ptr<HVStat>> storedStats() {
        auto context = store::Context::create(coordinator);
        std::vector<std::shared_ptr<HVStat>> stats;
        store::FetchRequest request("HVStat");
        request.sortDescriptors = {store::SortDescriptor("code")};
        for (auto& object : context->fetch(request))
            stats.push_back(std::static_pointer_cast<HVStat>(object));
        // The returned records belong to this context, so it is kept in the fixture for callers
        // that read attributes after this method has returned.
        keepAlive.push_back(context);
        return stats;
    }

    // Splits the `stats` field of one upload at the semicolons. The last piece has no semicolon
    // after it and is added after the loop, so "a;b" gives two lines. A request that was not made
    // gives no lines at all, while an empty field gives one empty line.
    std::vector<std::string> uploadedLines(const std::string& suffix, size_t index = 0) {
        auto requests = server->requests(suffix);
        if (requests.size() <= index)
            return {};
        std::string text = requests[index].formValues()["stats"];
        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t end; (end = text.find(';', start)) != std::string::npos; start = end + 1)
            lines.push_back(text.substr(start, end - start));
        lines.push_back(text.substr(start));
        return lines;
    }

    // Polls with a new context each time, so it sees what has been saved rather than objects
    // cached by an earlier look.
    bool waitForStoredCount(size_t count) {
        return fnd::RunLoop::main().runUntil([&] { return storedStats().size() == count; }, 20);
    }

    // Records `count` statistics "S00", "S01", ... one second apart.
    void addStats(int count, int first = 0) {
        // Even numbers carry themselves as data and odd ones have none, so S00 has data 0 and S01
        // has no data. `first` lets a later call carry on the numbering.
        for (int i = first; i < first + count; ++i) {
            manager->addStatCode(fmt::format("S{:02}", i),
                                 i % 2 ? std::optional<std::string>() : std::to_string(i));
            // Advancing after each record dates record i at the starting time plus i seconds when
            // numbering begins at 0.
            clock->advance(1);
        }
    }

    std::filesystem::path storePath;
    std::shared_ptr<store::Coordinator> coordinator;
    std::shared_ptr<HVStatsManager> manager;
    std::vector<std::shared_ptr<store::Context>> keepAlive;
};

} // namespace

TEST(HVStatsLines, PartsAppearOnlyWhenSet) {
    struct Case {
        std::optional<std::string> code, data;
        std::int64_t timestamp;
        std::string line;
    };
    // An unset part disappears together with its key, but an empty string keeps it, as in
    // "data:,". A timestamp of 0 leaves out the date. The literals break off after \x1e because
    // the digits 12 would otherwise be read as part of the hexadecimal escape.
    const std::vector<Case> cases = {
        {"FEXHIB", "1234", 1000, "code:FEXHIB,data:1234,date:1000"},
        {"EXHIB", std::nullopt, 1000, "code:EXHIB,date:1000"},
        {"NOTE",
         std::string("exhibitor\x1e"
                     "12"),
         0,
         "code:NOTE,data:exhibitor\x1e"
         "12"},
        {std::nullopt, "x", 5, "data:x,date:5"},
        {"TIME", "", 7, "code:TIME,data:,date:7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HVStatsManager::stringWithCode(c.code, c.data, c.timestamp), c.line);
}

TEST_F(StatsTest, TheSixteenthWaitingRecordSendsOneRequestToEachVersion) {
    // The clock now stands at a fraction of a second. The manager must cut it off, as the cast
    // below does, for the dates to agree.
    clock->advance(0.9); // whole seconds only
    const auto start = static_cast<std::int64_t>(clock->wallTime());
    // Fifteen is one short of the limit, so the records are saved but no request may go out.
    addStats(15);
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(server->requests().empty());
    EXPECT_EQ(manager->statsCount(), 15u);
    ASSERT_EQ(storedStats().size(), 15u);
    EXPECT_EQ(storedStats()[0]->timestampValue(), start);
    // S01 was added without data, which is stored as a null value and not as an empty string.
    EXPECT_EQ(storedStats()[1]->attributeValue("data"), fnd::Value());

    // This adds S15, the sixteenth record, and the upload starts without a call to sendStats().
    addStats(1, 15);
    ASSERT_TRUE(waitForStoredCount(0));
    ASSERT_EQ(server->requests("/api/send/stats").size(), 1u);
    ASSERT_EQ(server->requests("/stat").size(), 1u);
    EXPECT_EQ(manager->statsCount(), 0u);
    for (const char* path : {"/api/send/stats", "/stat"}) {
        auto lines = uploadedLines(path);
        ASSERT_EQ(lines.size(), 16u) << path;
        EXPECT_EQ(lines[0], fmt::format("code:S00,data:0,date:{}", start)) << path;
        EXPECT_EQ(lines[1], fmt::format("code:S01,date:{}", start + 1)) << path;
        EXPECT_EQ(lines[15], fmt::format("code:S15,date:{}", start + 15)) << path;
    }
}

TEST_F(StatsTest, AVersionThatFailsKeepsTheRecordsForThatVersionOnly) {
    // An error status and a dropped connection are both failures.
    for (auto kind : {Fault::Kind::Status, Fault::Kind::Drop}) {
        server->clearRequests();
        // Only one /stat request is hit by this fault: the second upload below gets through
        // although the fault is not cleared.
        server->addFault({kind, "/stat", 500, R"({"error":"busy"})", 0, 1});
        addStats(16);
        ASSERT_TRUE(fnd::RunLoop::main().runUntil(
            [&] {
                auto stats = storedStats();
                // The two replies can come in either order. Waiting for version 3 to be marked as
                // sent and version 4 to be no longer in flight makes sure that both have been
                // handled.
                return stats.size() == 16 && stats[0]->sentToVersion3Value() &&
                       !stats[0]->sendingToVersion4Value();
            },
            20));
        for (auto& stat : storedStats()) {
            EXPECT_TRUE(stat->sentToVersion3Value());
            EXPECT_FALSE(stat->sentToVersion4Value());
            EXPECT_FALSE(stat->sendingToVersion4Value());
        }
        // Records accepted by one version still count as waiting, since the other one lacks them.
        EXPECT_EQ(manager->statsCount(), 16u);

        // The next upload goes to version 4 only and completes the records.
        server->clearRequests();
        // The return value counts uploads per record and version: sixteen records with only
        // version 4 left give 16, where 32 would mean that version 3 is served twice.
        EXPECT_EQ(manager->sendStats(), 16u);
        ASSERT_TRUE(waitForStoredCount(0));
        EXPECT_TRUE(server->requests("/api/send/stats").empty());
        EXPECT_EQ(uploadedLines("/stat").size(), 16u);
        EXPECT_EQ(manager->statsCount(), 0u);
    }
}

TEST_F(StatsTest, RecordsLeftSendingByACrashAreSentAgain) {
    manager->addStatCode("A1");
    manager->addStatCode("B2");
    manager->addStatCode("C3");
    // As an application that ended during its uploads leaves them: A1 in flight to both versions, B2
    // accepted by version 3 and in flight to version 4, C3 accepted by version 4 and waiting for version 3.
    {
        // The flags are set through a separate context and saved, which leaves the store as an
        // interrupted upload would.
        auto context = store::Context::create(coordinator);
        store::FetchRequest request("HVStat");
        request.sortDescriptors = {store::SortDescriptor("code")};
        auto stats = context->fetch(request);
        ASSERT_EQ(stats.size(), 3u);
        auto a = std::static_pointer_cast<HVStat>(stats[0]);
        auto b = std::static_pointer_cast<HVStat>(stats[1]);
        auto c = std::static_pointer_cast<HVStat>(stats[2]);
        a->setSendingToVersion3Value(true);
        a->setSendingToVersion4Value(true);
        // B2 keeps its sending flag for version 3 beside the sent one. The sent flag has to win,
        // or version 3 would get the record a second time.
        b->setSendingToVersion3Value(true);
        b->setSentToVersion3Value(true);
        b->setSendingToVersion4Value(true);
        c->setSendingToVersion4Value(true);
        c->setSentToVersion4Value(true);
        ASSERT_TRUE(context->save());
    }
    manager.reset();
    coordinator.reset();

    coordinator = openStore();
    manager = std::make_shared<HVStatsManager>();
    manager->setPersistentStoreCoordinator(coordinator);
    EXPECT_EQ(manager->statsCount(), 3u);
    // Four uploads are due: A1 to both versions, B2 to version 4 and C3 to version 3.
    EXPECT_EQ(manager->sendStats(), 4u);
    ASSERT_TRUE(waitForStoredCount(0));
    // Cuts each line at its first comma, so "code:A1,date:5" becomes "code:A1", and sorts the
    // result because the order of the lines does not matter here.
    auto codes = [](std::vector<std::string> lines) {
        std::vector<std::string> out;
        for (auto& line : lines)
            out.push_back(line.substr(0, line.find(',')));
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(codes(uploadedLines("/api/send/stats")), (std::vector<std::string>{"code:A1", "code:C3"}));
    EXPECT_EQ(codes(uploadedLines("/stat")), (std::vector<std::string>{"code:A1", "code:B2"}));
    EXPECT_EQ(manager->statsCount(), 0u);
}

TEST_F(StatsTest, NothingIsSentWhileTheServerHostIsUnreachable) {
    manager->setHostReach(net::Reachability::forHost(
        "127.0.0.1", [](const std::string&) { return net::Reachability::Status::NotReachable; }));
    // Twenty records pass the limit of sixteen, so this also covers the upload that would
    // otherwise start by itself.
    addStats(20);
    EXPECT_EQ(manager->sendStats(), 0u);
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(server->requests().empty());
    EXPECT_EQ(manager->statsCount(), 20u);
    // The flags must stay unset: a record marked as sending though nothing went out would look as
    // if it were in flight.
    for (auto& stat : storedStats())
        EXPECT_FALSE(stat->sendingToVersion3Value() || stat->sendingToVersion4Value());
}

TEST_F(StatsTest, AnEmptyVisitAddsNoLine) {
    // The result is an empty string without any separator, so a batch with no planned visit stays
    // as it is.
    EXPECT_EQ(manager->myVisitStats(), "");
}

TEST_F(StatsTest, AVisitOfSeveralKindsAddsOneLinePerKindInKindOrderAfterTheBatch) {
    // Exhibitors 12 and 40, a speaker and a conference, planned in another order than the kinds'.
    auto context = store::Context::create(coordinator);
    auto visit = HVVisit::insertInManagedObjectContext(*context);
    auto speaker = HVSpeaker::insertInManagedObjectContext(*context);
    speaker->setIdValue(5);
    auto plannedSpeaker = HVVisitSpeaker::insertInManagedObjectContext(*context);
    plannedSpeaker->setSpeaker(speaker);
    plannedSpeaker->setVisit(visit);
    for (int id : {12, 40}) {
        auto exhibitor = HVExhibitor::insertInManagedObjectContext(*context);
        exhibitor->setIdValue(id);
        auto planned = HVVisitExhibitor::insertInManagedObjectContext(*context);
        planned->setExhibitor(exhibitor);
        planned->setVisit(visit);
    }
    auto conference = HVConference::insertInManagedObjectContext(*context);
    conference->setIdValue(7);
    auto plannedConference = HVVisitConference::insertInManagedObjectContext(*context);
    plannedConference->setConference(conference);
    plannedConference->setVisit(visit);
    ASSERT_TRUE(context->save());

    clock->advance(100);
    const auto now = static_cast<std::int64_t>(clock->wallTime());
    // Ids of one kind are joined with a bar, giving 12|40, and all lines bear the time of the
    // call. The order is exhibitors, conferences, speakers, although the speaker was planned
    // first.
    EXPECT_EQ(manager->myVisitStats(), fmt::format("code:MYVEXH,data:12|40,date:{0};code:MYVSCH,data:7,date:{0};"
                                                   "code:MYVSPK,data:5,date:{0}",
                                                   now));
    addStats(16);
    ASSERT_TRUE(waitForStoredCount(0));
    for (const char* path : {"/api/send/stats", "/stat"}) {
        auto lines = uploadedLines(path);
        // Sixteen records plus one line for each of the three kinds make 19, with the visit lines
        // at positions 16 to 18.
        ASSERT_EQ(lines.size(), 19u) << path;
        EXPECT_EQ(lines[15].rfind("code:S15,", 0), 0u) << path;
        const auto sent = now + 15; // the upload goes with the sixteenth record
        EXPECT_EQ(lines[16], fmt::format("code:MYVEXH,data:12|40,date:{}", sent)) << path;
        EXPECT_EQ(lines[17], fmt::format("code:MYVSCH,data:7,date:{}", sent)) << path;
        EXPECT_EQ(lines[18], fmt::format("code:MYVSPK,data:5,date:{}", sent)) << path;
    }
}
