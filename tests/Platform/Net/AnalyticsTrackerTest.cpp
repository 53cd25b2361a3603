/*
 * Follows hits from sending to storage and delivery, against a local event server. Hits made while
 * the host is unreachable, or answered with an error, go to a file; a second tracker on the same
 * file then sends them and empties it. Each wait for runningHits() to reach zero matters, since
 * the counts are settled only then.
 */
#include "Platform/Net/AnalyticsTracker.h"

#include "Platform/Foundation/RunLoop.h"
#include "tools/eventserver/EventServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

TEST(AnalyticsTracker, OfflineHitsAreKeptUntilTheCollectionHostTakesThem) {
    eventserver::EventServer server(eventserver::Options{});
    ASSERT_TRUE(server.start());
    auto folder = std::filesystem::path(std::getenv("SARVIK_TEST_TMP")) / "analytics-tracker";
    std::filesystem::remove_all(folder);
    const std::string store = (folder / "offline.json").string();
    auto waitFor = [](const std::function<bool()>& done) { return fnd::RunLoop::main().runUntil(done, 20); };

    net::AnalyticsTracker tracker(store);
    tracker.sendHit({{"p", "dropped"}}); // no site yet
    tracker.setSite("5551", "logc", server.baseURL() + "/xiti/logc/hit.xiti");
    tracker.setOfflineMode(true);
    bool reachable = false;
    tracker.setReachable([&] { return reachable; });
    tracker.sendHit({{"p", "One & more"}});
    EXPECT_EQ(tracker.sendOfflineHits(), 0u); // still unreachable
    // A failed request is kept as well; a delivered one is not.
    server.addFault({eventserver::Fault::Kind::Status, "/xiti/", 500, "", 0, 1});
    reachable = true;
    tracker.sendHit({{"p", "Two"}});
    ASSERT_TRUE(waitFor([&] { return tracker.runningHits() == 0; }));
    tracker.sendHit({{"p", "Three"}});
    ASSERT_TRUE(waitFor([&] { return tracker.runningHits() == 0; }));
    // "One & more" and "Two" are kept. The server saw "Two" and "Three", as the first was never
    // sent.
    EXPECT_EQ(tracker.offlineHitCount(), 2u);
    EXPECT_EQ(server.requests("hit.xiti").size(), 2u);

    // Kept across a restart of the application.
    net::AnalyticsTracker restarted(store);
    EXPECT_EQ(restarted.offlineHitCount(), 2u);
    restarted.setSite("5551", "logc", server.baseURL() + "/xiti/logc/hit.xiti");

    server.clearRequests();
    EXPECT_EQ(restarted.sendOfflineHits(), 2u);
    EXPECT_EQ(restarted.sendOfflineHits(), 0u); // already on their way
    ASSERT_TRUE(waitFor([&] { return restarted.runningHits() == 0; }));
    // They travel side by side, so their order of arrival is open.
    std::multiset<std::string> pages;
    for (const auto& request : server.requests("hit.xiti")) {
        pages.insert(request.queryValues().at("p"));
        EXPECT_EQ(request.queryValues().at("s"), "5551");
    }
    EXPECT_EQ(pages, (std::multiset<std::string>{"One & more", "Two"}));
    EXPECT_EQ(restarted.offlineHitCount(), 0u);
    // A third tracker reads the file afresh, which shows that the delivered hits are gone from
    // disk too.
    EXPECT_EQ(net::AnalyticsTracker(store).offlineHitCount(), 0u);
}
