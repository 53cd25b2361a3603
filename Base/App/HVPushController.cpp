#include "Base/App/HVPushController.h"

#include "Base/Core/HVAppConfig.h"
#include "Base/Core/HVDevice.h"
#include "Base/Model/EventModel.h"
#include "Base/Model/HVNotification.h"
#include "Base/Network/HVRequest.h"
#include "Platform/Crypto/Crypto.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Coordinator.h"

HVPushController::HVPushController(std::shared_ptr<HVDevice> device, std::weak_ptr<HVPushControllerHost> host)
    : m_device(std::move(device)), m_host(std::move(host)) {}

void HVPushController::registerForRemoteNotification() {
    if (!m_device || m_device->token() || m_device->isSimulator())
        return;
    auto service = device::PushService::shared();
    service->setDelegate(weak_from_this());
    service->registerForRemoteNotifications();
}

void HVPushController::didRegisterForRemoteNotifications(const std::vector<std::uint8_t>& token) {
    if (!m_device || m_device->token() == token)
        return;
    m_device->setToken(token);
    sendRemoteNotificationToken();
}

void HVPushController::didFailToRegisterForRemoteNotifications(const std::string& error) {
    fnd::log("Push registration failed: {}", error);
    if (m_device)
        m_device->setToken(std::nullopt);
    if (auto host = m_host.lock())
        host->showAlert(fnd::localizedString("global_push_notification_error"), "",
                        {fnd::localizedString("global_ok")}, [](std::size_t) {});
}

void HVPushController::sendRemoteNotificationToken() {
    auto token = m_device ? m_device->token() : std::nullopt;
    if (!token)
        return;
    const std::string text = crypto::hexString(*token);
    const auto policy = HVRequestCachePolicy::ReloadIgnoringLocalAndRemoteCacheData;
    auto self = shared_from_this();

    auto request3 = HVRequest::postRequest("send/push", policy, 3);
    request3["token"] = fnd::Value(text);
    m_upload3 = HVConnection::connectionWithRequest(std::move(request3), self);

    auto config = HVAppConfig::current();
    auto version = config ? config->apiVersion() : std::string("1.1");
    auto request4 = HVRequest::postRequest("v" + version + "/notification/push/register", policy, 4);
    request4["push_token"] = fnd::Value(text);
    m_upload4 = HVConnection::connectionWithRequest(std::move(request4), self);
}

void HVPushController::connectionDidFinishLoading(HVConnection& connection) {
    // The answer is not read.
    if (&connection == m_upload3.get())
        m_upload3.reset();
    if (&connection == m_upload4.get())
        m_upload4.reset();
}

void HVPushController::connectionDidFailWithError(HVConnection& connection, const net::Error&) {
    if (&connection != m_upload3.get() && &connection != m_upload4.get())
        return;
    connectionDidFinishLoading(connection);
    // The next registration asks the push source again and uploads again.
    if (m_device)
        m_device->setToken(std::nullopt);
}

std::shared_ptr<HVNotification> HVPushController::notificationFromPayload(const fnd::Value& payload) {
    if (!m_temporaryContext) {
        auto coordinator = store::Coordinator::create(eventModel());
        coordinator->addInMemoryStore();
        m_temporaryContext = store::Context::create(coordinator);
    }
    auto notification = HVNotification::insertInManagedObjectContext(*m_temporaryContext);
    notification->parseRemoteNotification(payload);
    return notification;
}

void HVPushController::didReceiveRemoteNotification(const fnd::Value& payload) {
    if (m_notification)
        return;
    m_notification = notificationFromPayload(payload);
    auto host = m_host.lock();
    if (!host)
        return;
    if (host->applicationState() == HVApplicationState::Inactive) {
        handlePushNotification();
        return;
    }
    std::weak_ptr<HVPushController> weak = weak_from_this();
    host->showAlert(fnd::localizedString("global_push_notification"), m_notification->message(),
                    {fnd::localizedString("global_close"), fnd::localizedString("global_display")},
                    [weak](std::size_t index) {
                        auto self = weak.lock();
                        if (!self)
                            return;
                        if (index == 1)
                            self->handlePushNotification();
                        else
                            self->m_notification.reset();
                    });
}

void HVPushController::handlePushNotification() {
    auto host = m_host.lock();
    if (!m_notification || !host)
        return;
    const auto eventIdValue = m_notification->attributeValue("eventId");
    if (eventIdValue.isNull() || eventIdValue.asInt() == 0)
        return;
    const std::int64_t eventId = eventIdValue.asInt();
    if (auto configured = host->configuredEventId(); configured && *configured != eventId)
        return;
    if (host->runningEventId() == eventId) {
        auto push = m_notification;
        m_notification.reset();
        postPushNotification(*push);
        return;
    }
    host->sendAnalyticsPage("Push", 16);
    host->popToRootAndLaunchEvent(eventId);
}

void HVPushController::didReceiveLocalNotification(const fnd::Value& userInfo) {
    const auto& tap = userInfo["tap"];
    if (!tap.isText())
        return;
    if (auto handler = HVURLHandler::handlerWithURLString(tap.asText()))
        handler->handle();
}
