// Sends analytics hits to a collection address and keeps those that could not go until they can.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace net {

// Used on the main thread; hits are GET requests whose answers are not read beyond their status.
class AnalyticsTracker {
public:
    // storePath: the file of the offline hits; empty: "Analytics/offline-hits.json" in the Caches root.
    explicit AnalyticsTracker(std::string storePath = {});
    ~AnalyticsTracker();
    AnalyticsTracker(const AnalyticsTracker&) = delete;
    AnalyticsTracker& operator=(const AnalyticsTracker&) = delete;

    static AnalyticsTracker& shared();

    // The site and the address hits go to; every hit carries the site as "s".
    void setSite(std::string siteId, std::string subdomain, std::string collectionURL);
    const std::string& siteId() const;
    const std::string& subdomain() const;
    const std::string& collectionURL() const;

    // Offline mode keeps hits that cannot be sent (no network, a failed request, an error status).
    void setOfflineMode(bool offline);
    void setDebug(bool debug);
    // Whether the collection host can be reached now; without it, it always counts as reachable.
    void setReachable(std::function<bool()> reachable);

    using Parameters = std::vector<std::pair<std::string, std::string>>;
    // Dropped while no site is set.
    void sendHit(const Parameters& parameters);
    // Sends the kept hits; each is forgotten once the collection host has taken it. Returns how many went.
    std::size_t sendOfflineHits();
    std::size_t offlineHitCount() const;
    // Hits on their way now.
    std::size_t runningHits() const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

} // namespace net
