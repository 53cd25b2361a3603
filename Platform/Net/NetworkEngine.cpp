#include "Platform/Net/NetworkEngine.h"

#include "Platform/Foundation/RunLoop.h"

#include <algorithm>

namespace net {

std::shared_ptr<NetworkEngine> NetworkEngine::make(std::string hostName, Headers headers,
                                                   fnd::RunLoop* loop) {
    return std::make_shared<NetworkEngine>(std::move(hostName), std::move(headers), loop);
}

NetworkEngine::NetworkEngine(std::string hostName, Headers headers, fnd::RunLoop* loop)
    : m_hostName(std::move(hostName)), m_headers(std::move(headers)),
      m_loop(loop ? loop : &fnd::RunLoop::main()) {}

NetworkEngine::~NetworkEngine() {
    cancelAllOperations();
}

std::string NetworkEngine::urlForPath(const std::string& path, bool ssl) const {
    std::string host = m_hostName;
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

std::shared_ptr<NetworkOperation>
NetworkEngine::operationWithURLString(std::string url, Parameters parameters, std::string method) const {
    auto operation =
        std::make_shared<NetworkOperation>(std::move(url), std::move(parameters), std::move(method));
    operation->addHeaders(m_headers);
    return operation;
}

void NetworkEngine::enqueueOperation(const std::shared_ptr<NetworkOperation>& operation) {
    if (!operation || operation->isFinished() || operation->isExecuting())
        return;
    if (std::find(m_queued.begin(), m_queued.end(), operation) != m_queued.end())
        return;
    std::weak_ptr<NetworkEngine> weak = weak_from_this();
    operation->setCancelObserver([weak](NetworkOperation& cancelled) {
        if (auto engine = weak.lock()) {
            engine->forget(cancelled);
            engine->scheduleStart();
        }
    });
    m_queued.push_back(operation);
    scheduleStart();
}

void NetworkEngine::scheduleStart() {
    // Started from the loop, so that no caller is called back from inside its own call.
    if (m_startPosted || m_queued.empty())
        return;
    m_startPosted = true;
    std::weak_ptr<NetworkEngine> weak = weak_from_this();
    m_loop->post([weak] {
        if (auto engine = weak.lock()) {
            engine->m_startPosted = false;
            engine->startQueued();
        }
    });
}

void NetworkEngine::startQueued() {
    std::weak_ptr<NetworkEngine> weak = weak_from_this();
    while (!m_queued.empty() && m_running.size() < m_limit) {
        auto operation = m_queued.front();
        m_queued.pop_front();
        m_running.push_back(operation);
        NetworkOperation* raw = operation.get();
        operation->start(m_loop, [weak, raw] {
            if (auto engine = weak.lock()) {
                engine->forget(*raw);
                engine->startQueued();
            }
        });
    }
}

void NetworkEngine::forget(const NetworkOperation& operation) {
    auto same = [&](const std::shared_ptr<NetworkOperation>& held) { return held.get() == &operation; };
    m_queued.erase(std::remove_if(m_queued.begin(), m_queued.end(), same), m_queued.end());
    m_running.erase(std::remove_if(m_running.begin(), m_running.end(), same), m_running.end());
}

void NetworkEngine::cancelAllOperations() {
    auto all = std::vector<std::shared_ptr<NetworkOperation>>(m_queued.begin(), m_queued.end());
    all.insert(all.end(), m_running.begin(), m_running.end());
    m_queued.clear();
    m_running.clear();
    for (auto& operation : all) {
        operation->setCancelObserver({});
        operation->cancel();
    }
}

} // namespace net
