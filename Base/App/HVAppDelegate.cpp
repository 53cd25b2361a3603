/*
 * Runs the application's life from launch to termination around one open event at a time. Launch
 * reads the configuration, installs process-wide hooks that hold the delegate weakly, then builds
 * the window and the root screen. launchEventId starts an event manager, whose callbacks lead
 * either to the splash and the menu or to an alert that offers a retry. Screens reach the running
 * event through the services object, which looks it up at every call. Going back to the root
 * screen stops the event; a requested database reset tears the stack down and runs start() again.
 */
#include "Base/App/HVAppDelegate.h"

#include "Base/App/HVCreditsViewController.h"
#include "Base/App/HVEventBriefsViewController.h"
#include "Base/App/HVLoadingWindow.h"
#include "Base/App/HVStandaloneViewController.h"
#include "Base/App/UIApplicationServices.h"
#include "Base/Core/HVAppConfig.h"
#include "Base/Core/HVDevice.h"
#include "Base/Engagement/HVAdsManager.h"
#include "Base/Engagement/HVEngagementServices.h"
#include "Base/Engagement/HVXitiManager.h"
#include "Base/Model/EventModel.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVMenuModule.h"
#include "Base/Model/HVNotification.h"
#include "Base/Network/HVFileLoader.h"
#include "Base/Network/HVRequest.h"
#include "Base/Network/HVServerClock.h"
#include "Base/Network/HVUploadQueue.h"
#include "Base/UI/HVImageLoading.h"
#include "Base/UI/HVNavigationController.h"
#include "Base/UI/HVScreenRegistry.h"
#include "Base/UI/HVScreenServices.h"
#include "Base/UI/HVViewController.h"
#include "Base/UI/SmallControls.h"
#include "Platform/Device/CaptureDevice.h"
#include "Platform/Device/CrashReporter.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Directories.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/TimeZone.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/Net/HTTP.h"
#include "Platform/Net/ImageLoader.h"
#include "Platform/Net/Reachability.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Coordinator.h"
#include "Platform/UI/AlertView.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Window.h"

#include <charconv>
#include <filesystem>

namespace {

enum AlertTag { PushAlert = 1, FailedToStartAlert = 2 };

// A function-local static is built on first use, so the factory can be set before any delegate
// exists and whatever the order in which static objects are initialised.
HVAppDelegate::NavigationFactory& navigationFactory() {
    static HVAppDelegate::NavigationFactory factory;
    return factory;
}

// Held weakly, so this global never keeps the delegate alive: shared() gives null once the last
// owner has let go.
std::weak_ptr<HVAppDelegate>& sharedDelegate() {
    static std::weak_ptr<HVAppDelegate> delegate;
    return delegate;
}

// Stands in for the event menu until the menu screens are installed: the event's name and the modules.
class PlaceholderMenuViewController : public ui::ViewController {
public:
    explicit PlaceholderMenuViewController(std::string title) { setTitle(std::move(title)); }
    void loadView() override {
        auto view = ui::View::make(ui::Screen::main().bounds());
        view->setBackgroundColor(ui::Color::white());
        // The label keeps a margin of 20 on both sides: in a view 320 wide it is 320 - 40 = 280
        // wide. The flexible width keeps those margins when the view is resized.
        auto label = ui::View::make<ui::Label>(ui::Rect(20, 100, view->bounds().width() - 40, 60));
        label->setText(title());
        label->setNumberOfLines(2);
        label->setTextAlignment(gfx::TextAlignment::Center);
        label->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
        view->addSubview(label);
        view->setAccessibilityIdentifier("HVMenuViewController");
        setView(view);
    }
};

std::string hostOf(const std::string& url) {
    auto scheme = url.find("://");
    std::string rest = scheme == std::string::npos ? url : url.substr(scheme + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    // A bracketed IPv6 host is cut after its closing bracket, because the colons inside it would
    // mislead the search for the port below.
    if (!rest.empty() && rest.front() == '[')
        return rest.substr(0, rest.find(']') + 1);
    // Without a port rfind gives npos, and substr then keeps the whole text.
    return rest.substr(0, rest.rfind(':'));
}

// A folder may be wiped only when it is the application's own "Sarvik" folder under one of its roots.
bool isOwnDataFolder(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    // Symbolic links and ".." are resolved before the name is checked, so a "Sarvik" that links to
    // a folder of another name is refused. The weak form also accepts a path whose last parts do
    // not exist yet.
    fs::path folder = fs::weakly_canonical(path, error);
    if (error || folder.filename() != "Sarvik")
        return false;
    for (const std::string& root : {fnd::documentsDirectory(), fnd::cachesDirectory()}) {
        fs::path base = fs::weakly_canonical(root, error);
        // A root that cannot be resolved is passed over, and the other one can still match.
        if (error || base.empty())
            continue;
        // The folder must lie directly under a root. With the root /data/Documents,
        // /data/Documents/Sarvik passes, while /data/Documents/old/Sarvik has another parent and
        // is refused.
        if (folder.parent_path() == base)
            return true;
    }
    return false;
}

// What screens ask of the running application.
class AppScreenServices : public HVScreenServices {
public:
    // The services object is installed process-wide and may outlive the delegate, so it holds it
    // weakly. Once the delegate is gone, queries about the event answer null, false or nothing,
    // and requests to it do nothing.
    explicit AppScreenServices(std::weak_ptr<HVAppDelegate> delegate) : delegate_(std::move(delegate)) {}

    // Looked up afresh at each call and not cached, because the delegate replaces its event
    // manager whenever another event is launched. Null means that no event is open.
    std::shared_ptr<HVEventManager> manager() const {
        auto delegate = delegate_.lock();
        return delegate ? delegate->eventManager() : nullptr;
    }
    std::shared_ptr<ui::NavigationController> navigationController() const override {
        auto delegate = delegate_.lock();
        return delegate ? delegate->navigationController() : nullptr;
    }
    bool hasEventManager() const override { return manager() != nullptr; }
    // The pointer only identifies the manager: the owning pointer is a temporary released on
    // return, so the result keeps nothing alive and must not be used to reach the object.
    const void* eventManagerObject() const override { return manager().get(); }
    std::optional<std::int64_t> eventId() const override {
        auto m = manager();
        return m ? std::optional<std::int64_t>(m->eventId()) : std::nullopt;
    }
    std::shared_ptr<HVEvent> event() const override {
        auto m = manager();
        return m ? m->event() : nullptr;
    }
    std::shared_ptr<store::Context> managedObjectContext() const override {
        auto m = manager();
        return m ? m->managedObjectContext() : nullptr;
    }
    void checkUpdateWithThreshold(bool threshold) override {
        if (auto m = manager())
            m->checkUpdateWithThreshold(threshold);
    }
    bool applyUpdate() override {
        auto m = manager();
        return m && m->applyUpdate();
    }
    void saveContext() override {
        if (auto m = manager())
            m->saveContext();
    }
    std::shared_ptr<HVNotification> notification() const override {
        auto m = manager();
        return m ? m->notification() : nullptr;
    }
    void setNotification(std::shared_ptr<HVNotification> notification) override {
        if (auto m = manager())
            m->setNotification(std::move(notification));
    }
    void addStatCode(const std::string& code, const std::optional<std::string>& data) override {
        // A code is dropped when no event is open or the event has no statistics manager.
        if (auto m = manager(); m && m->statsManager())
            m->statsManager()->addStatCode(code, data);
    }
    void sendPage(const std::string& name, std::uint64_t subsite,
                  const std::vector<std::string>& categories) override {
        // Page, click, ad and search statistics go to a process-wide manager, so unlike the stat
        // codes above they need no open event.
        HVXitiManager::sharedManager().sendPageWithName(name, subsite, categories);
    }
    void sendClick(const std::string& name, int type, std::uint64_t subsite,
                   const std::vector<std::string>& categories) override {
        HVXitiManager::sharedManager().sendClickWithName(name, type, subsite, categories);
    }
    // Screens report taps on their ads.
    void sendAdvertisement(const HVAdInfo& ad, bool portrait, const std::string& moduleName) override {
        HVXitiManager::sharedManager().sendAdvertisementWithName(ad.name, ad.targettype, ad.target, portrait,
                                                                 false, moduleName);
    }
    void sendSearch(const std::string& text, std::int64_t resultCount) override {
        HVXitiManager::sharedManager().sendSearchWithText(text, resultCount);
    }
    // The ads of the running event.
    bool hasAdsManager() const override { return adsManager() != nullptr; }
    std::optional<HVAdSet> adsForModuleNamed(const std::string& name) const override {
        auto ads = adsManager();
        return ads ? ads->adSetForModuleNamed(name) : std::nullopt;
    }
    void moduleNamedDidShowAd(const std::string& name, const HVAdInfo& ad) override {
        if (auto ads = adsManager())
            ads->moduleNamedDidShowAd(name, ad);
    }
    void downloadAds() override {
        if (auto ads = adsManager())
            ads->downloadAds();
    }
    std::shared_ptr<HVUploadQueue> uploadQueue() const override {
        auto delegate = delegate_.lock();
        return delegate ? delegate->uploadQueue() : nullptr;
    }
    std::shared_ptr<HVAppConfig> config() const override {
        auto delegate = delegate_.lock();
        // Without a delegate the base class's answer is used, so a caller can still get a
        // configuration where the other queries come back empty.
        return delegate ? delegate->config() : HVScreenServices::config();
    }
    void launchEventId(std::int64_t eventId) override {
        if (auto delegate = delegate_.lock())
            delegate->launchEventId(eventId);
    }
    void registerForRemoteNotification() override {
        if (auto delegate = delegate_.lock())
            delegate->registerForRemoteNotification();
    }
    void sendRemoteNotificationToken() override {
        if (auto delegate = delegate_.lock())
            delegate->sendRemoteNotificationToken();
    }
    bool isCameraAvailable() const override { return device::CaptureDevices::isCameraAvailable(); }
    // Monitoring begins only when the open event has a module named "beacon".
    // startBeaconMonitoring itself makes no such check, so callers that cannot be sure of the
    // module should come through here.
    void startBeaconMonitoringIfNeeded() override {
        auto m = manager();
        auto event = m ? m->event() : nullptr;
        if (event && event->moduleWithName("beacon"))
            startBeaconMonitoring();
    }
    void stopBeaconMonitoring() override {
        if (auto delegate = delegate_.lock(); delegate && delegate->beaconLocationManager())
            delegate->beaconLocationManager()->stopMonitoringWithLocationManager(delegate->locationManager());
    }
    void startBeaconMonitoring() override {
        if (auto delegate = delegate_.lock(); delegate && delegate->beaconLocationManager())
            delegate->beaconLocationManager()->startMonitoringWithLocationManager(
                delegate->locationManager());
    }
    void resetBeaconMonitoring() override {
        if (auto delegate = delegate_.lock(); delegate && delegate->beaconLocationManager())
            delegate->beaconLocationManager()->reset();
    }
    // Takes the pending link from the delegate and wraps it in a function. The function shares
    // ownership of the handler, so it can be run later, after the delegate has let go of it. An
    // empty function means that no link was waiting, and the caller must test for that before
    // calling it.
    std::function<void()> takeUrlHandler() override {
        auto delegate = delegate_.lock();
        auto handler = delegate ? delegate->takeUrlHandler() : nullptr;
        if (!handler)
            return {};
        return [handler] { handler->handle(); };
    }

private:
    // The event manager hands out its ads manager under a more general type. If the object is of
    // another class the cast gives null, and hasAdsManager then answers false just as it does
    // without an event.
    std::shared_ptr<HVAdsManager> adsManager() const {
        auto m = manager();
        return m ? std::dynamic_pointer_cast<HVAdsManager>(m->adsManager()) : nullptr;
    }

    std::weak_ptr<HVAppDelegate> delegate_;
};

} // namespace

// Takes effect when start() next builds a root stack; a stack that already exists is left as it
// is.
void HVAppDelegate::setNavigationFactory(NavigationFactory factory) {
    navigationFactory() = std::move(factory);
}

HVAppDelegate::HVAppDelegate() = default;

// Creation is kept apart from launch because the set-up relies on weak_from_this(), which gives an
// empty pointer inside a constructor. The caller owns the result, and shared() finds the delegate
// created last, for as long as that owner keeps it.
std::shared_ptr<HVAppDelegate> HVAppDelegate::create() {
    std::shared_ptr<HVAppDelegate> delegate(new HVAppDelegate());
    sharedDelegate() = delegate;
    return delegate;
}

std::shared_ptr<HVAppDelegate> HVAppDelegate::shared() {
    return sharedDelegate().lock();
}

// Undoes the registrations made at launch. The observer, the reachability monitor and the clock
// request exist only if launch got that far, hence the tests. The request environment, the
// application and screen services and the image loader are process-wide, so they are emptied here
// and stop answering for a delegate that is gone.
HVAppDelegate::~HVAppDelegate() {
    if (stateObserver_)
        ui::Application::shared().removeStateObserver(stateObserver_);
    if (hostReach_)
        hostReach_->stopNotifier();
    if (connectionGetNetworkTime_)
        connectionGetNetworkTime_->cancel();
    HVScreenServices::setShared(nullptr);
    HVRequestEnvironment::set({});
    HVApplicationServices::setCurrent({});
    setImageLoader({});
}

// An event id in the configuration makes this a single-event build: start() then gives it the
// standalone root screen instead of the list of events, and the navigation callbacks treat it
// differently.
bool HVAppDelegate::isSingleEvent() const {
    return config_ && config_->eventId().has_value();
}

// The stack holds the root screen at the bottom and the menu above it, so at least two screens are
// needed: one alone is just the list or the standalone screen. While the splash is still
// presented, or a transition runs, the menu does not count as shown. The window screenshot and the
// settled report in main wait on this answer.
bool HVAppDelegate::isMenuShown() const {
    const auto& navigation = navigationController_;
    return navigation && navigation->viewControllers().size() >= 2 &&
           !navigation->presentedViewController() && !navigation->isTransitioning();
}

void HVAppDelegate::registerSettingsDefaults() {
    auto& defaults = fnd::UserDefaults::standard();
    if (!defaults.objectForKey("deviceId_preference").isNull())
        return;
    auto path = fnd::Bundle::main()->pathForResource("Settings", "bundle");
    if (!path) {
        fnd::log("Could not find Settings.bundle");
        return;
    }
    fnd::Value root = fnd::readPropertyList(std::filesystem::path(*path) / "Root.plist");
    fnd::Dictionary registered;
    // A missing or malformed list counts as an empty one. Entries without a text key or without a
    // default value are passed over, since they have nothing to register.
    for (const auto& entry :
         root["PreferenceSpecifiers"].isArray() ? root["PreferenceSpecifiers"].asArray() : fnd::Array())
        if (entry["Key"].isText() && !entry["DefaultValue"].isNull())
            registered.set(entry["Key"].asText(), entry["DefaultValue"]);
    defaults.registerDefaults(fnd::Value(std::move(registered)));
}

// Every function handed out here captures the delegate weakly. These hooks live in process-wide
// places, and a strong capture would keep the delegate alive for good, so that its destructor,
// which clears several of them, would never run.
void HVAppDelegate::installServices() {
    std::weak_ptr<HVAppDelegate> weak = weak_from_this();
    HVRequestEnvironment environment;
    environment.config = [weak] {
        auto delegate = weak.lock();
        return delegate ? delegate->config() : HVAppConfig::current();
    };
    environment.device = [weak] {
        auto delegate = weak.lock();
        return delegate ? delegate->device() : nullptr;
    };
    // No value means that no event is open, which differs from an event whose id is 0.
    environment.runningEventId = [weak]() -> std::optional<std::int64_t> {
        auto delegate = weak.lock();
        if (!delegate || !delegate->eventManager())
            return std::nullopt;
        return delegate->eventManager()->eventId();
    };
    HVRequestEnvironment::set(environment);
    HVApplicationServices::setCurrent(uiApplicationServices());
    HVScreenServices::setShared(std::make_shared<AppScreenServices>(weak));
    HVLoadingWindow::install();
    setImageLoader(hv_loadEventImage);
    // The first two functions answer null when the delegate, the monitor or the event manager is
    // missing; the last one answers true as long as the screen is not in landscape.
    HVInstallEngagementServices([weak] { return weak.lock() ? weak.lock()->hostReach() : nullptr; },
                                [weak] { return weak.lock() ? weak.lock()->eventManager() : nullptr; },
                                [] { return !ui::isLandscape(ui::Screen::main().orientation()); });
}

// The order matters. The configuration comes first because nearly every later step reads it; the
// services come before any screen that could ask for them; and the links, the launch push and the
// window must be ready before start(), which uses the window and looks for a pending notification.
bool HVAppDelegate::didFinishLaunchingWithOptions(const LaunchOptions& options) {
    registerSettingsDefaults();

    // main normally sets the current configuration beforehand. Otherwise the default one is loaded
    // and made current as well, so that code asking HVAppConfig::current() sees the same object as
    // the delegate.
    config_ = HVAppConfig::current();
    if (!config_) {
        config_ = std::make_shared<HVAppConfig>(HVAppConfig::defaultPath());
        HVAppConfig::setCurrent(config_);
    }
    // Set before the reachability monitor and the first server request are started further down.
    if (auto authorities = config_->certificateAuthorityFile())
        net::setCertificateAuthorityFile(*authorities);
    device_ = std::make_shared<HVDevice>();
    installServices();
    installErrorAlertPresenter();
    installAttendeeErrorPresenter();
    // registerSettingsDefaults has to run before these writes: it returns at once when
    // deviceId_preference already holds a value.
    auto& defaults = fnd::UserDefaults::standard();
    defaults.setString(config_->version().value_or(""), "version");
    defaults.setString(device_->identifier(), "deviceId_preference");
    defaults.synchronize();

    initBeacons();
    startReachability();

    // A local notification's "tap" link becomes the pending link; a remote one the pending push of the next
    // event manager.
    installLinkHosts(options);
    if (options.remoteNotification)
        readLaunchNotification(*options.remoteNotification);

    auto& application = ui::Application::shared();
    application.setApplicationIconBadgeNumber(0);
    window_ = std::make_shared<ui::Window>(ui::Screen::main().bounds());
    window_->setBackgroundColor(ui::Color::black());
    // The token is kept so that the destructor can remove the observer. Entering the background
    // closes the network alert, so that it is not still waiting when the application comes back.
    stateObserver_ = application.addStateObserver(
        fnd::bindWeak(this, [](HVAppDelegate& delegate, const std::string& name) {
            if (name == ui::WillEnterForegroundNotification)
                delegate.applicationWillEnterForeground();
            else if (name == ui::DidBecomeActiveNotification)
                delegate.applicationDidBecomeActive();
            else if (name == ui::DidEnterBackgroundNotification)
                delegate.dismissNetworkAlert();
        }));

    start();

    window_->makeKeyAndVisible();
    application.setApplicationIconBadgeNumber(0);
    if (config_->useCrashReporter())
        startCrashReporter();
    return true;
}

// Without a server address there is no monitor and hostReach_ stays null, which ensureUploadQueue
// takes as reachable.
void HVAppDelegate::startReachability() {
    std::string host = hostOf(config_->serverAddress3().value_or(""));
    if (host.empty())
        return;
    hostReach_ = net::Reachability::forHost(host);
    std::weak_ptr<HVAppDelegate> weak = weak_from_this();
    // The monitor calls from its own thread; the queue is reached on the main thread only.
    hostReach_->setReachableCallback([weak](net::Reachability&) {
        // The weak pointer is locked inside the posted block and not on the monitor's thread.
        // Otherwise that thread could end up holding the last reference and run the delegate's
        // destructor there.
        fnd::RunLoop::main().post([weak] {
            if (auto delegate = weak.lock(); delegate && delegate->uploadQueue_)
                delegate->uploadQueue_->hostBecameReachable();
        });
    });
    hostReach_->setUnreachableCallback([weak](net::Reachability&) {
        fnd::RunLoop::main().post([weak] {
            if (auto delegate = weak.lock(); delegate && delegate->uploadQueue_)
                delegate->uploadQueue_->hostBecameUnreachable();
        });
    });
    // Started only after both callbacks are in place, so that the first change of state is not
    // missed.
    hostReach_->startNotifier();
}

// Turns the push that opened the application into a notification object before any event manager,
// and so any event's own context, exists. It is inserted into a temporary context that the
// delegate keeps in a member, and it waits in notification_ until launchEventId passes it on.
void HVAppDelegate::readLaunchNotification(const fnd::Value& payload) {
    if (!payload.isDictionary()) {
        fnd::log("The launch push is not a dictionary: ignored");
        return;
    }
    if (!temporaryContext_)
        temporaryContext_ =
            store::Context::create(store::Coordinator::create(eventModel()), store::Context::Type::Main);
    // The same form as a push received while running, so that one payload serves both.
    auto notification = temporaryContext_->insert<HVNotification>("HVNotification");
    if (!notification)
        return;
    notification->parseRemoteNotification(payload);
    notification_ = notification;
}

// The descriptive values are set before the reporter starts. An event or multi id that the
// configuration lacks is recorded as "0". Without a server address no upload URL is set, and
// reports from earlier runs are sent only if the reporter started.
void HVAppDelegate::startCrashReporter() {
    auto& reporter = device::CrashReporter::shared();
    reporter.setCustomValue("Event Id", std::to_string(config_->eventId().value_or(0)));
    reporter.setCustomValue("Multi Id", std::to_string(config_->multiId().value_or(0)));
    reporter.setUserIdentifier(device_->identifier());
    reporter.setCustomValue("Language", device_->language());
    reporter.setCustomValue("Country", device_->country());
    reporter.setCustomValue("Time zone", fnd::TimeZone::current().name());
    device::CrashReporter::Options options;
    options.reportsDirectory = (std::filesystem::path(fnd::cachesDirectory()) / "CrashReports").string();
    if (auto server = config_->serverAddress3())
        options.uploadURL = *server + "/api/send/crash";
    options.uploadHeaders = {{"Api-Key", config_->apiKey3()}};
    options.application = config_->name().value_or("Sarvik") + " " + config_->version().value_or("");
    if (reporter.start(options))
        reporter.sendPendingReports();
}

// Builds the root screen and its stack. It runs at launch and again after a database reset, so it
// must not count on being called only once. The window, the configuration and the services have to
// exist already.
void HVAppDelegate::start() {
    std::weak_ptr<HVAppDelegate> weak = weak_from_this();
    // The server's clock is asked once the first screen has been painted: this request is the start's first
    // use of the network, whose library (and the tens it brings) would otherwise load before anything shows.
    ui::Application::shared().afterNextFrame([weak] {
        auto delegate = weak.lock();
        if (!delegate)
            return;
        HVRequest request =
            HVRequest::postRequest("data/timestamp", HVRequestCachePolicy::ReloadIgnoringLocalCacheData, 3);
        // The handle is kept so that the destructor can cancel a request still under way; both
        // connection callbacks drop it.
        delegate->connectionGetNetworkTime_ = HVConnection::connectionWithRequest(
            std::move(request), std::shared_ptr<HVConnectionDelegate>(delegate, delegate.get()));
    });

    // Done before any screen or event manager is made, so that nothing has opened files in the
    // folders about to be deleted.
    deleteDatabaseIfRequest();

    std::shared_ptr<ui::ViewController> root;
    // With a configured event the root is the standalone screen for that event, otherwise the list
    // of events. Both ask for an event through their launchEvent function, which ends in
    // launchEventId.
    if (auto eventId = config_->eventId()) {
        auto standalone = std::make_shared<HVStandaloneViewController>();
        standalone->setStandaloneEventId(eventId);
        standalone->launchEvent =
            fnd::bindWeak(this, [](HVAppDelegate& delegate, std::optional<std::int64_t> id) {
                delegate.launchEventId(id);
            });
        root = standalone;
    } else {
        auto briefs = std::make_shared<HVEventBriefsViewController>();
        briefs->launchEvent =
            fnd::bindWeak(this, [](HVAppDelegate& delegate, std::int64_t id) { delegate.launchEventId(id); });
        // The function is stored in the screen itself, so a strong pointer to that screen would
        // form a cycle and the screen would never be freed.
        std::weak_ptr<HVEventBriefsViewController> weakBriefs = briefs;
        briefs->showCredits = [weakBriefs] {
            auto screen = weakBriefs.lock();
            if (!screen)
                return;
            auto credits = std::make_shared<HVCreditsViewController>();
            auto modal = HVModalNavigationController::make(credits);
            modal->setModalTransitionStyle(ui::ModalTransitionStyle::FlipHorizontal);
            screen->presentViewController(modal, true);
        };
        root = briefs;
        if (ui::Screen::main().isStatusBarHidden())
            ui::Screen::main().setStatusBarHidden(false);
    }
    // The factory, when one is installed, picks the kind of stack for the device; without it the
    // iPhone stack serves every device.
    if (navigationFactory())
        navigationController_ = navigationFactory()(root);
    else
        navigationController_ = HVNavigationControllerIPhone::make(root);
    navigationController_->setNavigationBarHidden(true);
    // Both callbacks are set before the stack becomes the window's root, so that they are there
    // for the first screen it shows. navigationWillShow acts only in single-event builds and
    // navigationDidShow only in the others.
    navigationController_->willShowViewController =
        fnd::bindWeak(this, [](HVAppDelegate& delegate, ui::NavigationController&, ui::ViewController& screen,
                               bool) { delegate.navigationWillShow(screen); });
    navigationController_->didShowViewController =
        fnd::bindWeak(this, [](HVAppDelegate& delegate, ui::NavigationController&, ui::ViewController& screen,
                               bool) { delegate.navigationDidShow(screen); });
    ui::ViewController::setRootViewController(*window_, navigationController_);

    // Comes last because opening the menu needs navigationController_. In a single-event build the
    // push stays in notification_ until the event is launched, and a push that names no event
    // opens nothing by itself.
    if (!isSingleEvent() && notification_ && !notification_->eventId().isNull())
        launchEventId(notification_->eventId().integerValue());
}

void HVAppDelegate::deleteDatabaseIfRequest() {
    auto& defaults = fnd::UserDefaults::standard();
    defaults.synchronize();
    if (defaults.boolForKey("resetdatabase_preference"))
        deleteDatabase();
}

// Empties the documents and cache folders. The request flag is cleared and saved before anything
// is deleted, so a deletion that fails or is cut short is not tried again at every start.
void HVAppDelegate::deleteDatabase() {
    auto& defaults = fnd::UserDefaults::standard();
    defaults.setBool(false, "resetdatabase_preference");
    defaults.synchronize();
    for (const std::string& folder : {config_->documentPath(), config_->cachePath()}) {
        if (!isOwnDataFolder(folder)) {
            fnd::log("Refusing to delete {}: not the application's own data folder", folder);
            // A folder that is refused or cannot be deleted does not stop the loop: the other one
            // is still handled.
            continue;
        }
        std::error_code error;
        std::filesystem::remove_all(folder, error);
        if (error) {
            fnd::log("Unable to delete {}: {}", folder, error.message());
            continue;
        }
        // The folder is put back empty, so that later code finds it in place.
        std::filesystem::create_directories(folder, error);
    }
}

void HVAppDelegate::connectionDidFinishLoading(HVConnection& connection) {
    // The answer is copied out first, because the reset on the next line may release the
    // connection that holds the data.
    std::string body = HVDataJSON(connection.data()).value_or("");
    connectionGetNetworkTime_.reset();
    if (body.empty())
        return;
    std::int64_t value = 0;
    // The end pointer must reach the end of the text. "1500000000" passes; "12.5" stops at the
    // point and "12 s" at the space, so both are refused; a number too large for 64 bits sets the
    // error; "-5" and "0" parse but fail the test for a positive value. After a refusal the clock
    // stays as it was.
    auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value);
    // Seconds since 1970: an answer that is not a positive whole number is no clock.
    if (error == std::errc() && end == body.data() + body.size() && value > 0) {
        networkTime_ = value;
        HVServerClock::setReceived(value);
    }
}

void HVAppDelegate::connectionDidFailWithError(HVConnection&, const net::Error&) {
    connectionGetNetworkTime_.reset();
}

// Opens an event, closing the one before it. If that event is already running and loaded, only the
// splash and menu are shown again. A manager with the right id but no event, as after a failed
// download, does not count: it is replaced by a new one, which is how the alert's retry works.
// Without an id the running event is just stopped. With skipSplash the event loads under the
// screens already showing, and eventManagerDidStart presents nothing.
void HVAppDelegate::launchEventId(std::optional<std::int64_t> eventId, bool skipSplash) {
    std::uint64_t wanted = static_cast<std::uint64_t>(eventId.value_or(0));
    if (eventManager_ && static_cast<std::uint64_t>(eventManager_->eventId()) == wanted &&
        eventManager_->event()) {
        goToEventMenu();
        return;
    }
    stopEventManager();
    if (!eventId)
        return;
    eventManager_ = HVEventManager::create();
    eventManager_->setEventId(*eventId);
    eventManager_->setDelegate(std::shared_ptr<HVEventManagerDelegate>(shared_from_this(), this));
    // The launch push goes to this manager alone: a later launch finds notification_ empty and
    // cannot deliver it twice. Everything is set before start(), since the callbacks it leads to
    // rely on these values.
    eventManager_->setNotification(std::move(notification_));
    notification_.reset();
    eventManager_->setSkipSplash(skipSplash);
    eventManager_->start();
}

// Does nothing when no event is open, so callers need not check first. The manager is stopped
// before the delegate lets go of it.
void HVAppDelegate::stopEventManager() {
    if (!eventManager_)
        return;
    eventManager_->stop();
    eventManager_.reset();
}

// Makes the queue once and keeps it for the delegate's life; both the start of an event and the
// return to the foreground call this.
void HVAppDelegate::ensureUploadQueue() {
    if (!uploadQueue_) {
        HVUploadQueueServices services;
        std::weak_ptr<HVAppDelegate> weak = weak_from_this();
        services.reachable = [weak] {
            auto delegate = weak.lock();
            // When nothing is known about the network (no delegate or no monitor) the answer is
            // yes, so uploads are tried and not held back for a change that would never be
            // reported.
            return !delegate || !delegate->hostReach_ || delegate->hostReach_->isReachable();
        };
        services.beginBackgroundTask = [](std::function<void()> expiry) {
            return ui::Application::shared().beginBackgroundTask("HVUploadQueue", std::move(expiry));
        };
        services.endBackgroundTask = [](std::size_t id) { ui::Application::shared().endBackgroundTask(id); };
        uploadQueue_ = std::make_shared<HVUploadQueue>(services);
    }
}

void HVAppDelegate::eventManagerDidStart(HVEventManager& manager) {
    // A queue from an earlier event is stopped and saved before it is restored below, so that
    // entries not yet sent are written out before the queue is loaded again.
    if (uploadQueue_) {
        uploadQueue_->stop();
        uploadQueue_->save();
    }
    ensureUploadQueue();
    uploadQueue_->restore();
    uploadQueue_->start();
    // Without the splash the screens are already on the stack, as when navigationWillShow launched
    // the event, and presenting the menu again would cover them.
    if (!manager.shouldSkipSplash())
        goToEventMenu();
}

namespace {

// What the visitor is told of a failed download, by what failed.
const char* eventFailureMessageKey(const HVEventManager& manager) {
    // Tested before the general cause, so that a visitor whose device is full is told so whatever
    // failure() says.
    if (manager.failedForLackOfStorage())
        return "err_storage_full";
    switch (manager.failure()) {
    case HVEventManagerFailure::Server:
        return "err_server_failed";
    case HVEventManagerFailure::UnreadableData:
        return "err_server_unreadable";
    default:
        return "err_init_data";
    }
}

} // namespace

void HVAppDelegate::eventManagerFailedToStart(HVEventManager& manager) {
    const char* message = eventFailureMessageKey(manager);
    // The cancel button reads "exit" in a single-event build and "cancel" elsewhere; retry is the
    // only other button, so any index but the cancel one means retry.
    auto alert = ui::AlertView::make("", fnd::localizedString(message),
                                     fnd::localizedString(isSingleEvent() ? "global_exit" : "global_cancel"),
                                     std::vector<std::string>{fnd::localizedString("global_retry")});
    alert->setTag(FailedToStartAlert);
    alert->onDismiss = fnd::bindWeak(this, [](HVAppDelegate& delegate, ui::AlertView& shown, int index) {
        delegate.failedToStartAlertDismissed(index == shown.cancelButtonIndex());
    });
    alertView_ = alert;
    alert->show();
}

void HVAppDelegate::failedToStartAlertDismissed(bool cancelled) {
    // This runs inside the alert's own onDismiss, so the alert must not be destroyed yet: an empty
    // block on the main loop holds it until the call has returned. Moving it out also frees
    // alertView_ for the alert of a retry that fails at once.
    fnd::RunLoop::main().post([old = std::move(alertView_)] {});
    if (!cancelled) {
        // The failed manager still knows its event's id. It has no event loaded, so launchEventId
        // replaces it instead of opening the menu.
        launchEventId(eventManager_ ? std::optional<std::int64_t>(eventManager_->eventId()) : std::nullopt);
        return;
    }
    // A single-event build stays on its root screen: there is nothing else to go back to.
    if (!isSingleEvent() && navigationController_) {
        if (auto presented = navigationController_->presentedViewController())
            navigationController_->dismissViewController(false);
        navigationController_->popToRootViewController(false);
    }
}

// The menu's type comes from the event's "menu" module and stays empty when there is no event or
// no such module, so a registered menu factory must accept an empty type. Without a factory the
// placeholder is shown, titled with the event's name or "Menu".
std::shared_ptr<ui::ViewController> HVAppDelegate::menuViewController() {
    std::string type;
    auto event = eventManager_ ? eventManager_->event() : nullptr;
    if (event)
        if (auto menu = std::dynamic_pointer_cast<HVMenuModule>(event->moduleWithName("menu")))
            type = menu->type();
    if (const auto& factory = HVScreenRegistry::shared()->menuFactory())
        return factory(type);
    return std::make_shared<PlaceholderMenuViewController>(event ? event->name() : std::string("Menu"));
}

// Presents the splash over the root stack; the menu itself is pushed only later, under the splash.
// Nothing happens while no event manager or no stack exists, as during a database reset.
void HVAppDelegate::goToEventMenu() {
    if (!eventManager_ || !navigationController_)
        return;
    auto splash = std::make_shared<HVSplashViewController>();
    splash->setEvent(eventManager_->event());
    splash->setDelegate(std::shared_ptr<HVSplashViewControllerDelegate>(shared_from_this(), this));
    splash->setSingleEvent(isSingleEvent());
    // A splash link waiting for the event shows its picture as the event's sponsor; it stays the pending link
    // until the splash hands over its completion (or its tap action), none when it has none.
    if (auto link = std::dynamic_pointer_cast<HVSplashURLHandler>(urlHandler_)) {
        HVSplashLink sponsor;
        sponsor.image = link->image();
        sponsor.duration = link->duration();
        // The link's tap and completion actions are copied into these functions now, so they still
        // work after the pending link has been replaced. Each makes its action the new pending
        // link and does not run it here.
        sponsor.tap = fnd::bindWeak(
            this, [tap = link->tap()](HVAppDelegate& delegate) { delegate.setUrlHandler(tap); });
        sponsor.complete = fnd::bindWeak(this, [complete = link->complete()](HVAppDelegate& delegate) {
            delegate.setUrlHandler(complete);
        });
        splash->setSplashLink(std::move(sponsor));
    }
    std::weak_ptr<HVAppDelegate> weak = weak_from_this();
    splash->addStatCode = [weak](const std::string& code) {
        // The shared services are looked up when the code is sent, because the delegate's
        // destructor clears them.
        if (auto services = HVScreenServices::shared())
            services->addStatCode(code, std::nullopt);
    };
    splash_ = splash;
    // The splash gets a stack of its own, with the bar hidden, and is presented modally. As long
    // as it is up, isMenuShown answers false.
    auto wrapper = std::make_shared<ui::NavigationController>(splash);
    wrapper->setNavigationBarHidden(true);
    wrapper->setModalTransitionStyle(ui::ModalTransitionStyle::CrossDissolve);
    navigationController_->presentViewController(wrapper, true);
}

void HVAppDelegate::splashViewControllerDidEnd(HVSplashViewController&) {
    startEvent();
}

// Puts the menu on the root stack first and only then takes the splash away, so that the menu and
// not the root screen is uncovered. The startup flag decides whether both steps are animated.
// Without a stack or a menu nothing changes.
void HVAppDelegate::startEventWithStartup(bool startup) {
    auto menu = menuViewController();
    if (!navigationController_ || !menu)
        return;
    // The application's own stacks have a push that takes a third argument; any other stack made
    // by the factory gets the ordinary push.
    if (auto contract = std::dynamic_pointer_cast<HVNavigationController>(navigationController_))
        contract->pushViewController(menu, startup, nullptr);
    else
        navigationController_->pushViewController(menu, startup);
    if (navigationController_->presentedViewController()) {
        // The root stack shows again under the splash as it goes, whatever its presentation left hidden.
        std::weak_ptr<ui::NavigationController> weak = navigationController_;
        // The completion captures the stack weakly, so a dismissal still under way does not keep
        // it alive after the delegate has dropped it.
        navigationController_->dismissViewController(startup, [weak] {
            if (auto navigation = weak.lock())
                if (auto view = navigation->viewIfLoaded())
                    view->setHidden(false);
        });
    }
    splash_.reset();
}

// Only the splash is taken away; the root stack beneath it is left as it was.
void HVAppDelegate::splashViewControllerFailed(HVSplashViewController&) {
    if (navigationController_ && navigationController_->presentedViewController())
        navigationController_->dismissViewController(true);
    splash_.reset();
}

// In a single-event build, keeps the running event in step with the screen about to show. Ids are
// compared with 0 standing for none: with event 12 running, a screen of event 15 launches 15
// without a splash, and a screen without an id passes no id on, which stops event 12.
void HVAppDelegate::navigationWillShow(ui::ViewController& screen) {
    if (!isSingleEvent())
        return;
    if (auto* hvScreen = dynamic_cast<HVViewController*>(&screen)) {
        std::uint64_t screenEvent = static_cast<std::uint64_t>(hvScreen->eventId().value_or(0));
        std::uint64_t running = eventManager_ ? static_cast<std::uint64_t>(eventManager_->eventId()) : 0;
        if (screenEvent != running) {
            launchEventId(hvScreen->eventId(), true);
            return;
        }
    }
    if (dynamic_cast<HVEventBriefsViewController*>(&screen) ||
        dynamic_cast<HVStandaloneViewController*>(&screen))
        stopEventManager();
}

// The counterpart for builds with a list of events: once a root screen is back, the event is
// closed. Waiting until the screen has been shown lets the outgoing screens keep their event
// during the transition.
void HVAppDelegate::navigationDidShow(ui::ViewController& screen) {
    if (isSingleEvent())
        return;
    if (dynamic_cast<HVEventBriefsViewController*>(&screen) ||
        dynamic_cast<HVStandaloneViewController*>(&screen))
        stopEventManager();
}

void HVAppDelegate::applicationWillEnterForeground() {
    ui::Application::shared().setApplicationIconBadgeNumber(0);
    auto& defaults = fnd::UserDefaults::standard();
    defaults.synchronize();
    // A reset asked for in the settings while the application was in the background. The screens
    // and the event manager go first, since they work on the data to be deleted; start() then does
    // the deletion and builds a new root.
    if (defaults.boolForKey("resetdatabase_preference")) {
        if (navigationController_) {
            // A presented screen, such as the splash, is dismissed first, without animation, so
            // that it is not left over a stack that is being emptied.
            if (navigationController_->presentedViewController())
                navigationController_->dismissViewController(false);
            navigationController_->setViewControllers({}, false);
            if (auto view = navigationController_->viewIfLoaded())
                view->removeFromSuperview();
        }
        navigationController_.reset();
        stopEventManager();
        // Posted so that it runs after this notification has been handled and the old screens have
        // been let go. It is bound weakly, so nothing happens if the delegate ends first.
        fnd::RunLoop::main().post(fnd::bindWeak(this, &HVAppDelegate::start));
        return;
    }
    // The queue is loaded and started again only for an event that has finished loading.
    if (eventManager_ && eventManager_->event()) {
        ensureUploadQueue();
        uploadQueue_->restore();
        uploadQueue_->start();
    }
}

void HVAppDelegate::applicationDidBecomeActive() {
    runPendingLink();
}

// main calls this once the window's loop has ended. The queue is stopped before it is saved, so
// that its contents do not change while they are written.
void HVAppDelegate::applicationWillTerminate() {
    if (uploadQueue_) {
        uploadQueue_->stop();
        uploadQueue_->save();
    }
    if (beaconLocationManager_)
        beaconLocationManager_->save();
}

void HVAppDelegate::eventManagerUpdateFailedNoNetwork(HVEventManager&) {
    auto alert =
        ui::AlertView::make("", fnd::localizedString("warn_network"), fnd::localizedString("global_ok"),
                            std::vector<std::string>{fnd::localizedString("global_ok_stop_remind_me_iOS")});
    alert->setTag(2);
    alert->onDismiss = fnd::bindWeak(this, [](HVAppDelegate& self, ui::AlertView& view, int index) {
        // Only the second button, the one that asks for no more reminders, stores the preference;
        // plain OK just closes the alert.
        if (index != view.cancelButtonIndex()) {
            auto& defaults = fnd::UserDefaults::standard();
            defaults.setBool(true, HVEventManagerDoNotShowNetworkAlertView);
            defaults.synchronize();
        }
        self.networkAlert_.reset();
    });
    // Kept in a member so that dismissNetworkAlert can find the alert when the application goes to
    // the background.
    networkAlert_ = alert;
    alert->show();
}

void HVAppDelegate::eventManagerUpdateFailed(HVEventManager& manager) {
    auto alert = ui::AlertView::make("", fnd::localizedString(eventFailureMessageKey(manager)),
                                     fnd::localizedString("global_ok"));
    alert->show();
}

// The message arrives as finished text, not as a key, so it is not looked up among the localized
// strings as the other alerts' texts are.
void HVAppDelegate::eventManagerRecoveredDamagedStore(HVEventManager&, const std::string& message) {
    auto alert = ui::AlertView::make("", message, fnd::localizedString("global_ok"));
    alert->show();
}

void HVAppDelegate::eventManagerFoundDamagedStore(HVEventManager& manager, const std::string& message) {
    eventManagerRecoveredDamagedStore(manager, message);
}

void HVAppDelegate::dismissNetworkAlert() {
    // Moving the pointer out empties the member, so a second call finds nothing to close. The
    // handler is removed before the alert is dismissed, so closing it from here does not count as
    // the visitor's answer.
    if (auto alert = std::move(networkAlert_)) {
        alert->onDismiss = nullptr;
        alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
    }
}
