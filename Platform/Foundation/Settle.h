// Waits until the whole process is at rest: the main loop, every queue and every transfer.
#pragma once

#include <functional>
#include <string>

namespace fnd {

class RunLoop;

struct SettleResult {
    bool settled = false;
    // What still held work when the limit ran out (see PendingWork::busy()).
    std::string busy;
    explicit operator bool() const { return settled; }
};

// Real seconds after which settle() gives up: well beyond any single piece of a test's work on a loaded
// machine, well within ctest's timeout.
constexpr double kSettleLimit = 120;

// Runs `loop` (the main loop when null) until nothing is posted or due on it and no work counted by a
// PendingWork is queued or running anywhere in the process. Timers not yet due stay pending and a virtual clock
// stands still. Gives up after `limit` seconds of real time, naming what is still busy. Call it on the loop's
// thread.
[[nodiscard]] SettleResult settle(double limit = kSettleLimit, RunLoop* loop = nullptr);

// Runs `loop` (the main loop when null) while counted work is in flight, until `done` holds, the work is over
// or `limit` real seconds passed; returns done(). For waits that move virtual time between turns of real work.
bool runWhileWorking(const std::function<bool()>& done, double limit = kSettleLimit, RunLoop* loop = nullptr);

} // namespace fnd
