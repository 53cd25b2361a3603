// The application delegate and service locator: start-up, the root screen, opening events (splash, then the
// menu), the server clock, the network monitor, the upload queue, the crash reporter and the life cycle.
#pragma once

#include "Base/App/HVBeaconLocationManager.h"
#include "Base/App/HVPushController.h"
#include "Base/App/HVSplashViewController.h"
#include "Base/Network/HVConnection.h"
#include "Base/Network/HVEventManager.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class HVAppConfig;
class HVDevice;
class HVNotification;
class HVUploadQueue;
namespace net {
class Reachability;
}
namespace store {
class Context;
}
namespace ui {
class AlertView;
class NavigationController;
class ViewController;
class Window;
} // namespace ui

class HVAppDelegate : public HVEventManagerDelegate,
                      public HVSplashViewControllerDelegate,
                      public HVConnectionDelegate,
                      public HVPushControllerHost,
                      public HVBeaconLocationManagerDelegate,
                      public std::enable_shared_from_this<HVAppDelegate> {
public:
    // What the launch hands over: a push or a local notification the application was opened from.
    struct LaunchOptions {
        std::optional<fnd::Value> remoteNotification;
        std::optional<fnd::Value> localNotification;
    };
    // The root navigation controller for a root screen: the screens above this layer install it (a plain
    // stack otherwise). The menu comes from the screen registry's menu factory (a stand-in menu without one).
    using NavigationFactory = std::function<std::shared_ptr<ui::NavigationController>(
        const std::shared_ptr<ui::ViewController>& root)>;
    static void setNavigationFactory(NavigationFactory factory);

    static std::shared_ptr<HVAppDelegate> create();
    // The running application's delegate (null before create()).
    static std::shared_ptr<HVAppDelegate> shared();
    ~HVAppDelegate() override;

    // The launch sequence; returns true.
    bool didFinishLaunchingWithOptions(const LaunchOptions& options = {});
    // Asks the server clock, resets the stores when asked to, builds the root screen.
    void start();
    void applicationWillEnterForeground();
    void applicationDidBecomeActive();
    void applicationWillTerminate();

    // Opens an event: the splash again for the running one, else a new event manager.
    void launchEventId(std::optional<std::int64_t> eventId, bool skipSplash = false);
    std::shared_ptr<ui::ViewController> menuViewController();
    void startEvent() { startEventWithStartup(true); }
    void startEventWithStartup(bool startup);
    void goToEventMenu();

    // Removes the document and cache folders of the configuration (only a folder named "Sarvik" inside the
    // application's own roots) and makes them again.
    void deleteDatabase();
    void deleteDatabaseIfRequest();

    // Service locator.
    const std::shared_ptr<ui::Window>& window() const { return window_; }
    const std::shared_ptr<ui::NavigationController>& navigationController() const {
        return navigationController_;
    }
    const std::shared_ptr<HVAppConfig>& config() const { return config_; }
    const std::shared_ptr<HVDevice>& device() const { return device_; }
    const std::shared_ptr<HVEventManager>& eventManager() const { return eventManager_; }
    const std::shared_ptr<HVUploadQueue>& uploadQueue() const { return uploadQueue_; }
    const std::shared_ptr<net::Reachability>& hostReach() const { return hostReach_; }
    const std::shared_ptr<HVNotification>& notification() const { return notification_; }
    std::int64_t networkTime() const { return networkTime_; }
    const std::shared_ptr<ui::AlertView>& alertView() const { return alertView_; }
    bool isSingleEvent() const;
    // Whether an event's screen is pushed over the root screen, with nothing presented over it and no
    // transition running: the menu is up once the splash has gone.
    bool isMenuShown() const;

    // HVEventManagerDelegate
    void eventManagerDidStart(HVEventManager& manager) override;
    void eventManagerFailedToStart(HVEventManager& manager) override;
    // Tells the visitor that an update check found no network, offering to stop these notices.
    void eventManagerUpdateFailedNoNetwork(HVEventManager& manager) override;
    void eventManagerUpdateFailed(HVEventManager& manager) override;
    void eventManagerRecoveredDamagedStore(HVEventManager& manager, const std::string& message) override;
    void eventManagerFoundDamagedStore(HVEventManager& manager, const std::string& message) override;
    // The no-network notice while it is shown; going to the background withdraws it.
    const std::shared_ptr<ui::AlertView>& networkAlert() const { return networkAlert_; }
    void dismissNetworkAlert();
    // HVSplashViewControllerDelegate
    void splashViewControllerDidEnd(HVSplashViewController& splash) override;
    void splashViewControllerFailed(HVSplashViewController& splash) override;
    // HVConnectionDelegate (the server clock)
    void connectionDidFinishLoading(HVConnection& connection) override;
    void connectionDidFailWithError(HVConnection& connection, const net::Error& error) override;

    // Links and pushes (HVAppDelegateLinks.cpp).
    // Takes a link of the application as the pending link (run on activation or by the event's menu) and
    // goes back to the root screen; false when it is not one (another scheme, application or route).
    bool openURL(std::string_view url);
    void didReceiveRemoteNotification(const fnd::Value& payload);
    void didReceiveLocalNotification(const fnd::Value& userInfo);
    void registerForRemoteNotification();
    void sendRemoteNotificationToken();
    // The pending link, taken (the event menu runs it when it comes on screen).
    std::shared_ptr<HVURLHandler> takeUrlHandler();
    const std::shared_ptr<HVURLHandler>& urlHandler() const { return urlHandler_; }
    const std::shared_ptr<HVPushController>& pushController() const { return pushController_; }
    // HVURLHandlerHost and HVPushControllerHost
    HVApplicationState applicationState() const override;
    void setUrlHandler(std::shared_ptr<HVURLHandler> handler) override;
    std::optional<std::int64_t> runningEventId() const override;
    std::shared_ptr<HVEvent> runningEvent() const override;
    std::shared_ptr<HVURLHandlerScreen> topViewController() override;
    void showSponsorWindow(const std::shared_ptr<HVSplashURLHandler>& handler) override;
    void showAlert(const std::string& title, const std::string& message,
                   const std::vector<std::string>& buttons,
                   std::function<void(std::size_t)> dismissed) override;
    void presentLocalNotification(const std::string& message, const fnd::Value& userInfo) override;
    std::optional<std::int64_t> configuredEventId() const override;
    void sendAnalyticsPage(const std::string& name, int subsite) override;
    void popToRootAndLaunchEvent(std::int64_t eventId) override;

    // Beacons (HVAppDelegateBeacons.cpp). Both null unless the configuration enables beacons and the device
    // can range them.
    const std::shared_ptr<device::LocationManager>& locationManager() const { return locationManager_; }
    const std::shared_ptr<HVBeaconLocationManager>& beaconLocationManager() const {
        return beaconLocationManager_;
    }
    // A changed set of beacons in range: every stored trigger of every event is evaluated, and the triggers
    // stored again with their counters; then the firings run (statistics, links).
    void didRangeBeacons(HVBeaconLocationManager& manager, const std::set<std::string>& beacons) override;

    // The root navigation controller's callbacks: leaving an event for the root screen stops it.
    void navigationWillShow(ui::ViewController& screen);
    void navigationDidShow(ui::ViewController& screen);

private:
    HVAppDelegate();
    void registerSettingsDefaults();
    void startReachability();
    void startCrashReporter();
    void readLaunchNotification(const fnd::Value& payload);
    void stopEventManager();
    void failedToStartAlertDismissed(bool cancelled);
    void installServices();
    void ensureUploadQueue();
    // Makes this delegate the host of links and pushes, and the receiver of pushes and opened notifications.
    void installLinkHosts(const LaunchOptions& options);
    // The pending link runs once the application is active with a loaded event.
    void runPendingLink();
    // The location manager and the beacon monitor, when beacons are enabled and supported.
    void initBeacons();

    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ui::NavigationController> navigationController_;
    std::shared_ptr<HVAppConfig> config_;
    std::shared_ptr<HVDevice> device_;
    std::shared_ptr<HVEventManager> eventManager_;
    std::shared_ptr<HVNotification> notification_;
    std::shared_ptr<store::Context> temporaryContext_;
    std::int64_t networkTime_ = 0;
    std::shared_ptr<net::Reachability> hostReach_;
    std::shared_ptr<HVUploadQueue> uploadQueue_;
    std::shared_ptr<ui::AlertView> alertView_;
    std::shared_ptr<ui::AlertView> networkAlert_;
    std::shared_ptr<HVConnection> connectionGetNetworkTime_;
    std::shared_ptr<HVSplashViewController> splash_;
    std::size_t stateObserver_ = 0;
    std::shared_ptr<HVURLHandler> urlHandler_;
    std::shared_ptr<HVPushController> pushController_;
    std::shared_ptr<ui::Window> sponsorWindow_;
    std::shared_ptr<device::LocationManager> locationManager_;
    std::shared_ptr<device::LocationManagerDelegate> locationForwarder_;
    std::shared_ptr<HVBeaconLocationManager> beaconLocationManager_;
};
