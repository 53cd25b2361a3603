#include "Platform/Foundation/PendingWork.h"

#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Settle.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

namespace fnd {

namespace {

struct Registry {
    std::mutex mutex;
    std::vector<const PendingWork*> sources;
    std::vector<RunLoop*> waking;
    // Mirrors waking.size(), so that the common case (nobody settling) takes no lock.
    std::atomic<std::size_t> wakingCount{0};
    std::atomic<std::size_t> total{0};
    std::atomic<std::size_t> moves{0};
};

Registry& pendingWorkRegistry() {
    static auto* shared = new Registry(); // never destroyed: queues may end work while the process exits
    return *shared;
}

} // namespace

PendingWork::PendingWork(std::string name) : name_(std::move(name)) {
    auto& r = pendingWorkRegistry();
    std::lock_guard lock(r.mutex);
    r.sources.push_back(this);
}

PendingWork::~PendingWork() {
    {
        auto& r = pendingWorkRegistry();
        std::lock_guard lock(r.mutex);
        std::erase(r.sources, this);
    }
    release(count_.exchange(0));
}

void PendingWork::begin() {
    count_.fetch_add(1);
    auto& r = pendingWorkRegistry();
    r.moves.fetch_add(1);
    r.total.fetch_add(1);
}

void PendingWork::end() {
    count_.fetch_sub(1);
    release(1);
}

void PendingWork::release(std::size_t pieces) {
    if (pieces == 0)
        return;
    auto& r = pendingWorkRegistry();
    // Counted before the total falls, so that whoever sees the work gone also sees it move.
    r.moves.fetch_add(pieces);
    if (r.total.fetch_sub(pieces) != pieces || r.wakingCount.load() == 0)
        return;
    std::lock_guard lock(r.mutex);
    for (auto* loop : r.waking)
        loop->wakeUp();
}

std::size_t PendingWork::total() {
    return pendingWorkRegistry().total.load();
}

std::size_t PendingWork::moves() {
    return pendingWorkRegistry().moves.load();
}

std::string PendingWork::busy() {
    auto& r = pendingWorkRegistry();
    std::lock_guard lock(r.mutex);
    std::string text;
    for (const auto* source : r.sources)
        if (auto count = source->count())
            text += source->name() + ": " + std::to_string(count) + "\n";
    return text;
}

void PendingWork::addWakeOnIdle(RunLoop& loop) {
    auto& r = pendingWorkRegistry();
    std::lock_guard lock(r.mutex);
    r.waking.push_back(&loop);
    r.wakingCount = r.waking.size();
}

void PendingWork::removeWakeOnIdle(RunLoop& loop) {
    auto& r = pendingWorkRegistry();
    std::lock_guard lock(r.mutex);
    if (auto found = std::find(r.waking.begin(), r.waking.end(), &loop); found != r.waking.end())
        r.waking.erase(found);
    r.wakingCount = r.waking.size();
}

namespace {
// Wakes the loop while it waits for the process's work to end.
struct WakeOnIdle {
    explicit WakeOnIdle(RunLoop& waiting) : loop(waiting) { PendingWork::addWakeOnIdle(loop); }
    ~WakeOnIdle() { PendingWork::removeWakeOnIdle(loop); }
    RunLoop& loop;
};
} // namespace

bool runWhileWorking(const std::function<bool()>& done, double limit, RunLoop* loop) {
    RunLoop& running = loop ? *loop : RunLoop::main();
    WakeOnIdle wake(running);
    running.runUntilIdle();
    return running.runUntil([&] { return done() || PendingWork::total() == 0; }, limit) && done();
}

SettleResult settle(double limit, RunLoop* loop) {
    RunLoop& settling = loop ? *loop : RunLoop::main();
    WakeOnIdle wake(settling);

    using namespace std::chrono;
    const auto deadline = steady_clock::now() + duration_cast<steady_clock::duration>(duration<double>(limit));
    for (;;) {
        // Work hands on what follows it (a post to this loop, a call queued elsewhere) before it stops
        // counting: with nothing counted before the loop's last pass and nothing run in it, all is done.
        const bool quiet = PendingWork::total() == 0;
        const std::size_t ran = settling.runUntilIdle();
        if (quiet && ran == 0 && PendingWork::total() == 0)
            return {true, {}};
        if (steady_clock::now() >= deadline) {
            auto busy = PendingWork::busy();
            return {false, busy.empty() ? std::string("the main loop kept finding work\n") : busy};
        }
        if (ran == 0 && !quiet)
            settling.runUntil([] { return PendingWork::total() == 0; },
                              duration<double>(deadline - steady_clock::now()).count());
    }
}

} // namespace fnd
