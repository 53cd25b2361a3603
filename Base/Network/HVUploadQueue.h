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
    const std::string& identifier() const { return identifier_; }
    void setIdentifier(std::string identifier) { identifier_ = std::move(identifier); }
    const std::string& fileKey() const { return fileKey_; }
    void setFileKey(std::string key) { fileKey_ = std::move(key); }
    const std::string& filePath() const { return filePath_; }
    void setFilePath(std::string path) { filePath_ = std::move(path); }
    const std::string& path() const { return path_; }
    void setPath(std::string path) { path_ = std::move(path); }
    const StringMap& parameters() const { return parameters_; }
    void setParameters(StringMap parameters) { parameters_ = std::move(parameters); }
    const StringMap& headers() const { return headers_; }
    void setHeaders(StringMap headers) { headers_ = std::move(headers); }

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
    std::string identifier_;
    std::string fileKey_;
    std::string filePath_;
    std::string path_;
    StringMap parameters_;
    StringMap headers_;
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

    const std::deque<HVUploadTaskPtr>& queue() const { return queue_; }
    const HVUploadTaskPtr& currentTask() const { return currentTask_; }
    bool isUploading() const { return connection_ != nullptr; }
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

    HVUploadQueueServices services_;
    std::unique_ptr<HVUploadJournal> journal_;
    std::deque<HVUploadTaskPtr> queue_;
    HVUploadTaskPtr currentTask_;
    std::shared_ptr<HVConnection> connection_;
    std::shared_ptr<Delegate> delegate_;
    std::optional<std::size_t> backgroundTask_;
    std::shared_ptr<fnd::Timer> retryTimer_;
    double retryDelay_ = InitialRetryDelay;
    double waitingDelay_ = 0;
};
