// What screens ask of the running application (event manager, statistics, analytics, ads, application
// delegate), installed by the application delegate; the default answers that no event is running.
#pragma once

#include "Base/Model/HVAdInfo.h"
#include "Base/Model/HVAdSet.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class HVAppConfig;
class HVEvent;
class HVUploadQueue;
class HVNotification;
namespace store {
class Context;
class Object;
} // namespace store
namespace ui {
class NavigationController;
}

class HVScreenServices {
public:
    virtual ~HVScreenServices() = default;

    static std::shared_ptr<HVScreenServices> shared();
    // Null puts the default (no event running) back.
    static void setShared(std::shared_ptr<HVScreenServices> services);

    // The running event manager.
    virtual bool hasEventManager() const { return false; }
    // Identity of the event manager, the sender of "HVEventManagerNotificationDidSave".
    virtual const void* eventManagerObject() const { return nullptr; }
    virtual std::optional<std::int64_t> eventId() const { return std::nullopt; }
    virtual std::shared_ptr<HVEvent> event() const { return nullptr; }
    virtual std::shared_ptr<store::Context> managedObjectContext() const { return nullptr; }
    // An update check; with a threshold it is skipped when the last check is less than 120 s old.
    virtual void checkUpdateWithThreshold(bool threshold) { (void)threshold; }
    // Applies a downloaded update; whether it started.
    virtual bool applyUpdate() { return false; }
    virtual void saveContext() {}
    // The object of the entity with that "id" in the main context (the last found), or none.
    virtual std::shared_ptr<store::Object> itemOfType(std::string_view entityName, std::int64_t identifier) const;
    // The push handed over at launch, outside the main context.
    virtual std::shared_ptr<HVNotification> notification() const { return nullptr; }
    virtual void setNotification(std::shared_ptr<HVNotification> notification) { (void)notification; }

    // Usage statistics of the running event.
    virtual void addStatCode(const std::string& code, const std::optional<std::string>& data) {
        (void)code;
        (void)data;
    }
    // Analytics pages and ad hits.
    virtual void sendPage(const std::string& name, std::uint64_t subsite,
                          const std::vector<std::string>& categories) {
        (void)name;
        (void)subsite;
        (void)categories;
    }
    // An analytics click: its name, click type, subsite and categories.
    virtual void sendClick(const std::string& name, int type, std::uint64_t subsite,
                           const std::vector<std::string>& categories) {
        (void)name;
        (void)type;
        (void)subsite;
        (void)categories;
    }
    virtual void sendAdvertisement(const HVAdInfo& ad, bool portrait, const std::string& moduleName) {
        (void)ad;
        (void)portrait;
        (void)moduleName;
    }
    // The analytics hit of a global search: its text and how many results one kind gave.
    virtual void sendSearch(const std::string& text, std::int64_t resultCount) {
        (void)text;
        (void)resultCount;
    }

    // Ads: whether the event has an ads manager, the set for a module (none without configuration), counting
    // a shown ad, downloading the event's ads again.
    virtual bool hasAdsManager() const { return false; }
    virtual std::optional<HVAdSet> adsForModuleNamed(const std::string& name) const {
        (void)name;
        return std::nullopt;
    }
    virtual void moduleNamedDidShowAd(const std::string& name, const HVAdInfo& ad) {
        (void)name;
        (void)ad;
    }
    virtual void downloadAds() {}

    // Application delegate.
    virtual std::shared_ptr<HVAppConfig> config() const;
    // The application's root navigation controller; by default the one the first window that has one shows.
    virtual std::shared_ptr<ui::NavigationController> navigationController() const;
    virtual void registerForRemoteNotification() {}
    virtual void sendRemoteNotificationToken() {}
    // Takes the pending handler of an opened application URL (its handle action), leaving none.
    virtual std::function<void()> takeUrlHandler() { return {}; }
    virtual void launchEventId(std::int64_t eventId) { (void)eventId; }
    // Starts beacon monitoring when the event has a beacon module.
    virtual void startBeaconMonitoringIfNeeded() {}
    // Stops and starts the beacon monitor again (the options panel pauses it while its keyboard shows).
    virtual void stopBeaconMonitoring() {}
    virtual void startBeaconMonitoring() {}
    // Forgets what the beacon monitor saw and starts it afresh (the service text of the global search).
    virtual void resetBeaconMonitoring() {}
    // Shows the sponsor window of the event.
    virtual void showSponsorWindow() {}
    // Whether a camera can read codes (a capture device, or the simulated camera).
    virtual bool isCameraAvailable() const { return false; }
    // The application's persistent queue of uploads; none when no event runs yet.
    virtual std::shared_ptr<HVUploadQueue> uploadQueue() const { return nullptr; }
};
