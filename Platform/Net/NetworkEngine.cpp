/*
 * Creates operations for one host and runs a limited number of them at a time, in the order they
 * were queued. Enqueuing posts a start to the run loop; each operation that finishes or is
 * cancelled leaves the lists and makes room for the next. Callbacks hold the engine weakly, which
 * needs an engine owned by a shared_ptr, as make returns: otherwise the posted start finds no
 * engine and nothing runs.
 */
#include "Platform/Net/NetworkEngine.h"

#include "Platform/Foundation/RunLoop.h"

#include <algorithm>

namespace net {

std::shared_ptr<NetworkEngine> NetworkEngine::make(std::string hostName, Headers headers,
                                                   fnd::RunLoop* loop) {
    return std::make_shared<NetworkEngine>(std::move(hostName), std::move(headers), loop);
}

NetworkEngine::NetworkEngine(std::string hostName, Headers headers, fnd::RunLoop* loop)
    : hostName_(std::move(hostName)), headers_(std::move(headers)),
      loop_(loop ? loop : &fnd::RunLoop::main()) {}

NetworkEngine::~NetworkEngine() {
    cancelAllOperations();
}

std::string NetworkEngine::urlForPath(const std::string& path, bool ssl) const {
    std::string host = hostName_;
    while (!host.empty() && host.back() == '/')
        host.pop_back();
    std::string tail = path;
    while (!tail.empty() && tail.front() == '/')
        tail.erase(tail.begin());
    return (ssl ? "https://" : "http://") + host + (tail.empty() ? "" : "/" + tail);
}

std::shared_ptr<NetworkOperation> NetworkEngine::operationWithPath(const std::string& path,
                                                                   Parameters parameters, std::string method,
                                                                   bool ssl) const {
    return operationWithURLString(urlForPath(path, ssl), std::move(parameters), std::move(method));
}

// Adds the engine's headers but does not queue the operation; that takes a call to
// enqueueOperation.
std::shared_ptr<NetworkOperation>
NetworkEngine::operationWithURLString(std::string url, Parameters parameters, std::string method) const {
    auto operation =
        std::make_shared<NetworkOperation>(std::move(url), std::move(parameters), std::move(method));
    operation->addHeaders(headers_);
    return operation;
}

void NetworkEngine::enqueueOperation(const std::shared_ptr<NetworkOperation>& operation) {
    if (!operation || operation->isFinished() || operation->isExecuting())
        return;
    // The same operation queued twice would be started twice.
    if (std::find(queued_.begin(), queued_.end(), operation) != queued_.end())
        return;
    std::weak_ptr<NetworkEngine> weak = weak_from_this();
    // A cancelled operation may have been running, so its slot is offered to the next one in the
    // queue.
    operation->setCancelObserver([weak](NetworkOperation& cancelled) {
        if (auto engine = weak.lock()) {
            engine->forget(cancelled);
            engine->scheduleStart();
        }
    });
    queued_.push_back(operation);
    scheduleStart();
}

void NetworkEngine::scheduleStart() {
    // Started from the loop, so that no caller is called back from inside its own call.
    if (startPosted_ || queued_.empty())
        return;
    // Enqueuing five operations in one turn of the loop posts a single start, which then takes as
    // many as the limit allows.
    startPosted_ = true;
    std::weak_ptr<NetworkEngine> weak = weak_from_this();
    loop_->post([weak] {
        if (auto engine = weak.lock()) {
            // Cleared before starting, so that an operation enqueued meanwhile can post a new
            // start.
            engine->startPosted_ = false;
            engine->startQueued();
        }
    });
}

void NetworkEngine::startQueued() {
    std::weak_ptr<NetworkEngine> weak = weak_from_this();
    while (!queued_.empty() && running_.size() < limit_) {
        auto operation = queued_.front();
        queued_.pop_front();
        // Listed as running before start is called, so that forget finds it however early it
        // finishes. With limit_ at 2 and three operations queued, two start here and the third
        // when one of them ends.
        running_.push_back(operation);
        NetworkOperation* raw = operation.get();
        operation->start(loop_, [weak, raw] {
            if (auto engine = weak.lock()) {
                engine->forget(*raw);
                engine->startQueued();
            }
        });
    }
}

// Compares by identity and looks in both lists, since a cancelled operation may be waiting or
// running.
void NetworkEngine::forget(const NetworkOperation& operation) {
    auto same = [&](const std::shared_ptr<NetworkOperation>& held) { return held.get() == &operation; };
    queued_.erase(std::remove_if(queued_.begin(), queued_.end(), same), queued_.end());
    running_.erase(std::remove_if(running_.begin(), running_.end(), same), running_.end());
}

// The copy keeps the operations alive while the lists are emptied. Observers are removed before
// cancelling so that no cancellation comes back here to change the lists or schedule a start.
void NetworkEngine::cancelAllOperations() {
    auto all = std::vector<std::shared_ptr<NetworkOperation>>(queued_.begin(), queued_.end());
    all.insert(all.end(), running_.begin(), running_.end());
    queued_.clear();
    running_.clear();
    for (auto& operation : all) {
        operation->setCancelObserver({});
        operation->cancel();
    }
}

} // namespace net
