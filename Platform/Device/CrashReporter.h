// Catches fatal signals, writes a crash report (protobuf) to a folder and sends pending reports on the next
// start.
#pragma once

#include "Platform/Net/HTTP.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace device {

// A report as read back from its file.
struct CrashReport {
    int signal = 0;
    std::int64_t time = 0;
    int pid = 0;
    std::string application;
    std::string userIdentifier;
    std::vector<std::pair<std::string, std::string>> customValues;
    std::vector<std::uint64_t> frames;
};

class CrashReporter {
public:
    struct Options {
        // Where reports are written ("<caches>/CrashReports"); created when missing.
        std::string reportsDirectory;
        // Where pending reports are posted, one request each; empty: they stay on disk.
        std::string uploadURL;
        net::Headers uploadHeaders;
        // Name and version of the application.
        std::string application;
    };

    // The fatal signals caught: SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP.
    static const std::vector<int>& fatalSignals();

    static CrashReporter& shared();

    // Installs the handlers (once); the caller then sends the reports of earlier runs (sendPendingReports).
    // False when the folder cannot be made.
    bool start(Options options);
    // Restores the handlers that were there before.
    void stop();
    bool isStarted() const { return started_; }

    // Values written into every report from now on; an empty value removes the key.
    void setCustomValue(const std::string& key, const std::string& value);
    void setUserIdentifier(const std::string& identifier);

    // Report files waiting in the folder, oldest first.
    std::vector<std::string> pendingReports() const;
    // Posts the pending reports one after the other on the main run loop; a report the server accepted (2xx)
    // is deleted, one that cannot be read is deleted with a log line, the others stay for the next start.
    // `done` gets the number sent.
    void sendPendingReports(std::function<void(std::size_t sent)> done = {});

    // What the signal handler does, callable outside one (tests).
    bool writeReport(int signal);
    static std::optional<CrashReport> readReport(const std::string& path);

private:
    CrashReporter() = default;
    void publishSnapshot();
    void sendNext(std::vector<std::string> paths, std::size_t sent, std::function<void(std::size_t)> done);

    Options options_;
    bool started_ = false;
    std::vector<std::pair<std::string, std::string>> customValues_;
    std::string userIdentifier_;
};

} // namespace device
