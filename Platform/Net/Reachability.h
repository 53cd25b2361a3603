// Watches whether one host can be reached, calling back on the network watcher's thread when that changes.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace net {

// True when some interface other than loopback is up and has an address.
bool systemHasConnectivity();
// "localhost", 127.0.0.0/8 and ::1 (with or without brackets).
bool isLoopbackHost(std::string_view host);

class Reachability : public std::enable_shared_from_this<Reachability> {
public:
    enum class Status { NotReachable, ReachableViaWiFi, ReachableViaWWAN };
    // Decides the status of a host; the default follows the system's connectivity and the host's
    // resolvability.
    using Probe = std::function<Status(const std::string& host)>;
    using Callback = std::function<void(Reachability&)>;

    static std::shared_ptr<Reachability> forHost(std::string host, Probe probe = {});
    ~Reachability();
    Reachability(const Reachability&) = delete;
    Reachability& operator=(const Reachability&) = delete;

    static Status defaultProbe(const std::string& host);

    const std::string& host() const;
    // The last status the notifier saw; probes at once while the notifier is not running.
    Status currentStatus();
    bool isReachable() { return currentStatus() != Status::NotReachable; }

    // Called on the network watcher's thread (one for every monitor, serial) when the host becomes reachable
    // or unreachable (and once when the notifier starts). Set them before startNotifier().
    void setReachableCallback(Callback callback);
    void setUnreachableCallback(Callback callback);

    // Starts watching: the watcher probes at once, again on every change of the system's network interfaces or
    // addresses, every `interval` seconds of real time, and on refresh(). No callback runs once
    // stopNotifier() has returned.
    bool startNotifier(double interval = 30);
    void stopNotifier();
    // Asks the notifier to probe again now (tests change what their probe answers, then call this).
    void refresh();

private:
    Reachability(std::string host, Probe probe);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace net
