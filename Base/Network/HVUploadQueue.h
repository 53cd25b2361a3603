// The persistent queue of file uploads to the version-3 server: one multipart post at a time while the host
// is reachable, kept in the user defaults across launches.
#pragma once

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

    std::string archiveClassName() const override { return "HVUploadTask"; }
    void encode(fnd::KeyedEncoder& coder) const override;
    // Registers the archive factory (done by the queue before it reads an archive).
    static void registerClass();

private:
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
    // Where the queue is kept (the standard defaults when null).
    fnd::UserDefaults* defaults = nullptr;
    // Platform background tasks around an upload.
    std::function<std::size_t(std::function<void()> expiry)> beginBackgroundTask;
    std::function<void(std::size_t)> endBackgroundTask;
};

class HVUploadQueue : public std::enable_shared_from_this<HVUploadQueue> {
public:
    static constexpr const char* UserDefaultsKey = "HVUploadQueueUserDefaultsKey";
    // Waiting times after failures: the first, doubled on each further failure up to the last.
    static constexpr double InitialRetryDelay = 5;
    static constexpr double MaximumRetryDelay = 300;

    explicit HVUploadQueue(HVUploadQueueServices services = {});
    ~HVUploadQueue();
    HVUploadQueue(const HVUploadQueue&) = delete;
    HVUploadQueue& operator=(const HVUploadQueue&) = delete;

    // Appends the task and saves the queue; starts uploading when idle.
    void addTask(HVUploadTaskPtr task);
    // Uploads the head of the queue when the server is reachable, nothing uploads and no retry is waiting.
    void start();
    // Cancels the running upload; its task stays at the head, so the next start sends it again.
    void stop();
    // Writes the queue to the user defaults at once.
    void save();
    // Reads the saved queue and merges it with the tasks in memory by file path (the saved order first, then
    // the tasks only memory knows); the running task stays at the head.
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
    void uploadFinished(bool success, const std::string& answer, const std::string& error);
    void endBackgroundTask();
    void cancelRetry();

    HVUploadQueueServices m_services;
    std::deque<HVUploadTaskPtr> m_queue;
    HVUploadTaskPtr m_currentTask;
    std::shared_ptr<HVConnection> m_connection;
    std::shared_ptr<Delegate> m_delegate;
    std::optional<std::size_t> m_backgroundTask;
    std::shared_ptr<fnd::Timer> m_retryTimer;
    double m_retryDelay = InitialRetryDelay;
    double m_waitingDelay = 0;
};
