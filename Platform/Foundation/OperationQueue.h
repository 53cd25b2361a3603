// Operations run on threads of their own, at most N at a time, each cancellable from outside and checking
// its own cancellation from inside.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace fnd {

namespace detail {
struct OperationQueueState;
}

class Operation {
public:
    Operation() = default;
    // An operation whose work is `body`, called with the operation so that it can check isCancelled().
    explicit Operation(std::function<void(Operation&)> body);
    virtual ~Operation();
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

    // Asks the operation to stop. An operation not yet started never starts; a running one sees
    // isCancelled(). Either way its completion does not run: a cancelled operation reports nothing.
    void cancel();
    bool isCancelled() const { return cancelled_.load(); }
    bool isExecuting() const { return executing_.load(); }
    bool isFinished() const { return finished_.load(); }

    // Runs on the operation's thread after its work, unless the operation was cancelled by then.
    void setCompletion(std::function<void()> completion);
    // Blocks until the operation finished (or was skipped after a cancel).
    void waitUntilFinished();

protected:
    // The work; the default runs the body given at construction.
    virtual void main();

private:
    friend class OperationQueue;
    friend struct detail::OperationQueueState;
    void start();

    std::function<void(Operation&)> body_;
    std::function<void()> completion_;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> executing_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> enqueued_{false};
};

class OperationQueue {
public:
    // -1: as many at once as there are processors.
    static constexpr int kDefaultMaxConcurrentOperationCount = -1;

    // `name` says whose operations they are when a settle() waits for them.
    explicit OperationQueue(int maxConcurrentOperationCount = kDefaultMaxConcurrentOperationCount,
                            std::string name = "operation queue");
    // Cancels the operations still waiting and waits for the running ones.
    ~OperationQueue();
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    // Queues `operation` (once; adding it again, or after it finished, does nothing).
    void addOperation(std::shared_ptr<Operation> operation);
    std::shared_ptr<Operation> addOperation(std::function<void(Operation&)> body);

    // 1 makes the queue serial: operations run one at a time in the order they were added.
    void setMaxConcurrentOperationCount(int count);
    int maxConcurrentOperationCount() const;

    void cancelAllOperations();
    // Blocks until every operation added so far has finished. Not from inside one of the queue's operations.
    void waitUntilAllOperationsAreFinished();
    // Operations waiting or running.
    std::size_t operationCount() const;

    // For an owner that must not wait for its queue: cancels the queue's operations and lets it end on a
    // thread of its own. The process waits for it at exit, before its statics are destroyed, which the
    // operation still running may read.
    static void finishInBackground(std::shared_ptr<OperationQueue> queue);

private:
    std::shared_ptr<detail::OperationQueueState> state_;
};

} // namespace fnd
