/*
 * Checks how HVInstallEngagementServices ties an event manager to its statistics manager, its ads
 * manager and the item names used in analytics. The fixture installs the services with two
 * callbacks, one for the reachability and one for the open event manager, then creates event 42
 * with its record already stored. The tests start or fill that manager and examine what it was
 * given. The installed callbacks sit in process-wide state, so TearDown has to take them out
 * again.
 */
#include "tests/Base/Network/NetworkTestSupport.h"

#include "Base/Engagement/HVAdsManager.h"
#include "Base/Engagement/HVEngagementServices.h"
#include "Base/Engagement/HVStatsManager.h"
#include "Base/Engagement/HVXitiManager.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVExhibitor.h"
#include "Base/Model/HVExhibitorModule.h"
#include "Base/Model/HVStat.h"
#include "Base/Network/HVEventManager.h"
#include "Platform/Foundation/Directories.h"
#include "Platform/Net/Reachability.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/FetchRequest.h"

#include <filesystem>

namespace {

class EngagementServicesTest : public NetworkTest {
protected:
    void SetUp() override {
        NetworkTest::SetUp();
        auto root = std::filesystem::path(std::getenv("SARVIK_TEST_TMP")) / "engagement" /
                    ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(root);
        fnd::setCachesDirectory(root.string());
        // The probe reports NotReachable for whatever host it is asked about, so statistics stay
        // in the store and their number can be checked without an upload interfering.
        reach = net::Reachability::forHost(
            "127.0.0.1", [](const std::string&) { return net::Reachability::Status::NotReachable; });
        // Both callbacks read the fixture's members when they are called, not now. That is why
        // `manager` can be assigned afterwards, and why resetting it later counts as having no
        // open event.
        HVInstallEngagementServices([this] { return reach; }, [this] { return manager; });

        // Event 42 is in its store already, so that it starts at once.
        manager = HVEventManager::create();
        manager->setEventId(42);
        auto context = manager->managedObjectContext();
        HVEvent::insertInManagedObjectContext(*context)->setIdValue(42);
        manager->saveContext();
    }

    void TearDown() override {
        // The factories and the resolver outlive a single test, while the callbacks behind them
        // refer to this fixture, so they are cleared before its members go.
        HVEventManager::setStatsManagerFactory({});
        HVEventManager::setAdsManagerFactory({});
        HVXitiManager::sharedManager().setItemNameResolver({});
        manager.reset();
        fnd::setCachesDirectory("");
        NetworkTest::TearDown();
    }

    std::shared_ptr<net::Reachability> reach;
    std::shared_ptr<HVEventManager> manager;
};

} // namespace

TEST_F(EngagementServicesTest, EachStartedEventGetsAStatisticsManagerOnItsStoreWatchingTheHost) {
    manager->start();
    // The event manager hands out a more general type; the cast shows which class was actually
    // created and gives access to its coordinator and count.
    auto stats = std::dynamic_pointer_cast<HVStatsManager>(manager->statsManager());
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->persistentStoreCoordinator(), manager->persistentStoreCoordinator());
    // Recorded in the event's store; held back while the host is unreachable.
    manager->statsManager()->addStatCode("OPEN", std::nullopt);
    // The record counts as waiting at once, while sendStats() returns 0 because nothing may leave
    // with the host unreachable.
    EXPECT_EQ(stats->statsCount(), 1u);
    EXPECT_EQ(manager->statsManager()->sendStats(), 0u);
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(server->requests().empty());
}

TEST_F(EngagementServicesTest, AnalyticsNameTheItemsOfTheOpenEventsModuleOfThatName) {
    auto context = manager->managedObjectContext();
    // Both modules are of the same class and differ only in name, so an item of "partners" is
    // found only if the lookup ignores the name.
    auto module = HVExhibitorModule::insertInManagedObjectContext(*context);
    module->setName(fnd::Value("exhibitor"));
    auto other = HVExhibitorModule::insertInManagedObjectContext(*context);
    other->setName(fnd::Value("partners"));
    auto add = [&](int id, const char* name, const std::shared_ptr<HVExhibitorModule>& owner) {
        auto exhibitor = HVExhibitor::insertInManagedObjectContext(*context);
        exhibitor->setIdValue(id);
        exhibitor->setName(fnd::Value(name));
        exhibitor->setExhibitorModule(owner);
    };
    add(12, "Société Générale", module);
    add(13, "Partner Ltd", other);
    manager->saveContext();

    auto& xiti = HVXitiManager::sharedManager();
    struct Case {
        const char* target;
        const char* type;
        const char* expected;
    };
    // A match comes back without its accents, "Société Générale" as "Societe Generale". Everything
    // else gives an empty string: 13 belongs to "partners", 99 does not exist, "12x" is not read
    // as 12, and there is no module named "speaker".
    const Case cases[] = {
        {"12", "exhibitor", "Societe Generale"},
        {"13", "exhibitor", ""}, // an item of another module
        {"99", "exhibitor", ""},
        {"12x", "exhibitor", ""},
        {"12", "speaker", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.target);
        EXPECT_EQ(xiti.targetWithName(c.target, c.type), c.expected);
    }
    // No open event: nothing to name.
    manager.reset();
    EXPECT_EQ(xiti.targetWithName("12", "exhibitor"), "");
}

TEST_F(EngagementServicesTest, EachStartedEventGetsAnAdsManagerWhoseCountsBecomeStatisticsOnStop) {
    manager->start();
    auto ads = std::dynamic_pointer_cast<HVAdsManager>(manager->adsManager());
    ASSERT_TRUE(ads);
    EXPECT_EQ(ads->eventId(), 42);
    EXPECT_EQ(ads->persistentStoreCoordinator(), manager->persistentStoreCoordinator());
    EXPECT_EQ(ads->statsManager(), manager->statsManager());
    // Five displays of one ad in one module are to end up as a single statistic with the count 5.
    for (int i = 0; i < 5; ++i)
        ads->moduleNamedDidShowAd("exhibitor", {"12", "Harbour Coffee", "https://coffee.example/", "url"});

    // Going to the background records the up time, then the displays.
    manager->stop();
    fnd::RunLoop::main().runUntilIdle();
    store::FetchRequest request("HVStat");
    std::vector<std::string> lines;
    for (auto& object : store::Context::create(manager->persistentStoreCoordinator())->fetch(request)) {
        auto stat = std::static_pointer_cast<HVStat>(object);
        // Only the code of the TIME record is compared, since its data is a duration and not what
        // this test is about.
        lines.push_back(stat->code() + (stat->code() == "TIME" ? "" : " " + stat->data()));
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"TIME", "ADVERTCOUNT 12__exhibitor__5"}));
    // The module's entry remains and only its counts are gone; at() would throw if the entry
    // itself had been removed.
    EXPECT_TRUE(ads->adsViewCountForAdIdForModule().at("exhibitor").empty());
}
