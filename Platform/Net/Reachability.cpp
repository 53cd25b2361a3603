#include "Platform/Net/Reachability.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

namespace net {

bool systemHasConnectivity() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    bool found = false;
    for (ifaddrs* entry = list; entry && !found; entry = entry->ifa_next) {
        if (!entry->ifa_addr || (entry->ifa_flags & IFF_LOOPBACK) || !(entry->ifa_flags & IFF_UP) ||
            !(entry->ifa_flags & IFF_RUNNING))
            continue;
        int family = entry->ifa_addr->sa_family;
        found = family == AF_INET || family == AF_INET6;
    }
    freeifaddrs(list);
    return found;
}

bool isLoopbackHost(std::string_view host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    if (host == "localhost" || host == "::1")
        return true;
    in_addr address{};
    std::string text(host);
    return inet_pton(AF_INET, text.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

struct Reachability::Impl {
    Reachability* owner = nullptr;
    std::string host;
    Probe probe;
    std::mutex mutex;
    Callback reachable, unreachable;
    std::optional<Status> status; // last status seen by the notifier
    std::thread thread;
    int wakeFd = -1;
    std::atomic<bool> stopping{false};

    void run(double interval);
};

Reachability::Reachability(std::string host, Probe probe) : impl_(std::make_unique<Impl>()) {
    impl_->owner = this;
    impl_->host = std::move(host);
    impl_->probe = probe ? std::move(probe) : Probe(&Reachability::defaultProbe);
}

std::shared_ptr<Reachability> Reachability::forHost(std::string host, Probe probe) {
    return std::shared_ptr<Reachability>(new Reachability(std::move(host), std::move(probe)));
}

Reachability::~Reachability() {
    stopNotifier();
}

Reachability::Status Reachability::defaultProbe(const std::string& host) {
    if (isLoopbackHost(host))
        return Status::ReachableViaWiFi;
    if (host.empty() || !systemHasConnectivity())
        return Status::NotReachable;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &result) != 0)
        return Status::NotReachable;
    freeaddrinfo(result);
    // Linux does not tell a cellular link from another one here.
    return Status::ReachableViaWiFi;
}

const std::string& Reachability::host() const {
    return impl_->host;
}

Reachability::Status Reachability::currentStatus() {
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->thread.joinable() && impl_->status)
            return *impl_->status;
    }
    return impl_->probe(impl_->host);
}

void Reachability::setReachableCallback(Callback callback) {
    std::lock_guard lock(impl_->mutex);
    impl_->reachable = std::move(callback);
}

void Reachability::setUnreachableCallback(Callback callback) {
    std::lock_guard lock(impl_->mutex);
    impl_->unreachable = std::move(callback);
}

bool Reachability::startNotifier(double interval) {
    if (impl_->thread.joinable())
        return true;
    impl_->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (impl_->wakeFd < 0)
        return false;
    impl_->stopping = false;
    impl_->thread = std::thread([this, interval] { impl_->run(interval); });
    return true;
}

void Reachability::stopNotifier() {
    if (!impl_->thread.joinable())
        return;
    impl_->stopping = true;
    refresh();
    impl_->thread.join();
    close(impl_->wakeFd);
    impl_->wakeFd = -1;
    std::lock_guard lock(impl_->mutex);
    impl_->status.reset();
}

void Reachability::refresh() {
    if (impl_->wakeFd >= 0) {
        uint64_t one = 1;
        [[maybe_unused]] auto written = write(impl_->wakeFd, &one, sizeof one);
    }
}

void Reachability::Impl::run(double interval) {
    // Link and address changes of the system wake the notifier early.
    int netlink = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (netlink >= 0) {
        sockaddr_nl address{};
        address.nl_family = AF_NETLINK;
        address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE;
        if (bind(netlink, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(netlink);
            netlink = -1;
        }
    }
    while (!stopping) {
        Status now = probe(host);
        Callback callback;
        {
            std::lock_guard lock(mutex);
            bool wasReachable = status && *status != Status::NotReachable;
            bool isReachable = now != Status::NotReachable;
            if (!status || wasReachable != isReachable)
                callback = isReachable ? reachable : unreachable;
            status = now;
        }
        // The monitor outlives this thread: stopNotifier() joins it before destruction.
        if (callback && !stopping)
            callback(*owner);
        pollfd fds[2] = {{wakeFd, POLLIN, 0}, {netlink, POLLIN, 0}};
        poll(fds, netlink >= 0 ? 2 : 1, interval > 0 ? static_cast<int>(interval * 1000) : -1);
        uint64_t count;
        while (read(wakeFd, &count, sizeof count) > 0) {
        }
        char buffer[4096];
        if (netlink >= 0)
            while (recv(netlink, buffer, sizeof buffer, 0) > 0) {
            }
    }
    if (netlink >= 0)
        close(netlink);
}

} // namespace net
