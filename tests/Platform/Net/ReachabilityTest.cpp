/*
 * Checks which hosts count as loopback and how monitors report changes of reachability. In the
 * monitor tests the probe is a lambda returning an atomic status, so the test decides the answer:
 * it stores a status, calls refresh, and waits on a condition variable until a callback has added
 * to a list guarded by a mutex. Thread ids noted in the callbacks tell the watcher thread from the
 * test's own.
 */
#include "Platform/Net/Reachability.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using Status = net::Reachability::Status;

TEST(Reachability, LoopbackHosts) {
    for (const char* host : {"localhost", "127.0.0.1", "127.1.2.3", "::1", "[::1]"})
        EXPECT_TRUE(net::isLoopbackHost(host)) << host;
    for (const char* host : {"", "128.0.0.1", "example.org", "localhost.example.org", "1.127.0.0"})
        EXPECT_FALSE(net::isLoopbackHost(host)) << host;
    EXPECT_EQ(net::Reachability::defaultProbe("127.0.0.1"), Status::ReachableViaWiFi);
    EXPECT_EQ(net::Reachability::defaultProbe(""), Status::NotReachable);
}

TEST(Reachability, NotifierCallsBackOnItsOwnThreadWhenReachabilityChanges) {
    // Atomic because the watcher thread reads it in the probe while the test thread changes it.
    std::atomic<Status> answer{Status::ReachableViaWiFi};
    auto monitor = net::Reachability::forHost("events.example", [&](const std::string& host) {
        EXPECT_EQ(host, "events.example");
        return answer.load();
    });
    EXPECT_TRUE(monitor->isReachable()); // probes at once without a notifier

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> heard;
    std::vector<std::thread::id> threads;
    auto record = [&](const char* what) {
        return [&, what](net::Reachability&) {
            std::lock_guard lock(mutex);
            heard.push_back(what);
            threads.push_back(std::this_thread::get_id());
            changed.notify_all();
        };
    };
    auto waitFor = [&](size_t count) {
        // The count is tested under the lock, so a callback that came before the wait still
        // satisfies it; after ten seconds the result is false and the test fails instead of
        // hanging.
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return heard.size() >= count; });
    };
    monitor->setReachableCallback(record("reachable"));
    monitor->setUnreachableCallback(record("unreachable"));
    ASSERT_TRUE(monitor->startNotifier(0));
    ASSERT_TRUE(waitFor(1));

    answer = Status::NotReachable;
    monitor->refresh();
    ASSERT_TRUE(waitFor(2));
    EXPECT_EQ(monitor->currentStatus(), Status::NotReachable);

    // A probe that finds the same state again calls nothing.
    monitor->refresh();
    // The refresh just above may probe before or after this store. Either way one call follows,
    // because whichever probe sees WWAN first reports it and a later one finds the same state.
    answer = Status::ReachableViaWWAN;
    monitor->refresh();
    ASSERT_TRUE(waitFor(3));
    monitor->stopNotifier();
    EXPECT_EQ(heard, (std::vector<std::string>{"reachable", "unreachable", "reachable"}));
    EXPECT_NE(threads[0], std::this_thread::get_id());
    EXPECT_EQ(threads[0], threads[2]);
}

TEST(Reachability, MonitorsShareOneWatcherAndAStoppedOneHearsNothingMore) {
    struct Watch {
        std::atomic<Status> answer{Status::ReachableViaWiFi};
        // Declared after answer and so released before it, since the monitor's probe reads answer
        // through a reference.
        std::shared_ptr<net::Reachability> monitor;
    };
    Watch first, second;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<std::string, std::thread::id>> heard;
    auto waitFor = [&](size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return heard.size() >= count; });
    };
    auto watchHost = [&](Watch& watch, std::string host) {
        watch.monitor =
            net::Reachability::forHost(host, [&watch](const std::string&) { return watch.answer.load(); });
        auto record = [&, host](const char* what) {
            // host and what are copied, because the callback runs after watchHost and record have
            // returned.
            return [&, host, what](net::Reachability&) {
                std::lock_guard lock(mutex);
                heard.emplace_back(host + " " + what, std::this_thread::get_id());
                changed.notify_all();
            };
        };
        watch.monitor->setReachableCallback(record("reachable"));
        watch.monitor->setUnreachableCallback(record("unreachable"));
    };
    watchHost(first, "first.example");
    watchHost(second, "second.example");
    ASSERT_TRUE(first.monitor->startNotifier(0));
    // Waiting before the second monitor starts fixes the order of the first two entries.
    ASSERT_TRUE(waitFor(1));
    ASSERT_TRUE(second.monitor->startNotifier(0));
    ASSERT_TRUE(waitFor(2));

    // Once stopped, a monitor probes at once again and calls nothing; the other still hears its changes.
    first.monitor->stopNotifier();
    first.answer = Status::NotReachable;
    second.answer = Status::NotReachable;
    first.monitor->refresh();
    second.monitor->refresh();
    ASSERT_TRUE(waitFor(3));
    EXPECT_EQ(first.monitor->currentStatus(), Status::NotReachable);
    second.monitor->stopNotifier();
    std::lock_guard lock(mutex);
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[0].first, "first.example reachable");
    EXPECT_EQ(heard[1].first, "second.example reachable");
    EXPECT_EQ(heard[2].first, "second.example unreachable");
    EXPECT_EQ(heard[0].second, heard[2].second) << "one watcher thread for every monitor";
    EXPECT_NE(heard[0].second, std::this_thread::get_id());
}
