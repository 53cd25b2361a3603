/*
 * Tests how an operation queue schedules, cancels and winds down work on other threads. Latches
 * and atomics pin each operation at a known point, so that the main thread can change the limit,
 * cancel or destroy the queue while one operation runs and others wait. Several checks show
 * themselves as a hang rather than a failed expectation if the queue does not start or cancel what
 * it should. The last test runs in a child process, because it is about the order of events at
 * exit.
 */
#include "Platform/Foundation/OperationQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <latch>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

TEST(OperationQueue, NeverRunsMoreThanTheLimitAtOnce) {
    for (int limit : {1, 3}) {
        fnd::OperationQueue queue(limit);
        std::atomic<int> running{0}, highest{0}, started{0};
        std::latch together(limit); // the first `limit` operations run side by side
        std::mutex orderMutex;
        std::vector<int> order;
        for (int i = 0; i < 20; ++i)
            queue.addOperation([&, i](fnd::Operation&) {
                int now = ++running;
                // Raises highest to now without a lock. A failed exchange reloads seen, so the
                // loop ends once this thread has stored its value or another has stored one at
                // least as large.
                for (int seen = highest; now > seen && !highest.compare_exchange_weak(seen, now);) {
                }
                // The latch can be used only once, so exactly limit operations may arrive. With a
                // limit of 3, the old values 0, 1 and 2 wait for each other and the other 17
                // operations pass by; this forces highest up to the limit.
                if (started++ < limit)
                    together.arrive_and_wait();
                {
                    std::lock_guard lock(orderMutex);
                    order.push_back(i);
                }
                // Yielding before the count drops gives other operations time to overlap, so that
                // one too many would show in highest.
                std::this_thread::yield();
                --running;
            });
        queue.waitUntilAllOperationsAreFinished();
        EXPECT_EQ(queue.operationCount(), 0u);
        EXPECT_EQ(highest, limit) << "limit " << limit;
        ASSERT_EQ(order.size(), 20u);
        if (limit == 1) {
            for (int i = 0; i < 20; ++i)
                EXPECT_EQ(order[i], i); // serial: in the order added
        }
    }
}

TEST(OperationQueue, CancelledOperationsReportNothing) {
    // With a limit of one, the first operation holds the only slot and those added after it are
    // still waiting when the cancel comes.
    fnd::OperationQueue queue(1);
    std::latch running(1);
    std::atomic<int> completions{0}, waitingBodies{0};
    bool sawCancel = false;
    auto first = std::make_shared<fnd::Operation>([&](fnd::Operation& self) {
        running.count_down();
        // A running body is not interrupted by a cancel; it has to look at the flag itself and
        // return.
        while (!self.isCancelled())
            std::this_thread::yield();
        sawCancel = true;
    });
    first->setCompletion([&] { ++completions; });
    queue.addOperation(first);
    auto waiting = queue.addOperation([&](fnd::Operation&) { ++waitingBodies; });
    waiting->setCompletion([&] { ++completions; });
    auto finishing = queue.addOperation([](fnd::Operation&) {});

    // Cancelling before the body had begun could keep it from running at all, and sawCancel would
    // stay false.
    running.wait();
    EXPECT_TRUE(first->isExecuting());
    queue.cancelAllOperations(); // reaches the running one and the waiting ones
    auto late = std::make_shared<fnd::Operation>([](fnd::Operation&) {});
    late->setCompletion([&] { ++completions; });
    queue.addOperation(late); // added after the cancel: runs and reports
    queue.waitUntilAllOperationsAreFinished();

    EXPECT_TRUE(sawCancel);
    EXPECT_EQ(waitingBodies, 0);
    // The one completion is late's: first ran but was cancelled, and waiting never ran.
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(first->isFinished());
    // A cancelled operation that never ran still counts as finished, so nobody waiting for it is
    // left hanging.
    EXPECT_TRUE(waiting->isFinished());
    EXPECT_TRUE(finishing->isCancelled());
    EXPECT_TRUE(late->isFinished());
    EXPECT_FALSE(late->isCancelled());
}

TEST(OperationQueue, WaitingForOneOperationAndRaisingTheLimit) {
    fnd::OperationQueue queue(1);
    std::latch release(1);
    auto blocker = queue.addOperation([&](fnd::Operation&) { release.wait(); });
    std::atomic<bool> secondRan{false};
    auto second = queue.addOperation([&](fnd::Operation&) { secondRan = true; });
    queue.setMaxConcurrentOperationCount(2); // the second may now run beside the blocked first
    // The blocker is released only further down, so this wait would not end if raising the limit
    // failed to start the second operation.
    second->waitUntilFinished();
    EXPECT_TRUE(secondRan);
    EXPECT_FALSE(blocker->isFinished());
    release.count_down();
    blocker->waitUntilFinished();
    EXPECT_EQ(queue.maxConcurrentOperationCount(), 2);
}

TEST(OperationQueue, DestroyingTheQueueSkipsWaitingOperations) {
    std::atomic<int> ran{0};
    // Made outside the block so that it outlives the queue, both for the running operation that
    // polls it and for the checks at the end.
    auto waiting = std::make_shared<fnd::Operation>([&](fnd::Operation&) { ++ran; });
    {
        fnd::OperationQueue queue(1);
        std::latch started(1);
        queue.addOperation([&](fnd::Operation&) {
            started.count_down();
            while (!waiting->isCancelled()) // the destructor cancels what still waits, then waits for this
                std::this_thread::yield();
            ++ran;
        });
        queue.addOperation(waiting);
        // The running operation must hold the slot before the queue is destroyed, or it could be
        // cancelled while waiting too.
        started.wait();
    }
    // The one count comes from the running operation; the waiting body would have made it two.
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(waiting->isFinished());
    EXPECT_TRUE(waiting->isCancelled());
}

namespace {
// A static made before the queue is left to finish: gone only after the operation ended.
struct OperationQueueExitSentinel {
    ~OperationQueueExitSentinel() { std::fputs("statics destroyed\n", stderr); }
};
} // namespace

TEST(OperationQueue, AQueueLeftToFinishEndsBeforeTheStaticsAtExit) {
    // This style starts the test program afresh for the child instead of only forking, which
    // matters where threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static OperationQueueExitSentinel sentinel;
            static std::atomic<bool> started{false};
            static std::atomic<bool> exiting{false};
            auto queue = std::make_shared<fnd::OperationQueue>(1);
            queue->addOperation([](fnd::Operation&) {
                started = true;
                // The flag is set after the queue has been handed over, so the operation is
                // certain to be still running at that point.
                while (!exiting)
                    std::this_thread::yield();
                // Still busy well after the exit began.
                for (int i = 0; i < 10000; ++i)
                    std::this_thread::yield();
                // The expected stderr text needs this line before the sentinel's, which proves the
                // exit waited for the operation.
                std::fputs("operation ended\n", stderr);
            });
            while (!started)
                std::this_thread::yield();
            fnd::OperationQueue::finishInBackground(std::move(queue));
            exiting = true;
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "operation ended\nstatics destroyed");
}
