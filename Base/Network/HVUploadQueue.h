// The persistent queue of file uploads to the version-3 server: one multipart post at a time while the host
// is reachable, kept across launches in a journal beside the user defaults. Each task carries an identifier
// that its post sends as its idempotency key, so that a post repeated after a crash is known to the server.
#pragma once

#include "Base/Network/HVUploadJournal.h"
#include "Platform/Foundation/Archive.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace fnd {
class Timer;
class UserDefaults;
} // namespace fnd

class HVConnection;

// One upload: a local file sent as a file part with form fields, to a path of the version-3 server.
class HVUploadTask : public fnd::Archivable {
public:
    using StringMap = std::map<std::string, std::string>;

    HVUploadTask() = default;
    explicit HVUploadTask(const fnd::KeyedDecoder& coder);

    // Given by the queue when the task is added; the same on every attempt.
    const std::string& identifier() const { return m_identifier; }
    void setIdentifier(std::string identifier) { m_identifier = std::move(identifier); }
    const std::string& fileKey() const { return m_fileKey; }
    void setFileKey(std::string key) { m_fileKey = std::move(key); }
    const std::string& filePath() const { return m_filePath; }
    void setFilePath(std::string path) { m_filePath = std::move(path); }
    const std::string& path() const { return m_path; }
    void setPath(std::string path) { m_path = std::move(path); }
    const StringMap& parameters() const { return m_parameters; }
    void setParameters(StringMap parameters) { m_parameters = std::move(parameters); }
    const StringMap& headers() const { return m_headers; }
    void setHeaders(StringMap headers) { m_headers = std::move(headers); }

    // Removes the file; a failure is only logged.
    void deleteFile() const;

    // The form fields and headers as stored: a dictionary of texts (other values are dropped on reading).
    static fnd::Value valueOf(const StringMap& map);
    static StringMap stringMapOf(const fnd::Value& value);

    std::string archiveClassName() const override { return "HVUploadTask"; }
    void encode(fnd::KeyedEncoder& coder) const override;
    // Registers the archive factory (done by the queue before it reads an archive).
    static void registerClass();

private:
    std::string m_identifier;
    std::string m_fileKey;
    std::string m_filePath;
    std::string m_path;
    StringMap m_parameters;
    StringMap m_headers;
};
using HVUploadTaskPtr = std::shared_ptr<HVUploadTask>;

// What the queue reads from the service locator; every member may be left empty.
struct HVUploadQueueServices {
    // The version-3 server address (HVAppConfig::serverAddress3 of the current configuration when empty).
    std::function<std::optional<std::string>()> serverAddress;
    // Whether the server's host is reachable (always, when empty).
    std::function<bool()> reachable;
    // Where an older version kept the queue, carried into the journal once (the standard defaults when null).
    fnd::UserDefaults* defaults = nullptr;
    // The journal's file ("HVUploadQueue.journal" beside the defaults' file when empty).
    std::string journalPath;
    // Platform background tasks around an upload.
    std::function<std::size_t(std::function<void()> expiry)> beginBackgroundTask;
    std::function<void(std::size_t)> endBackgroundTask;
};

class HVUploadQueue : public std::enable_shared_from_this<HVUploadQueue> {
public:
    static constexpr const char* UserDefaultsKey = "HVUploadQueueUserDefaultsKey";
    // The header that carries a task's identifier.
    static constexpr const char* IdempotencyHeader = "Idempotency-Key";
    // Waiting times after failures: the first, doubled on each further failure up to the last.
    static constexpr double InitialRetryDelay = 5;
    static constexpr double MaximumRetryDelay = 300;

    explicit HVUploadQueue(HVUploadQueueServices services = {});
    ~HVUploadQueue();
    HVUploadQueue(const HVUploadQueue&) = delete;
    HVUploadQueue& operator=(const HVUploadQueue&) = delete;

    // Appends the task (giving it an identifier when it has none) and records it at once; starts uploading
    // when idle.
    void addTask(HVUploadTaskPtr task);
    // Uploads the head of the queue when the server is reachable, nothing uploads and no retry is waiting.
    void start();
    // Cancels the running upload; its task stays at the head, so the next start sends it again.
    void stop();
    // Rewrites the journal to hold just the queue (each change is recorded as it happens; this only makes
    // the file small again).
    void save();
    // Reads the saved queue (the journal, and once the queue an older version kept in the user defaults) and
    // merges it with the tasks in memory by file path (the saved order first, then the tasks only memory
    // knows); the running task stays at the head.
    void restore();
    bool reachable() const;

    // The network monitor's calls, from any thread; they reach the queue on the main run loop. A host that
    // comes back cuts any waiting short and resets the waiting time.
    void hostBecameReachable();
    void hostBecameUnreachable();

    const std::deque<HVUploadTaskPtr>& queue() const { return m_queue; }
    const HVUploadTaskPtr& currentTask() const { return m_currentTask; }
    bool isUploading() const { return m_connection != nullptr; }
    // The wait before the next attempt after a failure; 0 when no retry is waiting.
    double pendingRetryDelay() const;

    // The steps of an upload.
    void nextTask();
    void uploadNextTask();
    void uploadCurrentTask();

private:
    class Delegate;
    friend class Delegate;
    fnd::UserDefaults& defaults() const;
    HVUploadJournal& journal();
    // Rewrites the journal once it holds several times as many lines as the queue.
    void compactJournal();
    void uploadFinished(bool success, const std::string& answer, const std::string& error);
    void endBackgroundTask();
    void cancelRetry();

    HVUploadQueueServices m_services;
    std::unique_ptr<HVUploadJournal> m_journal;
    std::deque<HVUploadTaskPtr> m_queue;
    HVUploadTaskPtr m_currentTask;
    std::shared_ptr<HVConnection> m_connection;
    std::shared_ptr<Delegate> m_delegate;
    std::optional<std::size_t> m_backgroundTask;
    std::shared_ptr<fnd::Timer> m_retryTimer;
    double m_retryDelay = InitialRetryDelay;
    double m_waitingDelay = 0;
};
