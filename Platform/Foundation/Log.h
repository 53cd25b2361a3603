// Developer log lines: unlevelled, one line each, to standard error (or a sink that tests install).
#pragma once

#include <fmt/format.h>
#include <functional>
#include <utility>
#include <string>
#include <string_view>

namespace fnd {

using LogSink = std::function<void(std::string_view line)>;

// Replaces where log lines go; an empty sink restores standard error. Returns the previous sink.
LogSink setLogSink(LogSink sink);

void logLine(std::string_view line);

template <typename... Args> void log(fmt::format_string<Args...> format, Args&&... args) {
    logLine(fmt::format(format, std::forward<Args>(args)...));
}

} // namespace fnd
