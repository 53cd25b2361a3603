// The application delegate as the host of the application's links and pushes: the pending link, the top
// screen links act from, alerts, local notifications and the hand-off of a push to the event it names.
#include "Base/App/HVAppDelegate.h"
#include "Base/App/HVSponsorWindow.h"
#include "Base/Core/HVAppConfig.h"
#include "Base/Core/HVDevice.h"
#include "Base/Engagement/HVXitiManager.h"
#include "Base/UI/HVViewController.h"
#include "Platform/Device/LocalNotifications.h"
#include "Platform/Device/PushService.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/UI/AlertView.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/NavigationController.h"

#include <utility>

namespace {

// A screen of the application as the place links act from.
class LinkScreen : public HVURLHandlerScreen {
public:
    explicit LinkScreen(std::shared_ptr<HVViewController> screen) : screen_(std::move(screen)) {}

    void goToEventWithId(std::optional<std::int64_t> eventId) override { screen_->goToEventWithId(eventId); }
    void goToExhibitorId(std::int64_t exhibitorId) override {
        // The screen is passed as the argument of an operation it performs itself, so the
        // operation knows which screen it starts from.
        screen_->performOperationWithId("goToExhibitorId:fromViewController:", exhibitorId, screen_.get());
    }
    void goToSchedulerNow() override {
        screen_->performOperation("goToSchedulerNowFromViewController:", screen_.get());
    }

private:
    // Shared ownership keeps the screen alive for as long as a link holds this wrapper, even if
    // the screen has left the navigation stack meanwhile.
    std::shared_ptr<HVViewController> screen_;
};

} // namespace

// The delegate must already be owned by a shared_ptr, since shared_from_this() needs one. The host
// is set before the launch notification's link is looked at, so that link finds a host when it is
// handled at the end.
void HVAppDelegate::installLinkHosts(const LaunchOptions& options) {
    auto self = shared_from_this();
    HVURLHandler::setHost(self);
    pushController_ = std::make_shared<HVPushController>(device_, self);
    device::PushService::shared()->setDelegate(pushController_);
    // The notification centre is shared and keeps the handler, so a strong capture would keep the
    // delegate alive with it. Once the delegate is gone, opening a notification does nothing.
    std::weak_ptr<HVAppDelegate> weak = self;
    device::LocalNotificationCenter::shared().setOpenHandler([weak](const fnd::Value& userInfo) {
        if (auto delegate = weak.lock())
            delegate->didReceiveLocalNotification(userInfo);
    });
    // Opened from a local notification: its link is handled as for an inactive application.
    if (options.localNotification)
        if (const auto& tap = (*options.localNotification)["tap"]; tap.isText())
            if (auto handler = HVURLHandler::handlerWithURLString(tap.asText()))
                handler->handleInactive();
}

// Returns false when no handler can be made from the text, and then leaves a link already pending
// as it was. Otherwise the new link replaces the pending one, and true means that it was stored,
// not that it has run.
bool HVAppDelegate::openURL(std::string_view url) {
    auto handler = HVURLHandler::handlerWithURLString(url);
    if (!handler)
        return false;
    // It waits for the activation that follows, or for the event's menu.
    urlHandler_ = handler;
    // Without animation, so the stack is already back at its root when the pending link is run
    // later.
    if (navigationController_)
        navigationController_->popToRootViewController(false);
    return true;
}

// Like the three methods after it, this passes the call to the push controller, which exists once
// installLinkHosts has run. Before that the call is dropped, not queued.
void HVAppDelegate::didReceiveRemoteNotification(const fnd::Value& payload) {
    if (pushController_)
        pushController_->didReceiveRemoteNotification(payload);
}

void HVAppDelegate::didReceiveLocalNotification(const fnd::Value& userInfo) {
    if (pushController_)
        pushController_->didReceiveLocalNotification(userInfo);
}

void HVAppDelegate::registerForRemoteNotification() {
    if (pushController_)
        pushController_->registerForRemoteNotification();
}

void HVAppDelegate::sendRemoteNotificationToken() {
    if (pushController_)
        pushController_->sendRemoteNotificationToken();
}

// Reading and clearing the slot in one step hands the link to a single caller: a second call
// returns null until another link is set.
std::shared_ptr<HVURLHandler> HVAppDelegate::takeUrlHandler() {
    return std::exchange(urlHandler_, nullptr);
}

// Does nothing until there is both a link and an open event. The link stays pending in that case,
// so the method can be called again at any later point.
void HVAppDelegate::runPendingLink() {
    if (!urlHandler_ || !eventManager_ || !eventManager_->event())
        return;
    fnd::log("Handling URL type from application.");
    // The slot is emptied before handle() runs. A link stored while this one is being handled
    // therefore survives, and a nested call cannot run the same link twice.
    takeUrlHandler()->handle();
}

HVApplicationState HVAppDelegate::applicationState() const {
    switch (ui::Application::shared().state()) {
    case ui::ApplicationState::Active:
        return HVApplicationState::Active;
    case ui::ApplicationState::Inactive:
        return HVApplicationState::Inactive;
    // Background leaves the switch and shares the final return, which also gives the function a
    // result for a value outside the three cases.
    case ui::ApplicationState::Background:
        break;
    }
    return HVApplicationState::Background;
}

void HVAppDelegate::setUrlHandler(std::shared_ptr<HVURLHandler> handler) {
    urlHandler_ = std::move(handler);
}

std::optional<std::int64_t> HVAppDelegate::runningEventId() const {
    if (!eventManager_)
        return std::nullopt;
    return eventManager_->eventId();
}

std::shared_ptr<HVEvent> HVAppDelegate::runningEvent() const {
    return eventManager_ ? eventManager_->event() : nullptr;
}

// Gives null without a navigation controller, with an empty stack, or when the top screen is not
// an HVViewController. Each call makes a new wrapper, so two results for the same screen are
// different pointers.
std::shared_ptr<HVURLHandlerScreen> HVAppDelegate::topViewController() {
    auto top = navigationController_ ? navigationController_->topViewController() : nullptr;
    auto screen = std::dynamic_pointer_cast<HVViewController>(top);
    if (!screen)
        return nullptr;
    return std::make_shared<LinkScreen>(std::move(screen));
}

// The handler must not be null, as it is read without a check. Its tap and complete links are
// optional, and a missing one leaves the matching callback empty.
void HVAppDelegate::showSponsorWindow(const std::shared_ptr<HVSplashURLHandler>& handler) {
    auto window = HVSponsorWindow::create(ui::Screen::main().bounds());
    window->setEvent(runningEvent());
    HVSplashLink link;
    link.image = handler->image();
    link.duration = handler->duration();
    if (auto tap = handler->tap())
        link.tap = [tap] { tap->handle(); };
    // The follow-up link is not run here: it becomes the pending link, and runPendingLink takes it
    // from there. The weak binding lets the window outlive the delegate.
    if (auto complete = handler->complete())
        link.complete =
            fnd::bindWeak(this, [complete](HVAppDelegate& delegate) { delegate.setUrlHandler(complete); });
    window->setHandler(std::move(link));
    window->show();
    // The member keeps the window alive after this function returns, and lets go of the window
    // shown before it.
    sponsorWindow_ = window;
}

void HVAppDelegate::showAlert(const std::string& title, const std::string& message,
                              const std::vector<std::string>& buttons,
                              std::function<void(std::size_t)> dismissed) {
    // The first button cancels.
    std::vector<std::string> others(buttons.size() > 1 ? buttons.begin() + 1 : buttons.end(), buttons.end());
    // The buttons are split into the first one and the rest: {"Cancel", "Open"} gives "Cancel"
    // here and {"Open"} as the others. A single button leaves the others empty, and an empty list
    // gives an empty title here.
    auto alert = ui::AlertView::make(title, message, buttons.empty() ? std::string() : buttons.front(),
                                     std::move(others));
    // A negative index is not reported, which also keeps the cast to an unsigned type from
    // producing a huge number. The callback itself may be empty.
    alert->onDismiss = [dismissed = std::move(dismissed)](ui::AlertView&, int index) {
        if (dismissed && index >= 0)
            dismissed(static_cast<std::size_t>(index));
    };
    alertView_ = alert;
    alert->show();
}

void HVAppDelegate::presentLocalNotification(const std::string& message, const fnd::Value& userInfo) {
    device::LocalNotificationCenter::shared().presentNow({message, userInfo});
}

std::optional<std::int64_t> HVAppDelegate::configuredEventId() const {
    return config_ ? config_->eventId() : std::nullopt;
}

// The subsite should be zero or more, because the cast to an unsigned type would turn a negative
// number into a very large one.
void HVAppDelegate::sendAnalyticsPage(const std::string& name, int subsite) {
    HVXitiManager::sharedManager().sendPageWithName(name, static_cast<std::uint64_t>(subsite));
}

void HVAppDelegate::popToRootAndLaunchEvent(std::int64_t eventId) {
    if (navigationController_)
        navigationController_->popToRootViewController(false);
    // The launch is posted to the main loop, so it runs after this call has returned and the pop
    // has been made. If the delegate is destroyed before then, nothing is launched.
    fnd::RunLoop::main().post(fnd::bindWeak(this, [eventId](HVAppDelegate& delegate) {
        // The new event manager takes the pending push with it.
        if (delegate.pushController_ && delegate.pushController_->notification()) {
            // The notification is copied before the controller's own is cleared, since the other
            // order would lose it. Both steps come before launchEventId, which needs the
            // notification in place.
            delegate.notification_ = delegate.pushController_->notification();
            delegate.pushController_->setNotification(nullptr);
        }
        delegate.launchEventId(eventId);
    }));
}
