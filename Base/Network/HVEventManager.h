// The controller of the one open event: its store and main context, the first start (download or shipped
// data), the import and merge of every download, the prefetch of its files, update checks and the stop.
#pragma once

#include "Base/Network/HVApplicationServices.h"
#include "Base/Network/HVConnection.h"
#include "Base/Network/HVEventManagerServices.h"
#include "Base/Network/HVEventParser.h"
#include "Base/Network/HVLoadingWindowInterface.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class HVEvent;
class HVEventManager;
class HVFileLoader;
class HVFileLoaderDelegate;
class HVNotification;
namespace fnd {
class OperationQueue;
}
namespace store {
class Context;
class Coordinator;
class Model;
class Object;
} // namespace store

// Posted on the main thread, sender the manager, after each save of an import was merged into the main
// context.
inline constexpr const char* HVEventManagerNotificationDidSave = "HVEventManagerNotificationDidSave";
// The largest event or modules text, downloaded or shipped, once decoded: about twice the largest event
// known. A longer one fails its download or its unpacking.
inline constexpr std::int64_t HVMaximumEventTextSize = std::int64_t(128) << 20;
// User defaults: "<key>.<eventId>" holds the date of the event's last update check.
inline constexpr const char* HVEventManagerLastUpdateKey = "HVEventManagerLastUpdateKey";
// User defaults: YES silences the alert about an update check without network.
inline constexpr const char* HVEventManagerDoNotShowNetworkAlertView =
    "HVEventManagerDoNotShowNetworkAlertView";

// Why the last first start or update failed, for the words the visitor is told.
enum class HVEventManagerFailure {
    None,
    Network,        // no answer: the connection failed or timed out
    Server,         // an answer that is no success (not 2xx); nothing of it is read
    UnreadableData, // an answer too large once decoded, badly compressed, not text, or not event data
    Storage,        // the device's storage is full
};

// The application delegate's side; both calls come on the main thread.
class HVEventManagerDelegate {
public:
    virtual ~HVEventManagerDelegate() = default;
    // The event is in the store; a first download, if any, is over with its prefetch.
    virtual void eventManagerDidStart(HVEventManager& /*manager*/) {}
    // The first download or its import failed (for lack of storage when the manager's
    // failedForLackOfStorage() says so).
    virtual void eventManagerFailedToStart(HVEventManager& /*manager*/) {}
    // An update check found no network and the visitor has not silenced this notice (the user default
    // HVEventManagerDoNotShowNetworkAlertView): the delegate tells the visitor.
    virtual void eventManagerUpdateFailedNoNetwork(HVEventManager& /*manager*/) {}
    // An update the server announced failed because the server answered its download with a failure or with
    // data that could not be read (the manager's failure() says which); the stored event stays as it was.
    // Once per manager. (A failed check itself ends silently, with nothing changed.)
    virtual void eventManagerUpdateFailed(HVEventManager& /*manager*/) {}
    // The event's store was damaged and set aside, and the visitor's own data carried into a new one: the
    // delegate shows `message` (what could not be kept) once.
    virtual void eventManagerRecoveredDamagedStore(HVEventManager& /*manager*/, const std::string& /*message*/) {}
    // A statement found the open store damaged: the delegate shows `message` (the store is rebuilt at the
    // next start), once per manager.
    virtual void eventManagerFoundDamagedStore(HVEventManager& /*manager*/, const std::string& /*message*/) {}
};

// The steps of the download and update protocol, carried as each connection's context.
enum HVEventManagerConnectionContext : unsigned {
    HVEventManagerContextEvent = 1,         // POST "data/event" (API 3)
    HVEventManagerContextUpdateFile = 2,    // GET of the update file
    HVEventManagerContextIsUpdated = 3,     // POST "data/isupdated" (API 3)
    HVEventManagerContextModules = 4,       // GET "v<api>/events/<id>/full"
    HVEventManagerContextUpdateModules = 5, // GET "v<api>/events/<id>/full[/<modulesVersion>]"
    HVEventManagerContextModulesUpdated = 6 // GET "v<api>/events/<id>/isupdated/<modulesVersion>"
};

class HVEventManager : public HVEventParserDelegate,
                       public HVConnectionDelegate,
                       public HVLoadingWindowDelegate,
                       public std::enable_shared_from_this<HVEventManager> {
public:
    // Reads the configured API version and observes the application's foreground and background through the
    // application's services.
    static std::shared_ptr<HVEventManager>
    create(HVApplicationServices application = HVApplicationServices::current());
    ~HVEventManager() override;
    HVEventManager(const HVEventManager&) = delete;
    HVEventManager& operator=(const HVEventManager&) = delete;

    // The services above this layer, installed once by the application: made by start() for each manager.
    using StatsManagerFactory =
        std::function<std::shared_ptr<HVStatsManaging>(std::shared_ptr<store::Coordinator> coordinator)>;
    using AdsManagerFactory = std::function<std::shared_ptr<HVAdsManaging>(
        std::int64_t eventId, std::shared_ptr<store::Coordinator> coordinator,
        std::shared_ptr<HVStatsManaging> stats)>;
    static void setStatsManagerFactory(StatsManagerFactory factory);
    static void setAdsManagerFactory(AdsManagerFactory factory);

    std::shared_ptr<HVEventManagerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<HVEventManagerDelegate> delegate) { delegate_ = std::move(delegate); }
    std::int64_t eventId() const { return eventId_; }
    void setEventId(std::int64_t eventId) { eventId_ = eventId; }
    bool shouldSkipSplash() const { return skipSplash_; }
    void setSkipSplash(bool skip) { skipSplash_ = skip; }
    // The push handed over at launch; the menu handles and clears it.
    const std::shared_ptr<HVNotification>& notification() const { return notification_; }
    void setNotification(std::shared_ptr<HVNotification> notification) {
        notification_ = std::move(notification);
    }

    // The event in the main context, fetched until found and then kept.
    std::shared_ptr<HVEvent> event();
    // The store of the event: model "Event", "event.sqlite" in the event's cache folder. Made on first use.
    std::shared_ptr<const store::Model> managedObjectModel();
    std::shared_ptr<store::Coordinator> persistentStoreCoordinator();
    // The main context (main thread only), null when there is no coordinator.
    std::shared_ptr<store::Context> managedObjectContext();
    std::shared_ptr<HVStatsManaging> statsManager() const { return statsManager_; }
    std::shared_ptr<HVAdsManaging> adsManager() const { return adsManager_; }

    // The last object of that entity with that "id", or null. Main thread only.
    std::shared_ptr<store::Object> itemOfType(std::string_view entityName, std::int64_t identifier);
    // The same in the given context, on its thread.
    static std::shared_ptr<store::Object> itemOfType(store::Context& context, std::string_view entityName,
                                                     std::int64_t identifier);
    // Saves the main context when it has changes; a failure is logged and the changes stay.
    void saveContext();

    // The first start: event in the store, shipped data or first download. Main thread.
    void start();
    // Records the up time, saves, turns ad displays into statistics and sends the statistics.
    void stop();
    // Stops everything in flight; reports nothing afterwards.
    void cancel();

    // Update protocol. A check with threshold is skipped within 120 s of the last check of this event.
    void checkUpdateWithThreshold(bool threshold);
    // Imports a downloaded update when nothing else runs; true when an import started.
    bool applyUpdate();

    // Up time of the current foreground period.
    void resetUpTime();
    double upTime() const;
    void addUpTimeStat();

    // State, for the screens and for tests.
    const std::string& apiVersion() const { return apiVersion_; }
    const std::optional<std::string>& eventJSON() const { return eventJSON_; }
    const std::optional<std::string>& modulesJSON() const { return modulesJSON_; }
    const std::optional<std::string>& updateFile() const { return updateFile_; }
    bool updateModules() const { return updateModules_; }
    bool performUpdate() const { return performUpdate_; }
    bool isCheckingUpdate() const { return checkingUpdate_; }
    bool isApplyingUpdate() const { return applyingUpdate_; }
    // Whether the last import failed because the device's storage is full; the space it had taken is given
    // back by then.
    bool failedForLackOfStorage() const { return failedForLackOfStorage_; }
    // Why the last first start or update failed (None while nothing failed).
    HVEventManagerFailure failure() const { return failure_; }
    const std::shared_ptr<HVLoadingWindowInterface>& loadingWindow() const { return loadingWindow_; }
    const std::shared_ptr<HVConnection>& connection() const { return connection_; }
    // Imports queued or running.
    std::size_t pendingImportCount() const;

    // The entities that hold the visitor's own data: checked at every open of the store and carried over when
    // a damaged store is set aside.
    static const std::vector<std::string>& visitorEntities();
    // What the visitor is told when a damaged store was set aside, from what could not be carried over.
    static std::string damagedStoreMessage(const std::set<std::string>& lostEntities);

    // The text of a shipped bzip2 file: empty when it is no whole bzip2 stream, nothing when unreadable.
    static std::optional<std::string> loadEmbeddedFile(const std::string& path);

    // Application state.
    void applicationWillEnterForeground();
    void applicationDidEnterBackground();

    // HVEventParserDelegate
    void eventParserState(HVEventParser& parser, const std::optional<std::string>& state) override;
    void eventParserWillSave(HVEventParser& parser) override;
    void eventParserDidSave(HVEventParser& parser) override;
    void eventParserSucceded(HVEventParser& parser) override;
    void eventParserFailed(HVEventParser& parser) override;
    // HVConnectionDelegate
    void connectionDidFinishLoading(HVConnection& connection) override;
    void connectionDidFailWithError(HVConnection& connection, const net::Error& error) override;
    void connectionDidLoadRatio(HVConnection& connection, double ratio) override;
    // HVLoadingWindowDelegate
    void loadingWindowCanceled(HVLoadingWindowInterface& window) override;
    void loadingWindowSkipped(HVLoadingWindowInterface& window) override;
    // Prefetch callbacks: a loaded and a failed file count alike. Files of a loader that was reset since are
    // ignored.
    void fileLoaderDidFinishFile(HVFileLoader& loader, const std::string& url);
    // The loader of the current prefetch, null when none runs.
    HVFileLoader* fileLoader() const { return fileLoader_.get(); }

private:
    HVEventManager();
    void observeApplication();

    void addStore(store::Coordinator& coordinator, const std::string& path);
    void updatePeristentStoreTo6();
    void showLoadingWindow(const std::string& text);
    void hideLoadingWindow();
    void loadEventDataFromBundle();
    void sendConnection(HVRequest request, HVEventManagerConnectionContext context);
    std::string storePath() const;

    // Protocol steps.
    void update();
    void sendUpdateModulesRequest();
    void parseTestUpdateJSON();
    void startParsingEventJSON(std::optional<std::string> eventJSON, std::optional<std::string> modulesJSON,
                               HVConnection* connection);
    void didStart();
    void updateFailed();
    void updateFailedNoNetwork();
    // A step's answer is not to be read (a failure status, data that cannot be read): the start fails, or
    // the update is dropped with the stored event as it was, and the visitor is told why.
    void answerFailed(unsigned context, HVEventManagerFailure failure);
    void tellOfUpdateFailure();
    void updateLoadingStatus();
    void setCheckingUpdate(bool checking);
    void setApplyingUpdate(bool applying);
    void resetFileLoader();
    void failedToStart();
    void storeFoundDamaged();

    std::weak_ptr<HVEventManagerDelegate> delegate_;
    std::int64_t eventId_ = 0;
    bool skipSplash_ = false;
    std::shared_ptr<HVEvent> event_;
    std::shared_ptr<store::Coordinator> coordinator_;
    std::shared_ptr<store::Context> context_;
    std::shared_ptr<HVStatsManaging> statsManager_;
    std::shared_ptr<HVAdsManaging> adsManager_;
    std::shared_ptr<HVNotification> notification_;
    double upTimeStart_ = 0;
    std::shared_ptr<HVLoadingWindowInterface> loadingWindow_;
    std::shared_ptr<HVConnection> connection_;
    std::shared_ptr<fnd::OperationQueue> operationQueue_;
    std::unique_ptr<HVFileLoader> fileLoader_;
    // Hears the loader for the manager without keeping it alive.
    std::shared_ptr<HVFileLoaderDelegate> fileLoaderDelegate_;
    std::string apiVersion_;
    std::optional<std::string> eventJSON_, modulesJSON_, updateFile_;
    // The notifications shipped beside the event in the application, added once the event they belong to is
    // imported.
    std::optional<std::string> shippedNotificationsJSON_;
    // Why the last answer for each text left it empty (an answer that is not UTF-8 text), for the report.
    std::string eventJSONProblem_, modulesJSONProblem_;
    bool updateModules_ = false;
    bool performUpdate_ = false;
    bool checkingUpdate_ = false;
    bool applyingUpdate_ = false;
    bool toldOfDamagedStore_ = false;
    bool toldOfDamageInUse_ = false;
    bool failedForLackOfStorage_ = false;
    HVEventManagerFailure failure_ = HVEventManagerFailure::None;
    bool toldOfUpdateFailure_ = false;
    std::size_t prefetchTotal_ = 0;
    std::uint64_t mergeObserver_ = 0;
    std::weak_ptr<store::Context> mergeSource_;
    HVApplicationServices application_;
    std::shared_ptr<void> applicationObserver_;
};
