// A headless run is the same on a loaded machine as on a quiet one: work that takes longer in real time (a
// slow step, as a busy machine makes every step) hands on at the same virtual time, the steps that touch
// begin where the work before them left the screen, and the screens' random numbers are those of every run.
#include "Base/App/HVHeadlessRunner.h"
#include "Base/Core/HVRandomSource.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/UI/Window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Work of a step on a queue of its own, as a picture decoded or a store read: it takes `realTime` (sleeping,
// as a thread the machine does not get to, or computing, as one it shares), then hands its result on to the
// main loop. Returns the virtual time (from the start) at which the result arrived, none if it did not.
std::optional<double> handedOnAfterWait(HVHeadlessRunner& runner, std::chrono::milliseconds realTime,
                                        bool computing) {
    fnd::DispatchQueue queue(fnd::DispatchQueue::Kind::Serial, "headless runner test");
    const auto clock = fnd::Clock::current();
    const double start = clock->now();
    auto arrived = std::make_shared<std::optional<double>>();
    queue.async([realTime, computing, clock, arrived] {
        if (computing) {
            const auto end = std::chrono::steady_clock::now() + realTime;
            for (volatile std::uint64_t spin = 0; std::chrono::steady_clock::now() < end; spin = spin + 1) {
            }
        } else {
            std::this_thread::sleep_for(realTime);
        }
        fnd::RunLoop::main().post([clock, arrived] { *arrived = clock->now(); });
    });
    runner.wait(1);
    // The queue is gone only once its work has handed on; whatever arrives after the wait runs now.
    const std::optional<double> during = *arrived ? std::optional<double>(**arrived - start) : std::nullopt;
    return during;
}

// A view found by its text that, when tapped, starts a step's work on a queue; the work, once done, puts up
// a view showing "Done".
class HeadlessRunnerStarter : public ui::View {
public:
    HeadlessRunnerStarter(const ui::Rect& frame, std::chrono::milliseconds realTime)
        : ui::View(frame), realTime_(realTime),
          queue_(fnd::DispatchQueue::serial("headless runner starter")) {}
    std::string text() const override { return "Start"; }
    void touchesEnded(const ui::Touches&, const ui::Event&) override {
        std::weak_ptr<ui::View> weak = weak_from_this();
        queue_->async([weak, realTime = realTime_] {
            std::this_thread::sleep_for(realTime);
            fnd::RunLoop::main().post([weak] {
                if (auto self = weak.lock())
                    if (auto* window = self->window())
                        window->addSubview(std::make_shared<HeadlessRunnerDone>(ui::Rect(20, 300, 200, 40)));
            });
        });
    }

    class HeadlessRunnerDone : public ui::View {
    public:
        using ui::View::View;
        std::string text() const override { return "Done"; }
        void touchesEnded(const ui::Touches&, const ui::Event&) override { ++taps; }
        int taps = 0;
    };

private:
    std::chrono::milliseconds realTime_;
    std::shared_ptr<fnd::DispatchQueue> queue_;
};

} // namespace

// A step's work that takes 0.4 s of real time, as on a loaded machine, arrives at the virtual time at which
// it arrives when it takes none: a wait moves virtual time only while no work is in flight.
TEST(HVHeadlessRunner, SlowWorkArrivesAtTheVirtualTimeOfFastWork) {
    HVHeadlessRunner runner({});
    const auto quick = handedOnAfterWait(runner, 0ms, false);
    const auto slow = handedOnAfterWait(runner, 400ms, false);
    ASSERT_TRUE(quick);
    ASSERT_TRUE(slow) << "the slow work had not arrived when the wait ended";
    EXPECT_EQ(*slow, *quick);
    EXPECT_EQ(*quick, 0) << "the work arrives before virtual time moves";
}

// Work that computes for longer than the stuck limit (a sanitised import on a machine it shares with others)
// is working, not stuck: the virtual clock waits for it. Only work that waits (a request without an answer)
// lets the clock keep pace with the real one.
TEST(HVHeadlessRunner, WorkThatComputesPastTheStuckLimitHoldsTheVirtualClock) {
    // No grace for work that stands still: the first slice in which nothing begins, ends or computes moves
    // the clock.
    HVHeadlessRunner runner({ui::Device::iPhone(), 60, 0});
    const auto computed = handedOnAfterWait(runner, 600ms, true);
    ASSERT_TRUE(computed);
    EXPECT_EQ(*computed, 0);
    const auto waited = handedOnAfterWait(runner, 600ms, false);
    ASSERT_TRUE(waited);
    EXPECT_GT(*waited, 0) << "work that only waits is stuck, and the clock keeps pace with the real one";
}

// A script's tap begins once the work of the tap before it has ended: the second tap finds what that work
// put up, however long it took in real time.
TEST(HVHeadlessRunner, ATapBeginsOnceTheWorkOfTheStepsBeforeHasEnded) {
    for (auto realTime : {0ms, 400ms}) {
        SCOPED_TRACE(realTime.count());
        HVHeadlessRunner runner({});
        ui::Window& window = runner.driver().mainWindow();
        auto starter = std::make_shared<HeadlessRunnerStarter>(ui::Rect(20, 100, 200, 40), realTime);
        window.addSubview(starter);
        std::istringstream script("tap Start\ntap Done\n");
        std::ostringstream log;
        EXPECT_EQ(runner.runScript(script, log), 0) << log.str();
        auto done = std::dynamic_pointer_cast<HeadlessRunnerStarter::HeadlessRunnerDone>(
            runner.driver().find("Done"));
        ASSERT_TRUE(done) << log.str();
        EXPECT_EQ(done->taps, 1);
        for (const auto& view : std::vector(window.subviews()))
            view->removeFromSuperview();
    }
}

// Every headless run draws the same random numbers (the first ad of a banner, the screen saver's speeds), so
// that two runs of a script, or a run and its replay, show the same screens.
TEST(HVHeadlessRunner, EveryRunDrawsTheSameRandomNumbers) {
    std::vector<std::uint32_t> first, second;
    {
        HVHeadlessRunner runner({});
        for (int i = 0; i < 3; ++i)
            first.push_back(HVRandomSource::next());
    }
    HVRandomSource::seed(std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()));
    {
        HVHeadlessRunner runner({});
        for (int i = 0; i < 3; ++i)
            second.push_back(HVRandomSource::next());
    }
    EXPECT_EQ(first, second);
}
