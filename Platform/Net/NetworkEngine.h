// An HTTP engine for one host: makes operations from a path, parameters, a method and an SSL flag, and runs
// the queued ones a few at a time on its run loop, where their handlers are called.
#pragma once

#include "Platform/Net/NetworkOperation.h"

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace fnd {
class RunLoop;
}

namespace net {

class NetworkEngine : public std::enable_shared_from_this<NetworkEngine> {
public:
    // `hostName` may carry a port and a base path ("example.com:8443/v3"); every operation gets `headers`.
    // The loop is the main run loop when null.
    static std::shared_ptr<NetworkEngine> make(std::string hostName, Headers headers = {},
                                               fnd::RunLoop* loop = nullptr);
    NetworkEngine(std::string hostName, Headers headers, fnd::RunLoop* loop);
    // Cancels the operations it still holds.
    ~NetworkEngine();
    NetworkEngine(const NetworkEngine&) = delete;
    NetworkEngine& operator=(const NetworkEngine&) = delete;

    const std::string& hostName() const { return hostName_; }
    // "http(s)://" the host, then the path.
    std::string urlForPath(const std::string& path, bool ssl) const;

    std::shared_ptr<NetworkOperation> operationWithPath(const std::string& path, Parameters parameters = {},
                                                        std::string method = "GET", bool ssl = false) const;
    std::shared_ptr<NetworkOperation> operationWithURLString(std::string url, Parameters parameters = {},
                                                             std::string method = "GET") const;

    // Queues the operation; it starts on the loop once fewer than the limit run. The engine holds it until
    // it ends or is cancelled.
    void enqueueOperation(const std::shared_ptr<NetworkOperation>& operation);
    void cancelAllOperations();
    std::size_t maxConcurrentOperations() const { return limit_; }
    void setMaxConcurrentOperations(std::size_t limit) { limit_ = limit ? limit : 1; }
    // Queued and running.
    std::size_t operationCount() const { return queued_.size() + running_.size(); }

private:
    void scheduleStart();
    void startQueued();
    void forget(const NetworkOperation& operation);

    std::string hostName_;
    Headers headers_;
    fnd::RunLoop* loop_;
    std::size_t limit_ = 4;
    bool startPosted_ = false;
    std::deque<std::shared_ptr<NetworkOperation>> queued_;
    std::vector<std::shared_ptr<NetworkOperation>> running_;
};

} // namespace net
