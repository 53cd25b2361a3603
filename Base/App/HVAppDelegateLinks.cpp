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
#include "Platform/UI/AlertView.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/NavigationController.h"

#include <utility>

namespace {

// A screen of the application as the place links act from.
class LinkScreen : public HVURLHandlerScreen {
public:
    explicit LinkScreen(std::shared_ptr<HVViewController> screen) : m_screen(std::move(screen)) {}

    void goToEventWithId(std::optional<std::int64_t> eventId) override { m_screen->goToEventWithId(eventId); }
    void goToExhibitorId(std::int64_t exhibitorId) override {
        m_screen->performOperationWithId("goToExhibitorId:fromViewController:", exhibitorId, m_screen.get());
    }
    void goToSchedulerNow() override {
        m_screen->performOperation("goToSchedulerNowFromViewController:", m_screen.get());
    }

private:
    std::shared_ptr<HVViewController> m_screen;
};

} // namespace

void HVAppDelegate::installLinkHosts(const LaunchOptions& options) {
    auto self = shared_from_this();
    HVURLHandler::setHost(self);
    m_pushController = std::make_shared<HVPushController>(m_device, self);
    device::PushService::shared()->setDelegate(m_pushController);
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

bool HVAppDelegate::openURL(std::string_view url) {
    auto handler = HVURLHandler::handlerWithURLString(url);
    if (!handler)
        return false;
    // It waits for the activation that follows, or for the event's menu.
    m_urlHandler = handler;
    if (m_navigationController)
        m_navigationController->popToRootViewController(false);
    return true;
}

void HVAppDelegate::didReceiveRemoteNotification(const fnd::Value& payload) {
    if (m_pushController)
        m_pushController->didReceiveRemoteNotification(payload);
}

void HVAppDelegate::didReceiveLocalNotification(const fnd::Value& userInfo) {
    if (m_pushController)
        m_pushController->didReceiveLocalNotification(userInfo);
}

void HVAppDelegate::registerForRemoteNotification() {
    if (m_pushController)
        m_pushController->registerForRemoteNotification();
}

void HVAppDelegate::sendRemoteNotificationToken() {
    if (m_pushController)
        m_pushController->sendRemoteNotificationToken();
}

std::shared_ptr<HVURLHandler> HVAppDelegate::takeUrlHandler() {
    return std::exchange(m_urlHandler, nullptr);
}

void HVAppDelegate::runPendingLink() {
    if (!m_urlHandler || !m_eventManager || !m_eventManager->event())
        return;
    fnd::log("Handling URL type from application.");
    takeUrlHandler()->handle();
}

HVApplicationState HVAppDelegate::applicationState() const {
    switch (ui::Application::shared().state()) {
    case ui::ApplicationState::Active:
        return HVApplicationState::Active;
    case ui::ApplicationState::Inactive:
        return HVApplicationState::Inactive;
    case ui::ApplicationState::Background:
        break;
    }
    return HVApplicationState::Background;
}

void HVAppDelegate::setUrlHandler(std::shared_ptr<HVURLHandler> handler) {
    m_urlHandler = std::move(handler);
}

std::optional<std::int64_t> HVAppDelegate::runningEventId() const {
    if (!m_eventManager)
        return std::nullopt;
    return m_eventManager->eventId();
}

std::shared_ptr<HVEvent> HVAppDelegate::runningEvent() const {
    return m_eventManager ? m_eventManager->event() : nullptr;
}

std::shared_ptr<HVURLHandlerScreen> HVAppDelegate::topViewController() {
    auto top = m_navigationController ? m_navigationController->topViewController() : nullptr;
    auto screen = std::dynamic_pointer_cast<HVViewController>(top);
    if (!screen)
        return nullptr;
    return std::make_shared<LinkScreen>(std::move(screen));
}

void HVAppDelegate::showSponsorWindow(const std::shared_ptr<HVSplashURLHandler>& handler) {
    auto window = HVSponsorWindow::create(ui::Screen::main().bounds());
    window->setEvent(runningEvent());
    HVSplashLink link;
    link.image = handler->image();
    link.duration = handler->duration();
    if (auto tap = handler->tap())
        link.tap = [tap] { tap->handle(); };
    std::weak_ptr<HVAppDelegate> weak = weak_from_this();
    if (auto complete = handler->complete())
        link.complete = [weak, complete] {
            if (auto delegate = weak.lock())
                delegate->setUrlHandler(complete);
        };
    window->setHandler(std::move(link));
    window->show();
    m_sponsorWindow = window;
}

void HVAppDelegate::showAlert(const std::string& title, const std::string& message,
                              const std::vector<std::string>& buttons,
                              std::function<void(std::size_t)> dismissed) {
    // The first button cancels.
    std::vector<std::string> others(buttons.size() > 1 ? buttons.begin() + 1 : buttons.end(), buttons.end());
    auto alert = ui::AlertView::make(title, message, buttons.empty() ? std::string() : buttons.front(),
                                     std::move(others));
    alert->onDismiss = [dismissed = std::move(dismissed)](ui::AlertView&, int index) {
        if (dismissed && index >= 0)
            dismissed(static_cast<std::size_t>(index));
    };
    m_alertView = alert;
    alert->show();
}

void HVAppDelegate::presentLocalNotification(const std::string& message, const fnd::Value& userInfo) {
    device::LocalNotificationCenter::shared().presentNow({message, userInfo});
}

std::optional<std::int64_t> HVAppDelegate::configuredEventId() const {
    return m_config ? m_config->eventId() : std::nullopt;
}

void HVAppDelegate::sendAnalyticsPage(const std::string& name, int subsite) {
    HVXitiManager::sharedManager().sendPageWithName(name, static_cast<std::uint64_t>(subsite));
}

void HVAppDelegate::popToRootAndLaunchEvent(std::int64_t eventId) {
    if (m_navigationController)
        m_navigationController->popToRootViewController(false);
    std::weak_ptr<HVAppDelegate> weak = weak_from_this();
    fnd::RunLoop::main().post([weak, eventId] {
        auto delegate = weak.lock();
        if (!delegate)
            return;
        // The new event manager takes the pending push with it.
        if (delegate->m_pushController && delegate->m_pushController->notification()) {
            delegate->m_notification = delegate->m_pushController->notification();
            delegate->m_pushController->setNotification(nullptr);
        }
        delegate->launchEventId(eventId);
    });
}
