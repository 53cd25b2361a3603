// Records usage statistics in the event store and uploads them in batches to both server versions.
#pragma once

#include "Base/Network/HVApplicationServices.h"
#include "Base/Network/HVEventManagerServices.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace store {
class Context;
class Coordinator;
} // namespace store
namespace net {
class Reachability;
}
class HVStat;

// One per open event, used on the main thread. Hold it in a shared_ptr: a running upload keeps it alive so
// that the answer still reaches the store.
class HVStatsManager : public HVStatsManaging, public std::enable_shared_from_this<HVStatsManager> {
public:
    // Uploads run as background tasks of the application's services.
    explicit HVStatsManager(HVApplicationServices application = HVApplicationServices::current());
    ~HVStatsManager() override;
    HVStatsManager(const HVStatsManager&) = delete;
    HVStatsManager& operator=(const HVStatsManager&) = delete;

    const std::shared_ptr<store::Coordinator>& persistentStoreCoordinator() const { return coordinator_; }
    // A new coordinator gets a context of its own. Statistics that an upload had taken when the application
    // ended are made waiting again, so that they are sent after all.
    void setPersistentStoreCoordinator(std::shared_ptr<store::Coordinator> coordinator);
    const std::shared_ptr<store::Context>& managedObjectContext() const { return context_; }

    // Statistics waiting for an upload to at least one version.
    std::uint64_t statsCount() const { return statsCount_; }

    // The monitor of the version-3 server's host: nothing is sent while it reports the host unreachable.
    // Without a monitor the host counts as reachable.
    void setHostReach(std::shared_ptr<net::Reachability> reach) { hostReach_ = std::move(reach); }

    // Records a statistic (data may be absent) and uploads once 16 are waiting.
    void addStatCode(const std::string& code, const std::optional<std::string>& data) override;
    void addStatCode(const std::string& code) { addStatCode(code, std::nullopt); }

    // Uploads what waits, to version 3 then version 4; returns how many statistics the two uploads took.
    std::size_t sendStats() override;
    std::size_t v3_sendStats() { return sendStatsToVersion(3); }
    std::size_t v4_sendStats() { return sendStatsToVersion(4); }

    // Now, in whole seconds since 1970.
    static std::int64_t timestamp();
    // "code:..,data:..,date:..", each part only when present (the date when not 0).
    static std::string stringWithStat(const HVStat& stat);
    static std::string stringWithCode(const std::optional<std::string>& code,
                                      const std::optional<std::string>& data, std::int64_t timestamp);
    // One line per kind of item in the visitor's visit plan, joined by ";"; empty when the plan is empty.
    std::string myVisitStats() const;

private:
    struct Upload;
    class UploadDelegate;

    std::size_t sendStatsToVersion(unsigned version);
    void uploadFinished(const Upload& upload, bool accepted);
    void recount();
    bool hostReachable() const;

    HVApplicationServices application_;
    std::shared_ptr<store::Coordinator> coordinator_;
    std::shared_ptr<store::Context> context_;
    std::shared_ptr<net::Reachability> hostReach_;
    std::uint64_t statsCount_ = 0;
};
