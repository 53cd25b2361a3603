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
    answer = Status::ReachableViaWWAN;
    monitor->refresh();
    ASSERT_TRUE(waitFor(3));
    monitor->stopNotifier();
    EXPECT_EQ(heard, (std::vector<std::string>{"reachable", "unreachable", "reachable"}));
    EXPECT_NE(threads[0], std::this_thread::get_id());
    EXPECT_EQ(threads[0], threads[2]);
}
