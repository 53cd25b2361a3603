// Downloads the organiser's ads of an event into its store, prefetches their pictures, tells the screens when
// a new set is ready, answers which ads a module shows, and counts how often each ad was shown.
#pragma once

#include "Base/Core/HVError.h"
#include "Base/Model/HVAdInfo.h"
#include "Base/Model/HVAdSet.h"
#include "Base/Network/HVEventManagerServices.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fnd {
class Value;
}
namespace store {
class Context;
class Coordinator;
} // namespace store
class HVAd;
class HVAdCfg;
class HVAdModule;
class HVConnection;
class HVFileLoader;
class HVRequest;

// One per open event, used on the main thread (its context belongs to it). Hold it in a shared_ptr: the
// download and the picture callbacks reach it weakly.
class HVAdsManager : public HVAdsManaging, public std::enable_shared_from_this<HVAdsManager> {
public:
    // Module name -> (ad id -> displays since the last statistics).
    using ViewCounts = std::map<std::string, std::map<std::string, std::uint64_t>>;

    explicit HVAdsManager(std::int64_t eventId);
    ~HVAdsManager() override;
    HVAdsManager(const HVAdsManager&) = delete;
    HVAdsManager& operator=(const HVAdsManager&) = delete;

    std::int64_t eventId() const { return eventId_; }
    const std::shared_ptr<store::Coordinator>& persistentStoreCoordinator() const { return coordinator_; }
    // A new coordinator gets a context of its own, and the ad set stored there becomes the current one.
    void setPersistentStoreCoordinator(std::shared_ptr<store::Coordinator> coordinator);
    const std::shared_ptr<store::Context>& managedObjectContext() const { return context_; }
    const std::shared_ptr<HVStatsManaging>& statsManager() const { return statsManager_; }
    void setStatsManager(std::shared_ptr<HVStatsManaging> stats) { statsManager_ = std::move(stats); }
    // Whether the device is held upright now, for the analytics of each display; upright without one.
    void setPortraitSource(std::function<bool()> portrait) { portrait_ = std::move(portrait); }
    // The current ad set; none while a new one waits for its pictures, or when none was ever stored.
    const std::shared_ptr<HVAdModule>& adModule() const { return adModule_; }
    HVFileLoader& fileLoader() { return *fileLoader_; }

    // Asks the server for the ads, with the version of the current set.
    void downloadAds();
    // Downloads whose answer has been dealt with: imported, reported, or left (empty, failed).
    std::size_t repliesHandled() const { return repliesHandled_; }

    // The placement whose module is the name (compared with case); the last one fetched when several match.
    std::shared_ptr<HVAdCfg> adCfgForModuleNamed(const std::string& name);
    // The ads the placement lists, in the store's order; ids it lists that are not there are skipped. None
    // when it lists nothing.
    std::optional<std::vector<std::shared_ptr<HVAd>>> adsForAdCfg(const HVAdCfg& cfg);
    // Both as values: none without a placement for the module.
    std::optional<HVAdSet> adSetForModuleNamed(const std::string& name);

    // One display of the ad in the module: counted, and sent as an analytics impression.
    void moduleNamedDidShowAd(const std::string& moduleName, const HVAdInfo& ad);
    const ViewCounts& adsViewCountForAdIdForModule() const { return viewCounts_; }

    // Turns the counts into "ADVERTCOUNT" statistics and empties them.
    void addStatistics() override;
    void addStatisticsWithModuleName(const std::string& moduleName);
    // "<ad id>__<module>__<count>"; nothing without a count.
    void addStatisticsWithAvertisementIdentifier(const std::string& adId, const std::string& moduleName,
                                                 std::optional<std::uint64_t> count);

    // Replaces the stored ads by the reply's. The new set is imported first: a reply that fails leaves the
    // stored ads and the current set as they were.
    [[nodiscard]] bool parseJSON(const fnd::Value& json, unsigned version, std::optional<HVError>* error);

    // The ads reply and the picture callbacks.
    void connectionDidFinishLoading(HVConnection& connection);
    void connectionDidFail();
    void didLoadFile(const std::string& url);
    void didFailToLoadFileAtURL(const std::string& url);

    static HVAdInfo adInfo(const HVAd& ad);

private:
    class Relay;
    const std::shared_ptr<Relay>& relay();

    void replyDidDecode(const HVRequest& request, const std::string& text, const fnd::Value& json,
                        bool decoded);
    void pictureDidEnd();
    void finish();
    void save();

    std::int64_t eventId_;
    std::shared_ptr<store::Coordinator> coordinator_;
    std::shared_ptr<store::Context> context_;
    std::shared_ptr<HVStatsManaging> statsManager_;
    std::function<bool()> portrait_;
    std::shared_ptr<HVAdModule> adModule_;
    // The set just imported, until its pictures are in.
    std::shared_ptr<HVAdModule> importedModule_;
    std::unique_ptr<HVFileLoader> fileLoader_;
    std::shared_ptr<Relay> relay_;
    ViewCounts viewCounts_;
    std::size_t repliesHandled_ = 0;
};
