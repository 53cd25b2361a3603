#include "Platform/Foundation/OperationQueue.h"

#include "Platform/Foundation/PendingWork.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace fnd {

namespace {
// Finished operations are waited for on one shared condition; finishing is rare enough for that.
std::mutex& finishMutex() {
    static std::mutex mutex;
    return mutex;
}
std::condition_variable& finishCondition() {
    static std::condition_variable condition;
    return condition;
}

// Queues left to finish in the background; never destroyed, as exit handlers read them.
struct FinishingQueues {
    std::mutex mutex;
    std::condition_variable condition;
    std::size_t count = 0;
};
FinishingQueues& finishingQueues() {
    static auto* queues = new FinishingQueues();
    return *queues;
}
void waitForFinishingQueues() {
    auto& queues = finishingQueues();
    std::unique_lock lock(queues.mutex);
    queues.condition.wait(lock, [&] { return queues.count == 0; });
}
} // namespace

Operation::Operation(std::function<void(Operation&)> body) : body_(std::move(body)) {}

Operation::~Operation() = default;

void Operation::cancel() {
    cancelled_ = true;
}

void Operation::setCompletion(std::function<void()> completion) {
    completion_ = std::move(completion);
}

void Operation::waitUntilFinished() {
    std::unique_lock lock(finishMutex());
    finishCondition().wait(lock, [&] { return finished_.load(); });
}

void Operation::main() {
    if (body_)
        body_(*this);
}

void Operation::start() {
    if (!cancelled_) {
        executing_ = true;
        main();
        executing_ = false;
        if (!cancelled_ && completion_)
            completion_();
    }
    body_ = nullptr;
    completion_ = nullptr;
    {
        std::lock_guard lock(finishMutex());
        finished_ = true;
    }
    finishCondition().notify_all();
}

namespace detail {

struct OperationQueueState : std::enable_shared_from_this<OperationQueueState> {
    explicit OperationQueueState(std::string name) : pending(std::move(name)) {}

    // Operations waiting or running, for settle().
    PendingWork pending;
    mutable std::mutex mutex;
    std::condition_variable condition;
    std::deque<std::shared_ptr<Operation>> waiting;
    std::vector<std::shared_ptr<Operation>> runningOperations;
    std::size_t running = 0;
    int maxCount = OperationQueue::kDefaultMaxConcurrentOperationCount;
    std::vector<std::thread> threads;
    bool shuttingDown = false;

    std::size_t limit() const {
        if (maxCount > 0)
            return static_cast<std::size_t>(maxCount);
        return std::max(2u, std::thread::hardware_concurrency());
    }

    // Starts threads until there is one for every operation that may run now.
    void spawnLocked() {
        std::size_t wanted = std::min(limit(), running + waiting.size());
        while (threads.size() < wanted)
            threads.emplace_back([self = shared_from_this()] { self->work(); });
    }

    void work() {
        std::unique_lock lock(mutex);
        for (;;) {
            condition.wait(lock, [&] { return shuttingDown || (!waiting.empty() && running < limit()); });
            if (shuttingDown && (waiting.empty() || running >= limit()))
                break;
            auto operation = std::move(waiting.front());
            waiting.pop_front();
            ++running;
            runningOperations.push_back(operation);
            lock.unlock();
            operation->start();
            lock.lock();
            std::erase(runningOperations, operation);
            --running;
            lock.unlock();
            operation = nullptr; // released outside the lock: its captures may call back into the queue
            pending.end();
            lock.lock();
            // This thread takes the next operation itself. Others are woken only for what it leaves: another
            // free slot with more operations waiting, or the end of the work, which
            // waitUntilAllOperationsAreFinished waits for (on a serial queue it would otherwise wake after
            // every operation, only to wait again).
            if ((waiting.empty() && running == 0) || (waiting.size() > 1 && running + 1 < limit()))
                condition.notify_all();
        }
    }
};

} // namespace detail

OperationQueue::OperationQueue(int maxConcurrentOperationCount, std::string name)
    : state_(std::make_shared<detail::OperationQueueState>(std::move(name))) {
    state_->maxCount = maxConcurrentOperationCount;
}

OperationQueue::~OperationQueue() {
    cancelAllOperations();
    std::vector<std::thread> joining;
    {
        std::lock_guard lock(state_->mutex);
        state_->shuttingDown = true;
        joining.swap(state_->threads);
    }
    state_->condition.notify_all();
    for (auto& thread : joining) {
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach(); // released by one of its own operations
        else
            thread.join();
    }
}

void OperationQueue::finishInBackground(std::shared_ptr<OperationQueue> queue) {
    if (!queue)
        return;
    queue->cancelAllOperations();
    if (queue->operationCount() == 0)
        return; // its threads are idle: releasing it here costs nothing
    auto& queues = finishingQueues();
    {
        std::lock_guard lock(queues.mutex);
        ++queues.count;
    }
    // Registered anew each time: exit handlers run in the reverse order of their registration, interleaved
    // with the destruction of statics, so this one runs before every static made so far.
    std::atexit(waitForFinishingQueues);
    std::thread([queue = std::move(queue)]() mutable {
        queue.reset();
        auto& queues = finishingQueues();
        {
            std::lock_guard lock(queues.mutex);
            --queues.count;
        }
        queues.condition.notify_all();
    }).detach();
}

void OperationQueue::addOperation(std::shared_ptr<Operation> operation) {
    if (!operation || operation->enqueued_.exchange(true))
        return;
    {
        std::lock_guard lock(state_->mutex);
        state_->waiting.push_back(std::move(operation));
        state_->pending.begin();
        state_->spawnLocked();
    }
    state_->condition.notify_all();
}

std::shared_ptr<Operation> OperationQueue::addOperation(std::function<void(Operation&)> body) {
    auto operation = std::make_shared<Operation>(std::move(body));
    addOperation(operation);
    return operation;
}

void OperationQueue::setMaxConcurrentOperationCount(int count) {
    {
        std::lock_guard lock(state_->mutex);
        state_->maxCount = count;
        state_->spawnLocked();
    }
    state_->condition.notify_all();
}

int OperationQueue::maxConcurrentOperationCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->maxCount;
}

void OperationQueue::cancelAllOperations() {
    std::lock_guard lock(state_->mutex);
    // Waiting operations are skipped when their turn comes; running ones see isCancelled().
    for (auto& operation : state_->waiting)
        operation->cancel();
    for (auto& operation : state_->runningOperations)
        operation->cancel();
}

void OperationQueue::waitUntilAllOperationsAreFinished() {
    std::unique_lock lock(state_->mutex);
    state_->condition.wait(lock, [&] { return state_->waiting.empty() && state_->running == 0; });
}

std::size_t OperationQueue::operationCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->waiting.size() + state_->running;
}

} // namespace fnd
