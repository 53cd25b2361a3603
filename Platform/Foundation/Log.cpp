/*
 * Passes each log line to the installed sink, or to standard error without one, under one mutex
 * that keeps lines from interleaving.
 */
#include "Platform/Foundation/Log.h"

#include <cstdio>
#include <mutex>

namespace fnd {

namespace {
std::mutex& sinkMutex() {
    static std::mutex mutex;
    return mutex;
}
LogSink& currentSink() {
    static LogSink sink;
    return sink;
}
} // namespace

LogSink setLogSink(LogSink sink) {
    std::lock_guard lock(sinkMutex());
    return std::exchange(currentSink(), std::move(sink));
}

void logLine(std::string_view line) {
    std::lock_guard lock(sinkMutex());
    if (currentSink()) {
        // The mutex is held and not recursive, so a sink must not log or call setLogSink.
        currentSink()(line);
        return;
    }
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

} // namespace fnd
