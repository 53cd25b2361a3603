#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

struct RunLoopTest : ::testing::Test {
    std::shared_ptr<fnd::VirtualClock> clock = std::make_shared<fnd::VirtualClock>();
    fnd::RunLoop loop{clock};
    std::vector<std::string> events;

    std::function<void(fnd::Timer&)> record(std::string name) {
        return [this, name](fnd::Timer&) { events.push_back(name); };
    }
};

} // namespace

TEST_F(RunLoopTest, TimersFireInTimeOrderOnlyWhenDue) {
    loop.addTimer(3, false, record("c"));
    loop.addTimer(1, false, record("a1"));
    loop.addTimer(2, false, record("b"));
    loop.addTimer(1, false, record("a2")); // same time: order of scheduling
    auto cancelled = loop.addTimer(1.5, false, record("cancelled"));
    cancelled->invalidate();
    EXPECT_FALSE(cancelled->isValid());

    EXPECT_EQ(loop.runUntilIdle(), 0u);
    clock->advance(1.9);
    loop.runUntilIdle();
    EXPECT_EQ(events, (std::vector<std::string>{"a1", "a2"}));
    clock->advance(10);
    loop.runUntilIdle();
    EXPECT_EQ(events, (std::vector<std::string>{"a1", "a2", "b", "c"}));
    loop.advance(100);
    EXPECT_EQ(events.size(), 4u); // one-shot timers fire once
}

TEST_F(RunLoopTest, TimerAddedFromCallbackFiresAndRepeatingTimerInvalidatesItself) {
    loop.addTimer(1, false, [&](fnd::Timer&) {
        events.push_back("outer");
        loop.addTimer(0, false, record("immediate"));
        loop.addTimer(1, false, record("later"));
    });
    int ticks = 0;
    auto repeating = loop.addTimer(1, true, [&](fnd::Timer& self) {
        if (++ticks == 3)
            self.invalidate();
    });
    clock->advance(1);
    loop.runUntilIdle();
    EXPECT_EQ(events, (std::vector<std::string>{"outer", "immediate"}));
    loop.advance(10);
    EXPECT_EQ(events, (std::vector<std::string>{"outer", "immediate", "later"}));
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(repeating->isValid());
}

TEST_F(RunLoopTest, RepeatingTimerFiresOnceForAClockJumpAndKeepsItsPhase) {
    int ticks = 0;
    auto timer = loop.addTimer(1, true, [&](fnd::Timer&) { ++ticks; });
    clock->advance(10.5); // ten intervals missed at once
    loop.runUntilIdle();
    EXPECT_EQ(ticks, 1);
    EXPECT_DOUBLE_EQ(timer->fireTime(), 11.0);

    loop.advance(3); // stepping through the timers fires every interval
    EXPECT_EQ(ticks, 4);
    EXPECT_DOUBLE_EQ(clock->now(), 13.5);
    timer->invalidate();
    loop.advance(5);
    EXPECT_EQ(ticks, 4);
}

TEST_F(RunLoopTest, PerformRequestsAreCancelledPerTarget) {
    int first = 0, second = 0;
    loop.performAfterDelay(1, &first, [&] { events.push_back("first-1"); });
    loop.performAfterDelay(2, &first, [&] { events.push_back("first-2"); });
    loop.performAfterDelay(1, &second, [&] { events.push_back("second"); });
    loop.cancelPreviousPerformRequests(&first);
    loop.performAfterDelay(3, &first, [&] { events.push_back("first-3"); }); // a new request after the cancel
    loop.advance(5);
    EXPECT_EQ(events, (std::vector<std::string>{"second", "first-3"}));
}

TEST_F(RunLoopTest, DeferredCallsOfAGoneOwnerDoNothing) {
    auto owner = std::make_shared<int>(7);
    std::weak_ptr<int> weakOwner = owner;
    int ran = 0;
    loop.post(weakOwner, [&] { ++ran; });
    loop.performAfterDelay(1, weakOwner, [&] { ++ran; });
    loop.addTimer(1, false, fnd::bindWeak(owner, [&](int& value, fnd::Timer&) { ran += value; }));
    auto survivor = std::make_shared<int>(100);
    loop.post(std::weak_ptr<int>(survivor), [&] { ran += 1000; });
    owner.reset();
    loop.advance(2);
    EXPECT_EQ(ran, 1000);
}

TEST_F(RunLoopTest, SwitchingClocksKeepsTheRemainingTime) {
    loop.addTimer(5, false, record("timer"));
    clock->advance(2);
    auto other = std::make_shared<fnd::VirtualClock>();
    other->advance(100);
    loop.setClock(other);
    clock->advance(50); // the old clock no longer drives the loop
    loop.runUntilIdle();
    EXPECT_TRUE(events.empty());
    other->advance(3);
    loop.runUntilIdle();
    EXPECT_EQ(events, (std::vector<std::string>{"timer"}));
}

TEST(RunLoop, MainFollowsTheCurrentClock) {
    auto& main = fnd::RunLoop::main();
    EXPECT_EQ(&main, &fnd::RunLoop::main());
    auto clock = std::make_shared<fnd::VirtualClock>();
    fnd::Clock::setCurrent(clock);
    bool fired = false;
    main.performAfterDelay(1, nullptr, [&] { fired = true; });
    main.advance(1);
    fnd::Clock::setCurrent(nullptr);
    EXPECT_TRUE(fired);
    EXPECT_EQ(main.clock(), fnd::Clock::real());
}

TEST(RunLoop, MainBelongsToTheMainThreadEvenWhenAWorkerAsksFirst) {
    // A fresh process, where no test has touched the main loop yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            bool workerOwns = true;
            std::thread worker([&] { workerOwns = fnd::RunLoop::main().isCurrentThread(); });
            worker.join();
            bool mainOwns = fnd::RunLoop::main().isCurrentThread();
            std::exit(!workerOwns && mainOwns ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(RunLoop, PostsFromManyThreadsKeepEachThreadsOrder) {
    fnd::RunLoop loop;
    constexpr int kThreads = 4, kPosts = 200;
    std::vector<std::vector<int>> seen(kThreads);
    std::atomic<int> finished{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < kPosts; ++i)
                loop.post([&, t, i] { seen[t].push_back(i); });
            if (++finished == kThreads)
                loop.post([&] { loop.stop(); });
        });
    loop.run();
    for (auto& worker : workers)
        worker.join();
    loop.runUntilIdle();
    for (auto& list : seen) {
        ASSERT_EQ(list.size(), std::size_t(kPosts));
        for (int i = 0; i < kPosts; ++i)
            EXPECT_EQ(list[i], i);
    }
}

TEST(RunLoop, PostAndWaitFromAWorkerAndInlineOnTheLoopThread) {
    fnd::RunLoop loop;
    std::thread::id ranOn;
    int value = 0;
    std::thread worker([&] {
        bool ran = loop.postAndWait([&] {
            ranOn = std::this_thread::get_id();
            // Nested on the loop's own thread: must run at once rather than wait for itself.
            EXPECT_TRUE(loop.postAndWait([&] { value = 42; }));
        });
        EXPECT_TRUE(ran);
        EXPECT_EQ(value, 42); // visible to the worker once postAndWait returns
        loop.stop();
    });
    loop.run();
    worker.join();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(RunLoop, AWorkerGivingUpItsWaitLeavesTheCallUnrunAndOneStartedIsWaitedFor) {
    fnd::RunLoop loop;
    std::atomic<bool> giveUp{false};
    bool dropped = false, waited = false;
    std::atomic<int> runs{0};
    // The loop does not run yet: the worker's wait ends only by giving up, and the call never runs after.
    std::thread worker([&] {
        const bool ran = loop.postAndWait([&] { ++runs; }, [&] { return giveUp.load(); });
        dropped = !ran;
    });
    giveUp = true;
    worker.join();
    loop.runUntilIdle();
    EXPECT_TRUE(dropped);
    EXPECT_EQ(runs, 0);
    // A call already started is waited for to its end, even when giving up is asked for while it runs.
    giveUp = false;
    std::latch started(1), release(1);
    std::thread second([&] {
        waited = loop.postAndWait(
            [&] {
                started.count_down();
                release.wait();
                ++runs;
            },
            [&] { return giveUp.load(); });
        loop.stop();
    });
    std::thread asker([&] {
        started.wait();
        giveUp = true;
        release.count_down();
    });
    loop.run();
    second.join();
    asker.join();
    EXPECT_TRUE(waited);
    EXPECT_EQ(runs, 1);
}

TEST(RunLoop, AdvancingAVirtualClockWakesARunningLoop) {
    auto clock = std::make_shared<fnd::VirtualClock>();
    fnd::RunLoop loop(clock);
    std::latch started(1);
    std::atomic<bool> fired{false};
    std::thread runner([&] {
        loop.post([&] { started.count_down(); });
        loop.run();
    });
    started.wait();
    loop.addTimer(5, false, [&](fnd::Timer&) {
        fired = true;
        loop.stop();
    });
    clock->advance(5); // the sleeping loop must notice without any real time passing
    runner.join();
    EXPECT_TRUE(fired);
}

TEST(RunLoop, FileDescriptorWatchesDeliverReadinessUntilRemoved) {
    fnd::RunLoop loop;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::string received;
    fnd::RunLoop::WatchId watch = 0;
    watch = loop.addFileDescriptorWatch(fds[0], fnd::FdRead, [&](int fd, unsigned events) {
        EXPECT_TRUE(events & fnd::FdRead);
        char buffer[16];
        auto count = ::read(fd, buffer, sizeof buffer);
        received.append(buffer, count > 0 ? std::size_t(count) : 0);
        if (received == "ab")
            loop.removeFileDescriptorWatch(watch); // removing itself from its own callback is safe
    });
    int hookCalls = 0;
    auto hook = loop.addPollHook([&] {
        ++hookCalls;
        return -1.0;
    });

    // A writer on another thread: the loop sleeps in poll until the data arrives.
    std::thread writer([&] { ASSERT_EQ(::write(fds[1], "a", 1), 1); });
    EXPECT_TRUE(loop.runUntil([&] { return received == "a"; }, 10));
    writer.join();
    ASSERT_EQ(::write(fds[1], "b", 1), 1);
    loop.runUntilIdle();
    EXPECT_EQ(received, "ab");
    ASSERT_EQ(::write(fds[1], "c", 1), 1);
    loop.runUntilIdle();
    EXPECT_EQ(received, "ab"); // removed: "c" stays unread
    EXPECT_GT(hookCalls, 0);
    loop.removePollHook(hook);
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(RunLoop, PollHookBoundsTheSleep) {
    fnd::RunLoop loop;
    int calls = 0;
    loop.addPollHook([&] {
        ++calls;
        return 0.0; // poll continuously
    });
    // Without the hook's limit, nothing would wake the loop before the deadline.
    EXPECT_TRUE(loop.runUntil([&] { return calls >= 3; }, 10));
}

// Work handed to a loop that runs on another thread is served however the handing falls against the loop's
// passes: just before its wait, during it, or while it runs other work. A posted call, a timer due at once
// and a stop each wake it; a loop stuck asleep leaves a round unserved.
TEST(RunLoop, WorkFromAnotherThreadWakesTheLoopWheneverItComes) {
    for (bool virtualTime : {false, true}) {
        auto loop = virtualTime ? std::make_unique<fnd::RunLoop>(std::make_shared<fnd::VirtualClock>())
                                : std::make_unique<fnd::RunLoop>();
        std::atomic<int> served{0};
        std::thread runner([&] { loop->run(); });
        constexpr int kRounds = 20000;
        int round = 0;
        for (; round < kRounds; ++round) {
            if (round % 2 == 0)
                loop->post([&] { served.fetch_add(1); });
            else
                loop->performAfterDelay(0, nullptr, [&] { served.fetch_add(1); });
            // Waits for the round's work; a loop that missed its wake-up never serves it.
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (served.load() <= round && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::yield();
            if (served.load() != round + 1)
                break;
        }
        loop->stop();
        runner.join();
        EXPECT_EQ(round, kRounds) << (virtualTime ? "virtual time" : "real time");
    }
}
