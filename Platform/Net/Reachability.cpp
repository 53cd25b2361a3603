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

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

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

// A monitor, as the watcher sees it.
class Watched {
public:
    // Probes the host and calls back when its reachability changed (or on the first probe of a notifier).
    virtual void probeAndNotify() = 0;

protected:
    ~Watched() = default;
};

struct Reachability::Impl final : Watched {
    Reachability* owner = nullptr;
    std::string host;
    Probe probe;
    std::mutex mutex;
    Callback reachable, unreachable;
    std::optional<Status> status; // last status seen by the notifier
    bool notifying = false;

    void probeAndNotify() override;
};

namespace {

using WatchClock = std::chrono::steady_clock;

// One thread watches the network for every monitor whose notifier runs (a start has two: the application's
// server and the analytics collection), rather than a thread, a netlink socket and a heap of its own for
// each. It probes a monitor when its notifier starts, on refresh(), every interval of its own, and every
// monitor on a change of the system's interfaces or addresses. Started with the first notifier, it stays for
// the process.
class Watcher {
public:
    static Watcher& shared() {
        static auto* watcher = new Watcher; // never destroyed: its thread may outlive the statics
        return *watcher;
    }

    bool add(Watched* monitor, double interval) {
        std::lock_guard lock(mutex_);
        if (wakeFd_ < 0) {
            wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
            if (wakeFd_ < 0)
                return false;
            std::thread thread([this] { run(); });
            threadId_ = thread.get_id();
            thread.detach();
        }
        monitors_.push_back({monitor, interval, true, WatchClock::time_point::max()});
        wake();
        return true;
    }

    // No probe or callback of the monitor runs once this returns (unless called from one of its callbacks).
    void remove(Watched* monitor) {
        std::unique_lock lock(mutex_);
        std::erase_if(monitors_, [monitor](const Entry& entry) { return entry.monitor == monitor; });
        if (std::this_thread::get_id() != threadId_)
            idle_.wait(lock, [&] { return busy_ != monitor; });
    }

    void refresh(Watched* monitor) {
        std::lock_guard lock(mutex_);
        for (Entry& entry : monitors_)
            if (entry.monitor == monitor)
                entry.probeNow = true;
        wake();
    }

private:
    struct Entry {
        Watched* monitor;
        double interval;
        bool probeNow;
        WatchClock::time_point next;
    };

    void wake() {
        uint64_t one = 1;
        [[maybe_unused]] auto written = write(wakeFd_, &one, sizeof one);
    }

    // The monitor due first, or null with the milliseconds until one is due (-1: none has an interval).
    Watched* takeDue(int& timeout) {
        auto now = WatchClock::now();
        auto soonest = WatchClock::time_point::max();
        for (Entry& entry : monitors_) {
            if (entry.probeNow || entry.next <= now) {
                entry.probeNow = false;
                entry.next = entry.interval > 0 ? now + std::chrono::duration_cast<WatchClock::duration>(
                                                            std::chrono::duration<double>(entry.interval))
                                                : WatchClock::time_point::max();
                return entry.monitor;
            }
            soonest = std::min(soonest, entry.next);
        }
        timeout = soonest == WatchClock::time_point::max()
                      ? -1
                      : int(std::chrono::ceil<std::chrono::milliseconds>(soonest - now).count());
        return nullptr;
    }

    void run() {
        // Link and address changes of the system wake the watcher early.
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
        std::unique_lock lock(mutex_);
        for (;;) {
            int timeout = -1;
            if (Watched* due = takeDue(timeout)) {
                // A probe may wait on name resolution: other monitors are added, refreshed and removed
                // meanwhile.
                busy_ = due;
                lock.unlock();
                due->probeAndNotify();
                lock.lock();
                busy_ = nullptr;
                idle_.notify_all();
                continue;
            }
            lock.unlock();
            pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {netlink, POLLIN, 0}};
            poll(fds, netlink >= 0 ? 2 : 1, timeout);
            uint64_t count;
            while (read(wakeFd_, &count, sizeof count) > 0) {
            }
            bool changed = false;
            char buffer[4096];
            if (netlink >= 0)
                while (recv(netlink, buffer, sizeof buffer, 0) > 0)
                    changed = true;
            lock.lock();
            if (changed)
                for (Entry& entry : monitors_)
                    entry.probeNow = true;
        }
    }

    std::mutex mutex_;
    std::condition_variable idle_;
    std::vector<Entry> monitors_;
    Watched* busy_ = nullptr; // the monitor being probed or called back
    std::thread::id threadId_;
    int wakeFd_ = -1;
};

} // namespace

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
        if (impl_->notifying && impl_->status)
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
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->notifying)
            return true;
        impl_->notifying = true;
    }
    if (Watcher::shared().add(impl_.get(), interval))
        return true;
    std::lock_guard lock(impl_->mutex);
    impl_->notifying = false;
    return false;
}

void Reachability::stopNotifier() {
    {
        std::lock_guard lock(impl_->mutex);
        if (!impl_->notifying)
            return;
    }
    Watcher::shared().remove(impl_.get());
    std::lock_guard lock(impl_->mutex);
    impl_->notifying = false;
    impl_->status.reset();
}

void Reachability::refresh() {
    bool notifying;
    {
        std::lock_guard lock(impl_->mutex);
        notifying = impl_->notifying;
    }
    if (notifying)
        Watcher::shared().refresh(impl_.get());
}

void Reachability::Impl::probeAndNotify() {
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
    // The monitor outlives this call: stopNotifier() waits for it before destruction.
    if (callback)
        callback(*owner);
}

} // namespace net
