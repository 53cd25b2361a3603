/*
 * Uploads queued files one at a time as multipart posts and retries failed ones after growing
 * waits. A run goes from start through nextTask and uploadCurrentTask to a connection, whose
 * delegate reports to uploadFinished; that either moves on to the next task or sets the retry
 * timer. While an upload runs, its task is both the current task and the head of the queue, and
 * nextTask relies on this when it removes the head. Changes to the queue are also written to the
 * journal, from which restore rebuilds it. No lock guards this state; reachability changes and
 * retries are run on the main run loop.
 */
#include "Base/Network/HVUploadQueue.h"

#include "Base/Core/HVAppConfig.h"
#include "Base/Network/HVConnection.h"
#include "Base/Network/HVRequest.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/Uuid.h"
#include "Platform/Foundation/Weak.h"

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
    // An empty file is no failure: it gives an empty string and is uploaded, whereas a file that
    // cannot be opened or read gives nothing.
    if (in.bad())
        return std::nullopt;
    return bytes.str();
}

} // namespace

// Members absent from the archive become empty; restore gives such a task an identifier before it
// is used.
HVUploadTask::HVUploadTask(const fnd::KeyedDecoder& coder)
    : identifier_(coder.decodeValue("identifier").textOr("")), fileKey_(coder.decodeValue("fileKey").textOr("")),
      filePath_(coder.decodeValue("filePath").textOr("")), path_(coder.decodeValue("path").textOr("")),
      parameters_(stringMapOf(coder.decodeValue("parameters"))),
      headers_(stringMapOf(coder.decodeValue("headers"))) {}

fnd::Value HVUploadTask::valueOf(const StringMap& map) {
    fnd::Dictionary dictionary;
    for (const auto& [key, value] : map)
        dictionary.set(key, fnd::Value(value));
    return fnd::Value(std::move(dictionary));
}

// Anything but a dictionary gives an empty map, and entries whose value is not text are left out.
HVUploadTask::StringMap HVUploadTask::stringMapOf(const fnd::Value& value) {
    StringMap map;
    if (value.isDictionary())
        for (const auto& [key, item] : value.asDictionary())
            if (item.isText())
                map[key] = item.asText();
    return map;
}

// The keys must stay the same as those the decoding constructor reads.
void HVUploadTask::encode(fnd::KeyedEncoder& coder) const {
    coder.encode("identifier", identifier_);
    coder.encode("fileKey", fileKey_);
    coder.encode("filePath", filePath_);
    coder.encode("path", path_);
    coder.encode("parameters", valueOf(parameters_));
    coder.encode("headers", valueOf(headers_));
}

void HVUploadTask::deleteFile() const {
    std::error_code error;
    // A file that was not there gives false without an error code, hence the separate text. Either
    // way the failure is only logged and the upload still counts as done.
    if (!std::filesystem::remove(filePath_, error) || error)
        fnd::log("An error occurred while attempting to delete file at path {}: {}", filePath_,
                 error ? error.message() : std::string("No such file"));
}

void HVUploadTask::registerClass() {
    static std::once_flag once;
    std::call_once(once, [] { fnd::registerArchivableClass<HVUploadTask>("HVUploadTask"); });
}

// Hears the one upload in flight; the queue drops it (and so its answers) when it stops.
class HVUploadQueue::Delegate : public HVConnectionDelegate {
public:
    explicit Delegate(std::weak_ptr<HVUploadQueue> queue) : queue_(std::move(queue)) {}
    void connectionDidFinishLoading(HVConnection& connection) override {
        // If the queue is gone by the time the answer arrives, the answer is ignored.
        if (auto queue = queue_.lock()) {
            // A completed exchange is not yet a success: a 404 is passed on as a failure with the
            // text "HTTP status 404" and is retried like a network error.
            bool ok = connection.statusCode() >= 200 && connection.statusCode() <= 299;
            queue->uploadFinished(ok, connection.data(),
                                  ok ? std::string()
                                     : fmt::format("HTTP status {}", connection.statusCode()));
        }
    }
    void connectionDidFailWithError(HVConnection&, const net::Error& error) override {
        if (auto queue = queue_.lock())
            queue->uploadFinished(false, {},
                                  error.message.empty() ? std::to_string(error.code) : error.message);
    }

private:
    std::weak_ptr<HVUploadQueue> queue_;
};

HVUploadQueue::HVUploadQueue(HVUploadQueueServices services) : services_(std::move(services)) {
    HVUploadTask::registerClass();
}

HVUploadQueue::~HVUploadQueue() {
    if (connection_)
        connection_->cancel();
    cancelRetry();
    endBackgroundTask();
}

fnd::UserDefaults& HVUploadQueue::defaults() const {
    return services_.defaults ? *services_.defaults : fnd::UserDefaults::standard();
}

// Made on first use; unless the services name a path, the journal lies in the directory of the
// user defaults file.
HVUploadJournal& HVUploadQueue::journal() {
    if (!journal_) {
        std::string path = services_.journalPath;
        if (path.empty())
            path = (std::filesystem::path(defaults().path()).parent_path() / "HVUploadQueue.journal").string();
        journal_ = std::make_unique<HVUploadJournal>(std::move(path));
    }
    return *journal_;
}

void HVUploadQueue::compactJournal() {
    // With 3 tasks queued the limit is 70, so the 71st record triggers a rewrite. The fixed 64
    // keeps a short queue from being rewritten after every few changes.
    if (journal().records() > 2 * queue_.size() + 64)
        journal().rewrite(queue_);
}

// Without a reachability service the host counts as reachable.
bool HVUploadQueue::reachable() const {
    return !services_.reachable || services_.reachable();
}

double HVUploadQueue::pendingRetryDelay() const {
    return retryTimer_ && retryTimer_->isValid() ? waitingDelay_ : 0;
}

void HVUploadQueue::addTask(HVUploadTaskPtr task) {
    if (!task)
        return;
    // The identifier must be set before the task is recorded, since the journal's read discards
    // additions without one.
    if (task->identifier().empty())
        task->setIdentifier(fnd::makeUuidString());
    queue_.push_back(task);
    // Recorded at once, so that a crash loses nothing; one line, however long the queue.
    journal().add(*task);
    // During a retry wait start returns at once, so a new task waits for the timer along with the
    // others.
    if (!currentTask_)
        start();
}

void HVUploadQueue::start() {
    if (!reachable() || currentTask_ || pendingRetryDelay() > 0)
        return;
    uploadNextTask();
}

void HVUploadQueue::stop() {
    // A timer left running would start the queue again after the stop.
    cancelRetry();
    if (connection_) {
        connection_->cancel();
        connection_.reset();
    }
    // The task stays at the head of the queue; without a current task the next start takes it again.
    currentTask_.reset();
    endBackgroundTask();
}

void HVUploadQueue::save() {
    journal().rewrite(queue_);
}

// Merges four sources in this order: the running upload, the journal, the older archive and the
// tasks added since launch. With A running, A and B in the journal and A and C in memory, the
// queue becomes A, B, C.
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
    // Journal records name tasks by identifier, so tasks from the older archive need one before
    // they are written.
    for (auto& task : saved)
        if (task && task->identifier().empty())
            task->setIdentifier(fnd::makeUuidString());

    std::deque<HVUploadTaskPtr> merged;
    std::set<std::string> paths;
    auto take = [&](const HVUploadTaskPtr& task) {
        // Tasks are matched by file path, not by identifier; the first one met is kept and later
        // ones for the same file are dropped.
        if (task && paths.insert(task->filePath()).second)
            merged.push_back(task);
    };
    // The running upload keeps its place at the head, where nextTask expects it.
    if (currentTask_)
        take(currentTask_);
    for (const auto& task : saved)
        take(task);
    for (const auto& task : queue_)
        take(task);
    queue_ = std::move(merged);
    // The file holds the merged queue from now on.
    journal().rewrite(queue_);
}

void HVUploadQueue::hostBecameReachable() {
    // The work is posted to the main run loop and bound weakly, so nothing happens if the queue is
    // destroyed before it runs. Cancelling the wait comes first because start refuses while a
    // retry is pending.
    fnd::RunLoop::main().post(fnd::bindWeak(this, [](HVUploadQueue& queue) {
        queue.cancelRetry();
        queue.retryDelay_ = InitialRetryDelay;
        queue.start();
    }));
}

void HVUploadQueue::hostBecameUnreachable() {
    fnd::RunLoop::main().post(fnd::bindWeak(this, &HVUploadQueue::stop));
}

// Removes the head only if it is the current task. After A is done, A, B becomes B; after a stop
// there is no current task, so the head is taken again without being removed.
void HVUploadQueue::nextTask() {
    if (currentTask_ && !queue_.empty())
        queue_.pop_front();
    currentTask_ = queue_.empty() ? nullptr : queue_.front();
}

void HVUploadQueue::uploadNextTask() {
    nextTask();
    if (currentTask_)
        uploadCurrentTask();
    else
        stop();
}

void HVUploadQueue::uploadCurrentTask() {
    // Each upload gets a background task of its own, so the previous one is ended before the next
    // begins. The callback passed along stops the queue, which keeps the interrupted task at its
    // head.
    endBackgroundTask();
    if (services_.beginBackgroundTask) {
        backgroundTask_ = services_.beginBackgroundTask(fnd::bindWeak(this, &HVUploadQueue::stop));
    }
    // Checked again because uploadNextTask comes here straight from a finished upload, without
    // passing through start.
    if (!reachable()) {
        stop();
        return;
    }
    const HVUploadTaskPtr task = currentTask_;
    auto bytes = readFile(task->filePath());
    if (!bytes) {
        // Sending the form without its file would lose the upload on the server's side for good.
        fnd::log("Dropping the upload of {}: the file is missing", task->filePath());
        // Recorded as done so that the next launch does not bring the task back.
        journal().finish(task->identifier());
        uploadNextTask();
        compactJournal();
        return;
    }
    std::string server = "";
    if (services_.serverAddress) {
        server = services_.serverAddress().value_or("");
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
    // The whole file is held in memory for the upload; moving it avoids a second copy.
    request.setPostData(std::move(*bytes), task->fileKey());
    request.setMultipartPOST(true);

    // The weak pointer is empty unless a shared_ptr owns the queue, and the delegate would then
    // drop every answer.
    delegate_ = std::make_shared<Delegate>(weak_from_this());
    connection_ = HVConnection::connectionWithRequest(std::move(request), delegate_);
}

void HVUploadQueue::uploadFinished(bool success, const std::string& answer, const std::string& error) {
    connection_.reset();
    // This copy keeps the task alive once uploadNextTask has replaced the current one. After a
    // stop there is no current task, and a late answer ends here.
    const HVUploadTaskPtr task = currentTask_;
    if (!task)
        return;
    if (success) {
        fnd::log("Upload successful: {}", answer);
        // The completion is recorded before the file is deleted, so a crash between the two leaves
        // a stray file rather than a queued task without its file.
        journal().finish(task->identifier());
        task->deleteFile();
        retryDelay_ = InitialRetryDelay;
        uploadNextTask();
        // Compaction must follow uploadNextTask, which removes the finished task from the queue; a
        // rewrite before that would record the task as still waiting.
        compactJournal();
        return;
    }
    fnd::log("Upload failed with error: {}", error);
    // The failed task moves to the end; the others get their turn after a wait that grows with each failure.
    queue_.push_back(task);
    journal().requeue(task->identifier());
    // The task is briefly in the queue twice: A, B becomes A, B, A, and nextTask removes the head
    // to leave B, A. A lone task ends up alone again.
    nextTask();
    // Only now can the current task be cleared, since nextTask needed it to remove the head. Left
    // set, it would make start refuse and the next head be skipped.
    currentTask_.reset();
    compactJournal();
    endBackgroundTask();
    // The wait in force is kept apart from the next one: a first wait of d is followed by 2d and
    // 4d, up to the maximum, until a success or a reachable host resets it.
    waitingDelay_ = retryDelay_;
    retryDelay_ = std::min(retryDelay_ * 2, MaximumRetryDelay);
    retryTimer_ = fnd::RunLoop::main().addTimer(waitingDelay_, false,
                                                fnd::bindWeak(this, [](HVUploadQueue& queue, fnd::Timer&) {
                                                    // The timer is dropped before start is called, so
                                                    // that pendingRetryDelay gives 0 and start goes
                                                    // ahead.
                                                    queue.retryTimer_.reset();
                                                    queue.start();
                                                }));
}

void HVUploadQueue::cancelRetry() {
    if (retryTimer_) {
        retryTimer_->invalidate();
        retryTimer_.reset();
    }
}

void HVUploadQueue::endBackgroundTask() {
    if (backgroundTask_ && services_.endBackgroundTask)
        services_.endBackgroundTask(*backgroundTask_);
    // Clearing the token makes a repeated call do nothing, so stop, the destructor and the next
    // upload can each call this without ending a task twice.
    backgroundTask_.reset();
}
