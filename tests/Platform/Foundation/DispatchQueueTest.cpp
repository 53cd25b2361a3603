#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <latch>
#include <mutex>
#include <sched.h>
#include <set>
#include <thread>
#include <vector>

namespace {

// Counts calls running at once and keeps the highest count seen.
struct HighWater {
    std::atomic<int> running{0};
    std::atomic<int> highest{0};
    void enter() {
        int now = ++running;
        int seen = highest.load();
        while (now > seen && !highest.compare_exchange_weak(seen, now)) {
        }
    }
    void leave() { --running; }
};

} // namespace

TEST(DispatchQueue, SerialQueueRunsOneAtATimeInOrder) {
    auto queue = fnd::DispatchQueue::serial("serial");
    HighWater water;
    std::vector<int> order;
    std::vector<std::thread> posters;
    std::mutex posting; // keeps the posting order known across threads
    int next = 0;
    for (int t = 0; t < 4; ++t)
        posters.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                std::lock_guard lock(posting);
                int value = next++;
                queue->async([&, value] {
                    water.enter();
                    order.push_back(value);
                    std::this_thread::yield();
                    water.leave();
                });
            }
        });
    for (auto& poster : posters)
        poster.join();
    EXPECT_TRUE(queue->sync([] {})); // runs after everything queued before it
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_EQ(water.highest, 1);
}

TEST(DispatchQueue, SyncFromInsideTheQueueRunsInline) {
    auto queue = fnd::DispatchQueue::serial("inline");
    bool inner = false, onQueue = false;
    EXPECT_TRUE(queue->sync([&] {
        onQueue = queue->isCurrent();
        queue->sync([&] { inner = true; }); // would deadlock if it waited for itself
    }));
    EXPECT_TRUE(onQueue);
    EXPECT_TRUE(inner);
    EXPECT_FALSE(queue->isCurrent());
}

TEST(DispatchQueue, ConcurrentQueueRunsUpToItsWidthAtOnce) {
    constexpr int kWidth = 3;
    auto queue = fnd::DispatchQueue::concurrent("concurrent", kWidth);
    HighWater water;
    std::latch together(kWidth); // the first calls meet: only possible if they run at the same time
    std::atomic<int> started{0};
    std::latch done(12);
    for (int i = 0; i < 12; ++i)
        queue->async([&] {
            water.enter();
            if (started++ < kWidth)
                together.arrive_and_wait();
            std::this_thread::yield();
            water.leave();
            done.count_down();
        });
    done.wait();
    EXPECT_EQ(water.highest, kWidth);
}

TEST(DispatchQueue, ApplyMakesEveryCallOnceWithTheQueuesThreadsBesideTheCaller) {
    auto queue = fnd::DispatchQueue::concurrent("apply", 4);
    // The first three calls meet: the caller alone could not get past the first of them.
    std::latch together(3);
    std::mutex mutex;
    std::vector<int> made(50, 0);
    std::set<std::thread::id> threads;
    queue->apply(
        made.size(),
        [&](std::size_t i) {
            if (i < 3)
                together.arrive_and_wait();
            std::lock_guard lock(mutex);
            ++made[i];
            threads.insert(std::this_thread::get_id());
        },
        2);
    EXPECT_EQ(std::count(made.begin(), made.end(), 1), 50);
    EXPECT_EQ(threads.size(), 3u);
    EXPECT_TRUE(threads.count(std::this_thread::get_id()));
}

TEST(DispatchQueue, ApplyGoesOnAloneWhenTheQueueIsBusyOrItsOwn) {
    auto queue = fnd::DispatchQueue::concurrent("busy", 1);
    std::latch release(1), blocked(1);
    queue->async([&] {
        blocked.count_down();
        release.wait();
    });
    blocked.wait();
    {
        int calls = 0;
        std::function<void(std::size_t)> count = [&](std::size_t) { ++calls; };
        queue->apply(10, count, 1); // its helper waits behind the blocked call
        EXPECT_EQ(calls, 10);
    }
    release.count_down(); // the late helper finds every call made and leaves
    std::atomic<int> nested{0};
    EXPECT_TRUE(queue->sync([&] {
        queue->apply(
            5, [&](std::size_t) { ++nested; }, 1);
    }));
    EXPECT_EQ(nested, 5);
}

// The processors counted are those the thread may run on, as `taskset` narrows them, not the machine's.
TEST(DispatchQueue, AvailableProcessorsFollowTheAffinity) {
    cpu_set_t all;
    ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
    const auto allowed = static_cast<std::size_t>(CPU_COUNT(&all));
    EXPECT_EQ(fnd::availableProcessors(), allowed);
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE && cpus.size() < 2; ++cpu)
        if (CPU_ISSET(cpu, &all))
            cpus.push_back(cpu);
    std::vector<std::size_t> seen;
    // On a thread of its own, which narrows only its own affinity.
    std::thread([&] {
        for (std::size_t count = 1; count <= cpus.size(); ++count) {
            cpu_set_t some;
            CPU_ZERO(&some);
            for (std::size_t i = 0; i < count; ++i)
                CPU_SET(cpus[i], &some);
            if (::sched_setaffinity(0, sizeof some, &some) == 0)
                seen.push_back(fnd::availableProcessors());
        }
    }).join();
    const std::vector<std::size_t> expected = cpus.size() == 2 ? std::vector<std::size_t>{1, 2}
                                                               : std::vector<std::size_t>{1};
    EXPECT_EQ(seen, expected);
}

TEST(DispatchQueue, AfterWaitsForTheVirtualClock) {
    auto clock = std::make_shared<fnd::VirtualClock>();
    auto queue = fnd::DispatchQueue::serial("after");
    std::vector<int> ran;
    queue->after(
        5, [&] { ran.push_back(5); }, clock);
    queue->after(
        2, [&] { ran.push_back(2); }, clock);
    clock->advance(4.9);
    queue->sync([] {});
    EXPECT_EQ(ran, (std::vector<int>{2}));
    clock->advance(0.1); // the advance itself queues the due call
    queue->sync([] {});
    EXPECT_EQ(ran, (std::vector<int>{2, 5}));
}

TEST(DispatchQueue, AfterOnTheRealClockAndOnTheGlobalQueue) {
    std::latch done(1);
    std::atomic<bool> onGlobal{false};
    fnd::DispatchQueue::global().after(
        0,
        [&] {
            onGlobal = fnd::DispatchQueue::global().isCurrent();
            done.count_down();
        },
        fnd::Clock::real());
    done.wait();
    EXPECT_TRUE(onGlobal);
}

TEST(DispatchQueue, CallsOfAGoneOwnerOrAGoneQueueDoNothing) {
    auto clock = std::make_shared<fnd::VirtualClock>();
    std::atomic<int> ran{0};
    {
        auto queue = fnd::DispatchQueue::serial("gone");
        auto owner = std::make_shared<int>(1);
        std::latch gate(1);
        queue->async([&] { gate.wait(); }); // holds the queue until the owner is gone
        queue->async(std::weak_ptr<int>(owner), [&] { ++ran; });
        queue->after(
            1, [&] { ++ran; }, clock);
        owner.reset();
        gate.count_down();
        queue->sync([] {});
    } // the queue is gone before its delayed call is due
    clock->advance(2);
    EXPECT_EQ(ran, 0);
}

TEST(DispatchQueue, LastOwnerLettingGoInsideItsOwnCallDoesNotDeadlock) {
    // The last owner goes with the captures of a call on the queue's own thread, which then cannot join
    // itself; the owner's destructor says when the queue's destructor returned.
    struct LastOwner {
        std::shared_ptr<fnd::DispatchQueue> queue;
        std::promise<void> released;
        ~LastOwner() {
            queue.reset();
            released.set_value();
        }
    };
    auto owner = std::make_shared<LastOwner>();
    auto finished = owner->released.get_future();
    owner->queue = fnd::DispatchQueue::serial("self");
    auto* raw = owner->queue.get();
    raw->async([owner = std::move(owner)] {});
    ASSERT_EQ(finished.wait_for(std::chrono::seconds(60)), std::future_status::ready)
        << "the queue's thread hangs letting go of its own queue";
}
