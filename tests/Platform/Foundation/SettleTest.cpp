/*
 * Checks that settling waits for work passed between real queues and a run loop, leaves
 * virtual-clock timers alone, and reports what is busy when its limit runs out. The count in
 * PendingWork covers the whole process, so each test drains what it starts before it ends;
 * leftovers would show up in the next test's total.
 */
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/PendingWork.h"
#include "Platform/Foundation/RunLoop.h"
#include "tests/Platform/Foundation/Settled.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <string>
#include <vector>

namespace {

// The clock is declared before the loop because the loop is built from it and members are
// initialised in order.
struct SettleTest : ::testing::Test {
    std::shared_ptr<fnd::VirtualClock> clock = std::make_shared<fnd::VirtualClock>();
    fnd::RunLoop loop{clock};
};

} // namespace

TEST_F(SettleTest, WaitsForWorkHandedBetweenQueuesAndTheLoop) {
    auto first = fnd::DispatchQueue::serial("first");
    auto second = fnd::DispatchQueue::concurrent("second", 2);
    std::vector<std::string> steps; // written on the loop's thread only
    std::atomic<int> quiet{0};
    first->async([&] {
        loop.post([&] {
            steps.push_back("loop");
            second->async([&] {
                loop.post([&] { steps.push_back("back on the loop"); });
                // This job posts nothing back, so watching the loop alone would miss it; quiet
                // reaches 1 only if the queues are waited for too.
                first->async([&] { ++quiet; }); // ends without a word to the loop
            });
        });
    });
    ASSERT_TRUE(settled(fnd::kSettleLimit, &loop));
    EXPECT_EQ(steps, (std::vector<std::string>{"loop", "back on the loop"}));
    EXPECT_EQ(quiet, 1);
    EXPECT_EQ(fnd::PendingWork::total(), 0u);
}

TEST_F(SettleTest, LeavesTimersAndDelayedCallsOnAVirtualClockForTheClock) {
    bool fired = false;
    std::atomic<bool> delayed{false};
    loop.addTimer(1, false, [&](fnd::Timer&) { fired = true; });
    auto queue = fnd::DispatchQueue::serial("delayed");
    // Passing the fixture's clock ties the delay to virtual time, so real waiting does not make it
    // due.
    queue->after(1, [&] { delayed = true; }, clock);
    ASSERT_TRUE(settled(fnd::kSettleLimit, &loop));
    EXPECT_FALSE(fired);
    EXPECT_FALSE(delayed);

    loop.advance(1); // the delayed call is queued now, and counted
    ASSERT_TRUE(settled(fnd::kSettleLimit, &loop));
    EXPECT_TRUE(fired);
    EXPECT_TRUE(delayed);
}

TEST_F(SettleTest, GivesUpAfterItsLimitNamingWhatIsStillBusy) {
    // The queues of each kind, held until the test lets go; each names itself in the report.
    std::latch gate(1);
    auto queue = fnd::DispatchQueue::serial("held");
    fnd::OperationQueue operations(1, "held imports");
    queue->async([&] { gate.wait(); });
    operations.addOperation([&](fnd::Operation&) { gate.wait(); });

    // Calls fnd::settle directly, since running out of time is the expected result and the text in
    // busy is what gets checked.
    auto result = fnd::settle(0.05, &loop);
    EXPECT_FALSE(result.settled);
    EXPECT_NE(result.busy.find("queue 'held': 1"), std::string::npos) << result.busy;
    EXPECT_NE(result.busy.find("held imports: 1"), std::string::npos) << result.busy;

    // Both jobs hold gate by reference. It is opened and the jobs are waited for before the locals
    // are destroyed.
    gate.count_down();
    EXPECT_TRUE(settled(fnd::kSettleLimit, &loop));
}

TEST_F(SettleTest, WorkStillCountedWhenItsSourceGoesIsLetGo) {
    {
        fnd::PendingWork source("short-lived");
        source.begin();
        source.begin();
        EXPECT_EQ(fnd::PendingWork::total(), 2u);
    }
    // Two begins had no matching end, yet destroying the source takes both off the total: 2 falls
    // to 0, and a limit of 0 seconds is then enough.
    EXPECT_EQ(fnd::PendingWork::total(), 0u);
    EXPECT_TRUE(settled(0, &loop));
}
