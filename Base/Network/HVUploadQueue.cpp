#include "Base/Network/HVUploadQueue.h"

#include "Base/Core/HVAppConfig.h"
#include "Base/Network/HVConnection.h"
#include "Base/Network/HVRequest.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/Uuid.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <sstream>
#include <system_error>

namespace {

std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad())
        return std::nullopt;
    return bytes.str();
}

} // namespace

HVUploadTask::HVUploadTask(const fnd::KeyedDecoder& coder)
    : m_identifier(coder.decodeValue("identifier").textOr("")), m_fileKey(coder.decodeValue("fileKey").textOr("")),
      m_filePath(coder.decodeValue("filePath").textOr("")), m_path(coder.decodeValue("path").textOr("")),
      m_parameters(stringMapOf(coder.decodeValue("parameters"))),
      m_headers(stringMapOf(coder.decodeValue("headers"))) {}

fnd::Value HVUploadTask::valueOf(const StringMap& map) {
    fnd::Dictionary dictionary;
    for (const auto& [key, value] : map)
        dictionary.set(key, fnd::Value(value));
    return fnd::Value(std::move(dictionary));
}

HVUploadTask::StringMap HVUploadTask::stringMapOf(const fnd::Value& value) {
    StringMap map;
    if (value.isDictionary())
        for (const auto& [key, item] : value.asDictionary())
            if (item.isText())
                map[key] = item.asText();
    return map;
}

void HVUploadTask::encode(fnd::KeyedEncoder& coder) const {
    coder.encode("identifier", m_identifier);
    coder.encode("fileKey", m_fileKey);
    coder.encode("filePath", m_filePath);
    coder.encode("path", m_path);
    coder.encode("parameters", valueOf(m_parameters));
    coder.encode("headers", valueOf(m_headers));
}

void HVUploadTask::deleteFile() const {
    std::error_code error;
    if (!std::filesystem::remove(m_filePath, error) || error)
        fnd::log("An error occurred while attempting to delete file at path {}: {}", m_filePath,
                 error ? error.message() : std::string("No such file"));
}

void HVUploadTask::registerClass() {
    static std::once_flag once;
    std::call_once(once, [] { fnd::registerArchivableClass<HVUploadTask>("HVUploadTask"); });
}

// Hears the one upload in flight; the queue drops it (and so its answers) when it stops.
class HVUploadQueue::Delegate : public HVConnectionDelegate {
public:
    explicit Delegate(std::weak_ptr<HVUploadQueue> queue) : m_queue(std::move(queue)) {}
    void connectionDidFinishLoading(HVConnection& connection) override {
        if (auto queue = m_queue.lock()) {
            bool ok = connection.statusCode() >= 200 && connection.statusCode() <= 299;
            queue->uploadFinished(ok, connection.data(),
                                  ok ? std::string()
                                     : fmt::format("HTTP status {}", connection.statusCode()));
        }
    }
    void connectionDidFailWithError(HVConnection&, const net::Error& error) override {
        if (auto queue = m_queue.lock())
            queue->uploadFinished(false, {},
                                  error.message.empty() ? std::to_string(error.code) : error.message);
    }

private:
    std::weak_ptr<HVUploadQueue> m_queue;
};

HVUploadQueue::HVUploadQueue(HVUploadQueueServices services) : m_services(std::move(services)) {
    HVUploadTask::registerClass();
}

HVUploadQueue::~HVUploadQueue() {
    if (m_connection)
        m_connection->cancel();
    cancelRetry();
    endBackgroundTask();
}

fnd::UserDefaults& HVUploadQueue::defaults() const {
    return m_services.defaults ? *m_services.defaults : fnd::UserDefaults::standard();
}

HVUploadJournal& HVUploadQueue::journal() {
    if (!m_journal) {
        std::string path = m_services.journalPath;
        if (path.empty())
            path = (std::filesystem::path(defaults().path()).parent_path() / "HVUploadQueue.journal").string();
        m_journal = std::make_unique<HVUploadJournal>(std::move(path));
    }
    return *m_journal;
}

void HVUploadQueue::compactJournal() {
    if (journal().records() > 2 * m_queue.size() + 64)
        journal().rewrite(m_queue);
}

bool HVUploadQueue::reachable() const {
    return !m_services.reachable || m_services.reachable();
}

double HVUploadQueue::pendingRetryDelay() const {
    return m_retryTimer && m_retryTimer->isValid() ? m_waitingDelay : 0;
}

void HVUploadQueue::addTask(HVUploadTaskPtr task) {
    if (!task)
        return;
    if (task->identifier().empty())
        task->setIdentifier(fnd::makeUuidString());
    m_queue.push_back(task);
    // Recorded at once, so that a crash loses nothing; one line, however long the queue.
    journal().add(*task);
    if (!m_currentTask)
        start();
}

void HVUploadQueue::start() {
    if (!reachable() || m_currentTask || pendingRetryDelay() > 0)
        return;
    uploadNextTask();
}

void HVUploadQueue::stop() {
    cancelRetry();
    if (m_connection) {
        m_connection->cancel();
        m_connection.reset();
    }
    // The task stays at the head of the queue; without a current task the next start takes it again.
    m_currentTask.reset();
    endBackgroundTask();
}

void HVUploadQueue::save() {
    journal().rewrite(m_queue);
}

void HVUploadQueue::restore() {
    std::vector<HVUploadTaskPtr> saved = journal().read();
    // The queue an older version kept in the user defaults comes over once.
    defaults().synchronize();
    if (!defaults().objectForKey(UserDefaultsKey).isNull()) {
        if (auto archived = defaults().archivedObjectForKey(UserDefaultsKey))
            for (auto& task : archived->objectsAs<HVUploadTask>())
                saved.push_back(std::move(task));
        defaults().removeObjectForKey(UserDefaultsKey);
        defaults().synchronize();
    }
    for (auto& task : saved)
        if (task && task->identifier().empty())
            task->setIdentifier(fnd::makeUuidString());

    std::deque<HVUploadTaskPtr> merged;
    std::set<std::string> paths;
    auto take = [&](const HVUploadTaskPtr& task) {
        if (task && paths.insert(task->filePath()).second)
            merged.push_back(task);
    };
    // The running upload keeps its place at the head, where nextTask expects it.
    if (m_currentTask)
        take(m_currentTask);
    for (const auto& task : saved)
        take(task);
    for (const auto& task : m_queue)
        take(task);
    m_queue = std::move(merged);
    // The file holds the merged queue from now on.
    journal().rewrite(m_queue);
}

void HVUploadQueue::hostBecameReachable() {
    std::weak_ptr<HVUploadQueue> weak = weak_from_this();
    fnd::RunLoop::main().post([weak] {
        if (auto queue = weak.lock()) {
            queue->cancelRetry();
            queue->m_retryDelay = InitialRetryDelay;
            queue->start();
        }
    });
}

void HVUploadQueue::hostBecameUnreachable() {
    std::weak_ptr<HVUploadQueue> weak = weak_from_this();
    fnd::RunLoop::main().post([weak] {
        if (auto queue = weak.lock())
            queue->stop();
    });
}

void HVUploadQueue::nextTask() {
    if (m_currentTask && !m_queue.empty())
        m_queue.pop_front();
    m_currentTask = m_queue.empty() ? nullptr : m_queue.front();
}

void HVUploadQueue::uploadNextTask() {
    nextTask();
    if (m_currentTask)
        uploadCurrentTask();
    else
        stop();
}

void HVUploadQueue::uploadCurrentTask() {
    endBackgroundTask();
    if (m_services.beginBackgroundTask) {
        std::weak_ptr<HVUploadQueue> weak = weak_from_this();
        m_backgroundTask = m_services.beginBackgroundTask([weak] {
            if (auto queue = weak.lock())
                queue->stop();
        });
    }
    if (!reachable()) {
        stop();
        return;
    }
    const HVUploadTaskPtr task = m_currentTask;
    auto bytes = readFile(task->filePath());
    if (!bytes) {
        // Sending the form without its file would lose the upload on the server's side for good.
        fnd::log("Dropping the upload of {}: the file is missing", task->filePath());
        journal().finish(task->identifier());
        uploadNextTask();
        compactJournal();
        return;
    }
    std::string server = "";
    if (m_services.serverAddress) {
        server = m_services.serverAddress().value_or("");
    } else if (auto config = HVAppConfig::current()) {
        server = config->serverAddress3().value_or("");
    }
    std::string url = fmt::format("{}/{}", server, task->path());
    fnd::log("Uploading {} to {}", task->filePath(), url);

    HVRequest request = HVRequest::requestWithURL(url);
    request.setHTTPMethod("POST");
    request.setCachePolicy(HVRequestCachePolicy::ReloadIgnoringLocalAndRemoteCacheData);
    for (const auto& [name, value] : task->headers())
        request.setValue(value, name);
    // The same on every attempt: a post the server already took (the answer lost to a crash or the network)
    // is known by it and not taken twice.
    request.setValue(task->identifier(), IdempotencyHeader);
    for (const auto& [key, value] : task->parameters())
        request.setPostValue(value, key);
    request.setPostData(std::move(*bytes), task->fileKey());
    request.setMultipartPOST(true);

    m_delegate = std::make_shared<Delegate>(weak_from_this());
    m_connection = HVConnection::connectionWithRequest(std::move(request), m_delegate);
}

void HVUploadQueue::uploadFinished(bool success, const std::string& answer, const std::string& error) {
    m_connection.reset();
    const HVUploadTaskPtr task = m_currentTask;
    if (!task)
        return;
    if (success) {
        fnd::log("Upload successful: {}", answer);
        journal().finish(task->identifier());
        task->deleteFile();
        m_retryDelay = InitialRetryDelay;
        uploadNextTask();
        compactJournal();
        return;
    }
    fnd::log("Upload failed with error: {}", error);
    // The failed task moves to the end; the others get their turn after a wait that grows with each failure.
    m_queue.push_back(task);
    journal().requeue(task->identifier());
    nextTask();
    m_currentTask.reset();
    compactJournal();
    endBackgroundTask();
    m_waitingDelay = m_retryDelay;
    m_retryDelay = std::min(m_retryDelay * 2, MaximumRetryDelay);
    std::weak_ptr<HVUploadQueue> weak = weak_from_this();
    m_retryTimer = fnd::RunLoop::main().addTimer(m_waitingDelay, false, [weak](fnd::Timer&) {
        if (auto queue = weak.lock()) {
            queue->m_retryTimer.reset();
            queue->start();
        }
    });
}

void HVUploadQueue::cancelRetry() {
    if (m_retryTimer) {
        m_retryTimer->invalidate();
        m_retryTimer.reset();
    }
}

void HVUploadQueue::endBackgroundTask() {
    if (m_backgroundTask && m_services.endBackgroundTask)
        m_services.endBackgroundTask(*m_backgroundTask);
    m_backgroundTask.reset();
}
