// Counts the work one source (a queue, an HTTP transfer) holds off the main loop, so that tests and the
// headless driver can wait for the work itself rather than for a span of time (see settle()).
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

namespace fnd {

class RunLoop;

// Thread-safe. A source registers itself for the report of what is busy while it lives; work it still counts
// when destroyed is let go with it.
class PendingWork {
public:
    explicit PendingWork(std::string name);
    ~PendingWork();
    PendingWork(const PendingWork&) = delete;
    PendingWork& operator=(const PendingWork&) = delete;

    const std::string& name() const { return name_; }
    // One more piece of work is queued or running.
    void begin();
    // One piece ended: call after whatever it hands on (a post to a loop, a call queued elsewhere) is handed.
    void end();
    std::size_t count() const { return count_.load(); }

    // Pieces of work counted in the whole process.
    static std::size_t total();
    // Pieces of work begun and ended (or let go) in the whole process since it started: it stands still
    // while the work in flight is stuck.
    static std::size_t moves();
    // The sources with work, one a line: "queue 'images': 2".
    static std::string busy();

    // While a loop is registered, it is woken whenever the process's count falls to zero (settle() uses it).
    static void addWakeOnIdle(RunLoop& loop);
    static void removeWakeOnIdle(RunLoop& loop);

private:
    void release(std::size_t pieces);

    const std::string name_;
    std::atomic<std::size_t> count_{0};
};

} // namespace fnd
