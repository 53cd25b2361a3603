#include "tests/Base/Network/NetworkTestSupport.h"

#include "Base/Engagement/HVAdsManager.h"
#include "Base/Engagement/HVStatsManager.h"
#include "Base/Engagement/HVXitiManager.h"
#include "Base/Model/EventModel.h"
#include "Base/Model/HVAd.h"
#include "Base/Model/HVAdCfg.h"
#include "Base/Model/HVAdModule.h"
#include "Base/Model/HVStat.h"
#include "Base/Network/HVFileLoader.h"
#include "Platform/Foundation/Directories.h"
#include "Platform/Foundation/JSON.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Net/AnalyticsTracker.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Coordinator.h"

#include <algorithm>
#include <filesystem>

using eventserver::Fault;

namespace {

// Three ads and their placements; pictures named "{{files}}/<name>" are served by the stand-in.
std::string adsReply(int version, const std::string& pictures = "") {
    // The text of `pictures` is not used, only whether it is empty. When it is not, ad 12 names
    // one picture and ad 13 two in one comma-separated string, which makes three downloads.
    auto src = [&](int i) -> std::string {
        if (pictures.empty())
            return "";
        if (i == 1)
            return "{{files}}/a.png";
        return i == 2 ? "{{files}}/b.png,{{files}}/b-wide.png" : "";
    };
    // The ids in `adv` point into the list before it: exhibitor gets ads 12 and 13, screensaver
    // gets 14. Keynote has no `src` and no `time` key at all, whereas the other two keep an empty
    // `src` when pictures are off.
    return "{\"version\":" + std::to_string(version) + R"(,"list":[)" +
           R"({"id":12,"name":"Harbour Coffee","src":")" + src(1) +
           R"(","targettype":"url","target":"https://coffee.example/","time":5},)" +
           R"({"id":13,"name":"Robotics Corner","src":")" + src(2) +
           R"(","targettype":"exhibitor","target":"3","time":5},)" +
           R"({"id":14,"name":"Keynote","targettype":"scheduler","target":"1"}],)" +
           R"("cfg":[{"mod":"exhibitor","loc":"bot","adv":"12,13","rotate":-1},)" +
           R"({"mod":"screensaver","loc":"top","adv":"14","rotate":2}]})";
}

// Both managers work on the one coordinator created here, so a record saved by either of them can
// be read back through a separate context.
class AdsTest : public NetworkTest {
protected:
    void SetUp() override {
        NetworkTest::SetUp();
        // The folder carries the name of the running test and is emptied first, so neither a store
        // nor pictures from an earlier run can leak in. SARVIK_TEST_TMP has to be set, as a path
        // cannot be built from the null that getenv returns otherwise.
        root = std::filesystem::path(std::getenv("SARVIK_TEST_TMP")) / "ads" /
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "files");
        fnd::setCachesDirectory((root / "Caches").string());
        runningEventId = 42;
        // Pictures of the stand-in, under names the application does not ship.
        const auto shipped = std::filesystem::path(SARVIK_SOURCE_DIR) / "Resources" / "Event42";
        // Only the first entry spells out std::pair; the element type of the list is deduced from
        // it and the other braces convert to that type.
        for (auto [from, to] : {std::pair{"ad_coffee.png", "a.png"}, {"ad_robotics.png", "b.png"},
                                {"ad_robotics_wide.png", "b-wide.png"}, {"ad_keynote.png", "c.png"}})
            std::filesystem::copy_file(shipped / from, root / "files" / to);
        coordinator = store::Coordinator::create(eventModel());
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on with
        // managers that were not created.
        ASSERT_TRUE(coordinator->addStore((root / "event.sqlite").string()));
        stats = std::make_shared<HVStatsManager>();
        stats->setPersistentStoreCoordinator(coordinator);
        ads = std::make_shared<HVAdsManager>(42);
        ads->setPersistentStoreCoordinator(coordinator);
        ads->setStatsManager(stats);
        updates = fnd::NotificationCenter::defaultCenter().addObserver(
            HVAdsManagerUpdateNotification, nullptr, [this](const fnd::Notification&) { ++updateCount; });
    }

    void TearDown() override {
        // Things go in the reverse order of SetUp: the observer, whose callback captures this
        // fixture, then the managers, then the coordinator they work on. The base class was set up
        // first and is torn down last.
        updates = {};
        ads.reset();
        stats.reset();
        coordinator.reset();
        fnd::setCachesDirectory("");
        NetworkTest::TearDown();
    }

    // Only the advert reply varies between calls; the event and module parts are fixed and merely
    // complete the event. Pictures come from the test's own files folder and are requested under
    // /files/42/.
    void publishAds(const std::string& json) {
        eventserver::EventContent event;
        event.eventJSON = R"({"event":{"version":3,"data":{"id":42,"name":"Harbour Fair"}}})";
        event.modulesJSON = R"({"version":9,"modules":{}})";
        event.filesFolder = root / "files";
        event.adsJSON = json;
        server->publish(42, event);
    }

    // Downloads and waits until the reply has been handled (imported, reported or left), and the report of
    // a bad one has arrived.
    void download(bool reported = false) {
        // Starting from an empty log lets callers take request 0 as the one made by this download.
        server->clearRequests();
        // The count is read before the request goes out, so replies handled by earlier downloads
        // cannot end the wait below.
        size_t handled = ads->repliesHandled();
        ads->downloadAds();
        ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return ads->repliesHandled() > handled; }, 20));
        // The error report is a request of its own, so a handled reply does not yet mean that the
        // server has received the mail.
        if (reported) {
            ASSERT_TRUE(waitForRequests(1, "/api/error/mail"));
        }
        fnd::RunLoop::main().runUntilIdle();
    }

    size_t pictureRequests() {
        auto all = server->requests();
        // rfind with position 0 can match only at the start of the path, which makes it a prefix
        // test.
        return std::count_if(all.begin(), all.end(),
                             [](const auto& request) { return request.path.rfind("/files/42/", 0) == 0; });
    }

    static Fault fault(Fault::Kind kind, const std::string& path, std::string body = "", int status = 500) {
        Fault made;
        made.kind = kind;
        made.pathPrefix = path;
        made.body = std::move(body);
        made.status = status;
        return made;
    }

    // The ads and placements in the store, as a fresh context reads them.
    std::vector<std::string> storedAdNames() {
        auto context = store::Context::create(coordinator);
        std::vector<std::string> names;
        for (auto& object : context->fetch(store::FetchRequest("HVAd")))
            names.push_back(std::static_pointer_cast<HVAd>(object)->name());
        // The fetch asks for no order, so the names are sorted for comparison. Duplicates are
        // kept: an old set left beside a new one would show as six names instead of three.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Gives each record as its code, a space and its data. Sorting by data puts 12__exhibitor__5
    // before 12__lns__1 and both before 13__exhibitor__1.
    std::vector<std::string> statLines() {
        auto context = store::Context::create(coordinator);
        store::FetchRequest request("HVStat");
        request.sortDescriptors = {store::SortDescriptor("data")};
        std::vector<std::string> lines;
        for (auto& object : context->fetch(request)) {
            auto stat = std::static_pointer_cast<HVStat>(object);
            lines.push_back(stat->code() + " " + stat->data());
        }
        return lines;
    }

    // Hands the JSON to the manager without the server. A slip in the test's own JSON fails the
    // expectation on `error`, while a refused import comes back as false, so the two can be told
    // apart.
    bool parse(const std::string& json) {
        std::string error;
        fnd::Value value = fnd::parseJSON(json, &error);
        EXPECT_TRUE(error.empty()) << error;
        std::optional<HVError> importError;
        bool done = ads->parseJSON(value, 3, &importError);
        fnd::RunLoop::main().runUntilIdle();
        return done;
    }

    void switchesOnlyAfterTheLastPicture(Fault::Kind held);

    std::filesystem::path root;
    std::shared_ptr<store::Coordinator> coordinator;
    std::shared_ptr<HVStatsManager> stats;
    std::shared_ptr<HVAdsManager> ads;
    fnd::ObserverToken updates;
    // Counts from SetUp on and is not reset between downloads, so a value that stays at 1 shows
    // that the later steps announced nothing.
    size_t updateCount = 0;
};

} // namespace

TEST_F(AdsTest, AReplyWithoutPicturesSwitchesAtOnceAndItsVersionGoesWithTheNextRequest) {
    publishAds(adsReply(7));
    download();
    auto first = server->requests("/api/data/advert");
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].method, "POST");
    // No set is held yet, so the version field is absent rather than sent as zero or empty.
    EXPECT_EQ(first[0].formValues().count("version"), 0u);
    EXPECT_EQ(first[0].formValues()["idEvent"], "42");
    ASSERT_TRUE(ads->adModule());
    EXPECT_EQ(ads->adModule()->versionValue(), 7);
    EXPECT_EQ(updateCount, 1u);
    EXPECT_EQ(storedAdNames(), (std::vector<std::string>{"Harbour Coffee", "Keynote", "Robotics Corner"}));

    // The stand-in answers nothing new for the version held: nothing changes.
    auto module = ads->adModule();
    download();
    EXPECT_EQ(server->requests("/api/data/advert")[0].formValues()["version"], "7");
    // This compares pointers: the very same module object has to stay in place, not an equal one
    // imported again.
    EXPECT_EQ(ads->adModule(), module);
    EXPECT_EQ(updateCount, 1u);

    // After a restart the stored set is taken up again, and its version sent.
    ads = std::make_shared<HVAdsManager>(42);
    ads->setPersistentStoreCoordinator(coordinator);
    // The module is there before any download, so it can only come from the store that the first
    // manager saved.
    ASSERT_TRUE(ads->adModule());
    EXPECT_EQ(ads->adModule()->versionValue(), 7);
    publishAds(adsReply(8));
    download();
    // The request names the set held when it was sent, version 7, although its reply brings
    // version 8.
    EXPECT_EQ(server->requests("/api/data/advert")[0].formValues()["version"], "7");
    EXPECT_EQ(ads->adModule()->versionValue(), 8);
    EXPECT_EQ(storedAdNames().size(), 3u); // the old set is gone
}

// Three pictures: two served at once, the third held back by the stand-in (`held`) until the test lets it
// go, failed (Stall) or served (TakeThenStall). Nothing switches before its callback.
void AdsTest::switchesOnlyAfterTheLastPicture(Fault::Kind held) {
    publishAds(adsReply(3, "pictures"));
    // The longer name matters: the prefix matches b-wide.png but not b.png, so a.png and b.png are
    // served normally.
    server->addFault(fault(held, "/files/42/b-wide.png"));
    ads->downloadAds();
    // Three logged requests only show that the pictures were asked for. The second wait, for one
    // pending file, shows that two of them are finished and the held one is not.
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return pictureRequests() == 3; }, 20));
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return ads->fileLoader().pendingFilesCount() == 1; }, 20));
    fnd::RunLoop::main().runUntilIdle();
    // The new placements are already in the context, but the set is not switched nor announced.
    EXPECT_FALSE(ads->adModule());
    EXPECT_EQ(updateCount, 0u);
    EXPECT_TRUE(ads->adCfgForModuleNamed("exhibitor"));

    server->clearFaults(); // the held picture now fails or arrives
    // Only the held picture is outstanding, so its callback is the one that brings the count from
    // 0 to 1.
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return updateCount == 1; }, 20));
    EXPECT_EQ(ads->fileLoader().pendingFilesCount(), 0u);
    ASSERT_TRUE(ads->adModule());
    EXPECT_EQ(ads->adModule()->versionValue(), 3);
    EXPECT_EQ(storedAdNames().size(), 3u); // saved
}

// The last picture ends in failure here, and the set still switches to version 3: a missing
// picture does not hold back the adverts.
TEST_F(AdsTest, OnlyThePictureCallbackThatLeavesNonePendingSwitchesWhenItFailed) {
    switchesOnlyAfterTheLastPicture(Fault::Kind::Stall);
}

// The last picture arrives here, so the same checks run through the success callback instead of
// the failure one.
TEST_F(AdsTest, OnlyThePictureCallbackThatLeavesNonePendingSwitchesWhenItLoaded) {
    switchesOnlyAfterTheLastPicture(Fault::Kind::TakeThenStall);
}

// A good version 1 is imported first. After each bad reply the module pointer, the stored names
// and the update count must be what they were before it.
TEST_F(AdsTest, BadRepliesAreReportedAndKeepTheStoredAds) {
    publishAds(adsReply(1));
    download();
    ASSERT_TRUE(ads->adModule());
    const auto module = ads->adModule();
    struct Case {
        const char* name;
        Fault fault;
        const char* report; // the start of the error reported, or none
    };
    const std::string path = "/api/data/advert";
    // The first three replies fail at different depths: text that is no JSON, JSON of the wrong
    // top-level kind, and a list whose second entry is the number 5. In that last case the valid
    // ad "New" comes first, yet it must not reach the store. The other three cases expect no
    // report.
    const Case cases[] = {
        {"not JSON", fault(Fault::Kind::Envelope, path, "<html>busy</html>"),
         "HVAdsManager cannot parse <html>busy</html>"},
        {"a JSON array", fault(Fault::Kind::Envelope, path, "[1,2]"), "HVAdsManager cannot parse"},
        {"an ad that is not a dictionary",
         fault(Fault::Kind::Envelope, path, R"({"version":2,"list":[{"id":1,"name":"New"},5]})"),
         "HVAd cannot parse"},
        {"bytes that are no text", fault(Fault::Kind::Garbage, path), nullptr},
        {"an empty body", fault(Fault::Kind::Envelope, path), nullptr},
        {"a dropped connection", fault(Fault::Kind::Drop, path), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one path, so the fault of the previous case has to go before the next is
        // added.
        server->clearFaults();
        server->addFault(c.fault);
        download(c.report != nullptr);
        auto mails = server->requests("/api/error/mail");
        if (c.report) {
            ASSERT_EQ(mails.size(), 1u);
            auto form = mails[0].formValues();
            EXPECT_EQ(form["error"].rfind(c.report, 0), 0u) << form["error"];
            EXPECT_NE(form["url"].find("/api/data/advert"), std::string::npos);
        } else {
            EXPECT_TRUE(mails.empty());
        }
        EXPECT_EQ(ads->adModule(), module);
        EXPECT_EQ(storedAdNames(), (std::vector<std::string>{"Harbour Coffee", "Keynote", "Robotics Corner"}));
        EXPECT_EQ(updateCount, 1u);
    }
}

TEST_F(AdsTest, PlacementsAreFoundByExactNameTheLastOneWinsAndUnknownAdsAreSkipped) {
    // Exhibitor is placed twice and the later entry counts, giving loc "bot" and rotate -1. Its
    // list "3, 2,99" yields ads 3 and 2: the space is tolerated and 99 is dropped because no such
    // ad is listed. Speaker names only ids that match nothing, and product has no `adv` key.
    ASSERT_TRUE(parse(R"({"version":1,"list":[{"id":1,"name":"One","time":4},{"id":2,"name":"Two"},
        {"id":3,"name":"Three","src":"https://demo.sarvik.example/files/ad_robotics.png,https://demo.sarvik.example/files/ad_robotics_wide.png"}],
        "cfg":[{"mod":"exhibitor","loc":"top","adv":"1","rotate":1},
               {"mod":"exhibitor","loc":"bot","adv":"3, 2,99","rotate":-1},
               {"mod":"speaker","loc":"bot","adv":"98,x"},
               {"mod":"product","loc":"bot"}]})"));
    EXPECT_FALSE(ads->adCfgForModuleNamed("Exhibitor"));
    EXPECT_FALSE(ads->adCfgForModuleNamed("exhib"));
    EXPECT_FALSE(ads->adCfgForModuleNamed("menu"));
    auto set = ads->adSetForModuleNamed("exhibitor");
    ASSERT_TRUE(set);
    EXPECT_EQ(set->loc, "bot");
    EXPECT_EQ(set->rotate, -1);
    std::vector<std::string> ids;
    for (const auto& ad : set->ads)
        ids.push_back(ad.id);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"2", "3"}));
    for (const auto& ad : set->ads) {
        // A missing time stays unset instead of becoming 0. Ad 1, the only one with a time,
        // belongs to the overridden placement.
        EXPECT_FALSE(ad.time); // neither has a time
        if (ad.id == "3") {
            EXPECT_EQ(ad.src, "https://demo.sarvik.example/files/ad_robotics.png,"
                              "https://demo.sarvik.example/files/ad_robotics_wide.png");
        }
    }
    // Only unknown ids: an empty list, so no banner; no list at all: none.
    auto speaker = ads->adCfgForModuleNamed("speaker");
    ASSERT_TRUE(speaker);
    ASSERT_TRUE(ads->adsForAdCfg(*speaker));
    EXPECT_TRUE(ads->adsForAdCfg(*speaker)->empty());
    // The speaker placement has no `rotate` key, which reads as 0.
    EXPECT_EQ(ads->adSetForModuleNamed("speaker")->rotate, 0);
    EXPECT_FALSE(ads->adsForAdCfg(*ads->adCfgForModuleNamed("product")));
    // The set does not keep the difference between no list and an empty one: both give an empty
    // `ads`.
    EXPECT_TRUE(ads->adSetForModuleNamed("product")->ads.empty());
}

TEST_F(AdsTest, EachDisplayIsCountedSentAsAnImpressionAndBecomesAStatistic) {
    fnd::Value info = NetworkTest::info(server->baseURL());
    fnd::Value sarvik = info["Sarvik"];
    sarvik.set("analytics",
               fnd::Value::dictionary({{"collection", server->baseURL() + "/xiti/{subdomain}/hit.xiti"}}));
    info.set("Sarvik", sarvik);
    config = std::make_shared<HVAppConfig>(info);
    HVXitiManager::setSiteId("5551", "ads1");
    // With portrait false the impressions below carry the size 1024x66.
    bool portrait = false;
    ads->setPortraitSource([&] { return portrait; });

    HVAdInfo coffee{"12", "Harbour Coffee", "https://coffee.example/", "url"};
    HVAdInfo robots{"13", "Robotics Corner", "3", "exhibitor"};
    for (int i = 0; i < 5; ++i)
        ads->moduleNamedDidShowAd("exhibitor", coffee);
    ads->moduleNamedDidShowAd("exhibitor", robots);
    ads->moduleNamedDidShowAd("lns", coffee);
    ads->moduleNamedDidShowAd("", coffee); // no module: nothing
    EXPECT_EQ(ads->adsViewCountForAdIdForModule().at("exhibitor").at("12"), 5u);

    // Seven hits are five coffee and one robotics display in exhibitor plus one coffee display in
    // lns. The call with the empty module name adds none.
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return server->requests("hit.xiti").size() == 7; }, 20));
    // A logged request may still be running on the tracker's side, so the test also waits for its
    // count of running hits to reach zero.
    fnd::RunLoop::main().runUntil([] { return net::AnalyticsTracker::shared().runningHits() == 0; }, 20);
    // Impressions, placed by the module's subsite.
    std::vector<std::string> impressions;
    for (const auto& request : server->requests("hit.xiti")) {
        auto hit = request.queryValues();
        EXPECT_EQ(hit["s2"], "16");
        impressions.push_back(hit["ati"]);
    }
    // The two expected texts differ only in the place, [4] for exhibitor and [15] for lns, and the
    // target URL is cut down to its host. Counting matches keeps the check independent of the
    // order in which hits arrive.
    EXPECT_EQ(std::count(impressions.begin(), impressions.end(),
                         "PUB-0-[url]-[coffee.example]--[1024x66]-[4]--[Harbour Coffee]-"),
              5);
    EXPECT_EQ(std::count(impressions.begin(), impressions.end(),
                         "PUB-0-[url]-[coffee.example]--[1024x66]-[15]--[Harbour Coffee]-"),
              1);

    // One record is made per ad and module, with data of the form id__module__count, so five
    // displays become a single 12__exhibitor__5. The counts are used up by this, which is why the
    // second call adds nothing.
    ads->addStatistics();
    EXPECT_EQ(statLines(), (std::vector<std::string>{"ADVERTCOUNT 12__exhibitor__5", "ADVERTCOUNT 12__lns__1",
                                                     "ADVERTCOUNT 13__exhibitor__1"}));
    // Nothing shown since: nothing more.
    ads->addStatistics();
    EXPECT_EQ(statLines().size(), 3u);
    // Without a count no record is written, so the total stays at three.
    ads->addStatisticsWithAvertisementIdentifier("12", "menu", std::nullopt);
    EXPECT_EQ(statLines().size(), 3u);
}
