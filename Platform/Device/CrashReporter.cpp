/*
 * Hooks the fatal signals, writes a protobuf report file when one arrives, and later posts the
 * files found in the folder. The settings are turned ahead of time into a Snapshot published
 * through an atomic pointer, so the handler takes no lock to reach them. start() sets the folder,
 * publishes the first snapshot and then hooks the signals; while started, each change of a value
 * publishes a new one. Sending works through a list of paths one at a time, the completion of one
 * upload starting the next.
 */
#include "Platform/Device/CrashReporter.h"

#include "CrashReport.pb-c.h"
#include "Platform/Foundation/Log.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <unistd.h>

namespace device {

namespace {

// Deeper stacks are cut here. It also sizes the address array in writeReportNow, so a frameCount
// passed there must not exceed it.
constexpr std::size_t MaxFrames = 64;
constexpr std::size_t MaxReportSize = 64 * 1024;

// Everything the handler needs, prepared outside it: the handler only fills the signal, the time and the
// frames, packs into a static buffer and writes a file.
struct Snapshot {
    std::string directory;
    std::string application;
    std::string userIdentifier;
    // The snapshot's own copies: the entries below hold raw pointers into these strings, so
    // neither may change once the snapshot is published.
    std::vector<std::pair<std::string, std::string>> values;
    std::vector<Sarvik__CrashReportValue> entries;
    // The message takes its repeated values as an array of pointers, which this vector provides
    // over the entries.
    std::vector<Sarvik__CrashReportValue*> pointers;
    Sarvik__CrashReport message = SARVIK__CRASH_REPORT__INIT;
};

// Null until the first start(), then the newest snapshot.
std::atomic<Snapshot*> g_snapshot{nullptr};
// Snapshots are never freed while the process lives: a handler may be reading an old one.
std::mutex g_snapshotsMutex;
std::vector<std::unique_ptr<Snapshot>> g_snapshots;
// The dispositions found by start(), indexed by signal number; the handler and stop() put them
// back.
struct sigaction g_previous[NSIG];
// Set by the first fatal signal and not cleared again. A different fault raised while reporting
// therefore skips the report and goes straight to the earlier handler.
std::atomic<bool> g_handling{false};
// Static because the handler should neither allocate nor place 64 KiB on its own small stack.
unsigned char g_buffer[MaxReportSize];
char g_path[4096];
char g_temporaryPath[4096];
std::vector<char> g_alternateStack;

// Appends text to a fixed buffer; async-signal-safe.
std::size_t append(char* out, std::size_t at, std::size_t size, const char* text) {
    // One byte is kept for the terminator and longer text is cut. The returned position is where
    // the next append continues.
    while (*text && at + 1 < size)
        out[at++] = *text++;
    out[at] = 0;
    return at;
}

// Formats without printf, which is not async-signal-safe. Digits are produced lowest first and
// copied out backwards: 1700000000 at width 12 gives 001700000000.
std::size_t appendNumber(char* out, std::size_t at, std::size_t size, std::uint64_t value, int width) {
    char digits[24];
    int n = 0;
    // The test comes last so that zero still yields a digit.
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value && n < 24);
    while (n < width && n < 24)
        digits[n++] = '0';
    while (n > 0 && at + 1 < size)
        out[at++] = digits[--n];
    out[at] = 0;
    return at;
}

bool writeReportNow(int signal, Snapshot& snapshot, void* const* frames, int frameCount) {
    std::uint64_t addresses[MaxFrames];
    for (int i = 0; i < frameCount; ++i)
        addresses[i] = reinterpret_cast<std::uintptr_t>(frames[i]);
    // A shallow copy: the strings stay those of the snapshot, while the signal, time and frames
    // are set without touching what others may read. It points at the local addresses array and
    // must not outlive this call.
    Sarvik__CrashReport message = snapshot.message;
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    message.signal = signal;
    message.time = now.tv_sec;
    message.has_pid = 1;
    message.pid = static_cast<int32_t>(getpid());
    message.n_frames = static_cast<std::size_t>(frameCount);
    message.frames = addresses;
    std::size_t size = sarvik__crash_report__get_packed_size(&message);
    // Packing does no bounds check of its own, so the size has to be compared first.
    if (size > sizeof(g_buffer))
        return false;
    sarvik__crash_report__pack(&message, g_buffer);

    // "<dir>/crash-<time>-<pid>.pb", written under another name first so that a half-written report is
    // never sent.
    std::size_t at = append(g_path, 0, sizeof(g_path), snapshot.directory.c_str());
    at = append(g_path, at, sizeof(g_path), "/crash-");
    // The padding to twelve digits makes the order of names the order of times, which the sort in
    // pendingReports relies on.
    at = appendNumber(g_path, at, sizeof(g_path), static_cast<std::uint64_t>(now.tv_sec), 12);
    at = append(g_path, at, sizeof(g_path), "-");
    at = appendNumber(g_path, at, sizeof(g_path), static_cast<std::uint64_t>(getpid()), 1);
    append(g_path, at, sizeof(g_path), ".pb");
    std::size_t tmp = append(g_temporaryPath, 0, sizeof(g_temporaryPath), g_path);
    append(g_temporaryPath, tmp, sizeof(g_temporaryPath), ".part");

    int fd = open(g_temporaryPath, O_CREAT | O_WRONLY | O_TRUNC, 0600);
    if (fd < 0)
        return false;
    std::size_t written = 0;
    // write() may take only part of the buffer, so the rest is offered again. An error or a zero
    // ends the loop, and the incomplete file is removed below.
    while (written < size) {
        ssize_t n = write(fd, g_buffer + written, size - written);
        if (n <= 0)
            break;
        written += static_cast<std::size_t>(n);
    }
    close(fd);
    if (written != size) {
        unlink(g_temporaryPath);
        return false;
    }
    // Both names are in the same folder, so the rename is a single step. Until then the name ends
    // in ".part", which pendingReports passes over.
    return rename(g_temporaryPath, g_path) == 0;
}

void handleFatalSignal(int signal, siginfo_t*, void*) {
    if (!g_handling.exchange(true)) {
        if (Snapshot* snapshot = g_snapshot.load()) {
            void* frames[MaxFrames];
            int count = backtrace(frames, static_cast<int>(MaxFrames));
            writeReportNow(signal, *snapshot, frames, count);
        }
    }
    // Hand the signal to whoever handled it before (the default: end the process).
    sigaction(signal, &g_previous[signal], nullptr);
    // The signal is blocked while its handler runs, so this one stays pending until the return and
    // then meets the disposition just restored.
    raise(signal);
}

} // namespace

const std::vector<int>& CrashReporter::fatalSignals() {
    static const std::vector<int> signals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP};
    return signals;
}

CrashReporter& CrashReporter::shared() {
    // Never deleted, so the `this` held by an upload's callbacks stays valid even while the
    // process shuts down.
    static CrashReporter* reporter = new CrashReporter();
    return *reporter;
}

void CrashReporter::publishSnapshot() {
    auto snapshot = std::make_unique<Snapshot>();
    snapshot->directory = options_.reportsDirectory;
    snapshot->application = options_.application;
    snapshot->userIdentifier = userIdentifier_;
    snapshot->values = customValues_;
    snapshot->entries.reserve(snapshot->values.size());
    for (auto& [key, value] : snapshot->values) {
        Sarvik__CrashReportValue entry = SARVIK__CRASH_REPORT_VALUE__INIT;
        entry.key = key.data();
        entry.value = value.data();
        snapshot->entries.push_back(entry);
    }
    // The pointers are taken only when the entries are complete, since a growing vector could move
    // its elements.
    for (auto& entry : snapshot->entries)
        snapshot->pointers.push_back(&entry);
    Sarvik__CrashReport& message = snapshot->message;
    // An empty text goes in as null; readReport gives an empty string for a null one.
    message.application = snapshot->application.empty() ? nullptr : snapshot->application.data();
    message.user_identifier = snapshot->userIdentifier.empty() ? nullptr : snapshot->userIdentifier.data();
    message.n_custom_values = snapshot->pointers.size();
    message.custom_values = snapshot->pointers.empty() ? nullptr : snapshot->pointers.data();

    std::lock_guard lock(g_snapshotsMutex);
    // The snapshot must be complete before this store, as a signal may arrive right after it.
    // Moving the unique_ptr afterwards leaves the object at the same address.
    g_snapshot.store(snapshot.get());
    g_snapshots.push_back(std::move(snapshot));
}

bool CrashReporter::start(Options options) {
    std::error_code error;
    std::filesystem::create_directories(options.reportsDirectory, error);
    if (error || options.reportsDirectory.empty()) {
        fnd::log("Crash reporter: cannot use the folder {}: {}", options.reportsDirectory, error.message());
        return false;
    }
    options_ = std::move(options);
    // Comes before the handlers are installed, so that the first signal caught already finds a
    // snapshot.
    publishSnapshot();
    // A second start() only replaces the options. Hooking again would save handleFatalSignal as
    // its own predecessor, and handing the signal on would then loop.
    if (!started_) {
        // backtrace() loads its unwinder on first use, which must not happen inside the handler.
        void* warm[2];
        backtrace(warm, 2);
        // A stack overflow leaves no stack for the handler: give it one of its own.
        g_alternateStack.resize(std::max<std::size_t>(SIGSTKSZ, 64 * 1024));
        stack_t stack{};
        stack.ss_sp = g_alternateStack.data();
        stack.ss_size = g_alternateStack.size();
        sigaltstack(&stack, nullptr);
        for (int signal : fatalSignals()) {
            struct sigaction action {};
            action.sa_sigaction = handleFatalSignal;
            action.sa_flags = SA_SIGINFO | SA_ONSTACK;
            sigemptyset(&action.sa_mask);
            sigaction(signal, &action, &g_previous[signal]);
        }
        started_ = true;
    }
    return true;
}

void CrashReporter::stop() {
    if (!started_)
        return;
    // The last snapshot stays published, so writeReport still works after a stop.
    for (int signal : fatalSignals())
        sigaction(signal, &g_previous[signal], nullptr);
    started_ = false;
}

void CrashReporter::setCustomValue(const std::string& key, const std::string& value) {
    auto found = std::find_if(customValues_.begin(), customValues_.end(),
                              [&](const auto& entry) { return entry.first == key; });
    if (value.empty()) {
        if (found != customValues_.end())
            customValues_.erase(found);
    } else if (found != customValues_.end()) {
        found->second = value;
    } else {
        customValues_.emplace_back(key, value);
    }
    // Before start() the values are only kept here; start() then publishes them all at once.
    if (started_)
        publishSnapshot();
}

void CrashReporter::setUserIdentifier(const std::string& identifier) {
    userIdentifier_ = identifier;
    if (started_)
        publishSnapshot();
}

bool CrashReporter::writeReport(int signal) {
    Snapshot* snapshot = g_snapshot.load();
    if (!snapshot)
        return false;
    void* frames[MaxFrames];
    int count = backtrace(frames, static_cast<int>(MaxFrames));
    return writeReportNow(signal, *snapshot, frames, count);
}

std::vector<std::string> CrashReporter::pendingReports() const {
    std::vector<std::string> paths;
    std::error_code error;
    // With the error code given, a folder that cannot be opened yields an empty list instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(options_.reportsDirectory, error))
        if (entry.is_regular_file() && entry.path().extension() == ".pb")
            paths.push_back(entry.path().string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::optional<CrashReport> CrashReporter::readReport(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream stream;
    stream << in.rdbuf();
    std::string bytes = stream.str();
    Sarvik__CrashReport* message =
        sarvik__crash_report__unpack(nullptr, bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
    // Unpacking gives null for bytes that do not parse, which sendNext takes as a reason to delete
    // the file.
    if (!message)
        return std::nullopt;
    // Everything is copied out, because the strings and arrays of the message go away with the
    // free below.
    CrashReport report;
    report.signal = message->signal;
    report.time = message->time;
    report.pid = message->has_pid ? message->pid : 0;
    report.application = message->application ? message->application : "";
    report.userIdentifier = message->user_identifier ? message->user_identifier : "";
    for (std::size_t i = 0; i < message->n_custom_values; ++i)
        report.customValues.emplace_back(message->custom_values[i]->key, message->custom_values[i]->value);
    report.frames.assign(message->frames, message->frames + message->n_frames);
    sarvik__crash_report__free_unpacked(message, nullptr);
    return report;
}

void CrashReporter::sendPendingReports(std::function<void(std::size_t sent)> done) {
    sendNext(pendingReports(), 0, std::move(done));
}

void CrashReporter::sendNext(std::vector<std::string> paths, std::size_t sent,
                             std::function<void(std::size_t)> done) {
    // Unreadable files are removed up front, so that one of them cannot block the reports behind
    // it. This happens even when no upload address is set.
    while (!paths.empty() && !readReport(paths.front())) {
        fnd::log("Crash reporter: dropping the unreadable report {}", paths.front());
        std::error_code error;
        std::filesystem::remove(paths.front(), error);
        paths.erase(paths.begin());
    }
    if (paths.empty() || options_.uploadURL.empty()) {
        if (done)
            done(sent);
        return;
    }
    std::ifstream in(paths.front(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();

    net::Request request;
    request.method = "POST";
    request.url = options_.uploadURL;
    request.headers = options_.uploadHeaders;
    net::setHeader(request.headers, "Content-Type", "application/x-protobuf");
    request.body = bytes.str();
    // Shared by the two callbacks. It stays 0 when no response arrives, which fails the 2xx test.
    auto status = std::make_shared<std::int64_t>(0);
    net::TransferCallbacks callbacks;
    callbacks.response = [status](const net::Response& response) { *status = response.statusCode; };
    // The body has been read by now, so the paths can move into the callback. It is mutable in
    // order to move them on to the next round.
    callbacks.completion = [this, status, paths = std::move(paths), sent,
                            done = std::move(done)](const std::optional<net::Error>& error) mutable {
        if (!error && *status >= 200 && *status <= 299) {
            std::error_code removeError;
            std::filesystem::remove(paths.front(), removeError);
            paths.erase(paths.begin());
            // Runs after the accepted file was removed and its path dropped, so the next round
            // starts with the following report. A failure does not come here: it ends the chain
            // and leaves the remaining files in place.
            sendNext(std::move(paths), sent + 1, std::move(done));
            return;
        }
        fnd::log("Crash reporter: sending {} failed ({}); it stays for the next start", paths.front(),
                 error ? error->message : fmt::format("HTTP status {}", *status));
        if (done)
            done(sent);
    };
    net::Transfer::start(std::move(request), std::move(callbacks));
}

} // namespace device
