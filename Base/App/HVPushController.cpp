/*
 * Gets the push token, uploads it to two server interfaces and takes a received push to the event
 * it names. The token kept on the device doubles as the mark that registration is done: failures
 * clear it so that a later registration starts over. At most one push is pending, in
 * notification_, and while it is there further pushes are dropped. The object must be owned by a
 * shared pointer, since it hands itself out as a delegate.
 */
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
#include "Platform/Foundation/Weak.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Coordinator.h"

HVPushController::HVPushController(std::shared_ptr<HVDevice> device, std::weak_ptr<HVPushControllerHost> host)
    : device_(std::move(device)), host_(std::move(host)) {}

void HVPushController::registerForRemoteNotification() {
    if (!device_ || device_->token() || device_->isSimulator())
        return;
    auto service = device::PushService::shared();
    // The delegate is set before the request so that an answer finds it in place.
    service->setDelegate(weak_from_this());
    service->registerForRemoteNotifications();
}

// A token equal to the stored one is not uploaded again. A new one is stored first, because the
// upload reads it back from the device.
void HVPushController::didRegisterForRemoteNotifications(const std::vector<std::uint8_t>& token) {
    if (!device_ || device_->token() == token)
        return;
    device_->setToken(token);
    sendRemoteNotificationToken();
}

void HVPushController::didFailToRegisterForRemoteNotifications(const std::string& error) {
    fnd::log("Push registration failed: {}", error);
    if (device_)
        device_->setToken(std::nullopt);
    if (auto host = host_.lock())
        host->showAlert(fnd::localizedString("global_push_notification_error"), "",
                        {fnd::localizedString("global_ok")}, [](std::size_t) {});
}

// Starts two independent uploads, and does nothing without a token. The bytes 0A FF are sent as
// the text "0aff". Calling it again replaces the connections held from the call before.
void HVPushController::sendRemoteNotificationToken() {
    auto token = device_ ? device_->token() : std::nullopt;
    if (!token)
        return;
    const std::string text = crypto::hexString(*token);
    const auto policy = HVRequestCachePolicy::ReloadIgnoringLocalAndRemoteCacheData;
    auto self = shared_from_this();

    auto request3 = HVRequest::postRequest("send/push", policy, 3);
    request3["token"] = fnd::Value(text);
    upload3_ = HVConnection::connectionWithRequest(std::move(request3), self);

    auto config = HVAppConfig::current();
    // Without a configuration the path becomes v1.1/notification/push/register.
    auto version = config ? config->apiVersion() : std::string("1.1");
    auto request4 = HVRequest::postRequest("v" + version + "/notification/push/register", policy, 4);
    request4["push_token"] = fnd::Value(text);
    upload4_ = HVConnection::connectionWithRequest(std::move(request4), self);
}

// The address tells which upload has ended; a connection that a newer upload has replaced matches
// neither member and changes nothing.
void HVPushController::connectionDidFinishLoading(HVConnection& connection) {
    // The answer is not read.
    if (&connection == upload3_.get())
        upload3_.reset();
    if (&connection == upload4_.get())
        upload4_.reset();
}

void HVPushController::connectionDidFailWithError(HVConnection& connection, const net::Error&) {
    if (&connection != upload3_.get() && &connection != upload4_.get())
        return;
    // Letting go of the member may release the connection, so it is not used after this call.
    connectionDidFinishLoading(connection);
    // The next registration asks the push source again and uploads again.
    if (device_)
        device_->setToken(std::nullopt);
}

// The context is made at the first push and reused for later ones. Its store is in memory, which
// keeps these records apart from the events' own data.
std::shared_ptr<HVNotification> HVPushController::notificationFromPayload(const fnd::Value& payload) {
    if (!temporaryContext_) {
        auto coordinator = store::Coordinator::create(eventModel());
        coordinator->addInMemoryStore();
        temporaryContext_ = store::Context::create(coordinator);
    }
    auto notification = HVNotification::insertInManagedObjectContext(*temporaryContext_);
    notification->parseRemoteNotification(payload);
    return notification;
}

void HVPushController::didReceiveRemoteNotification(const fnd::Value& payload) {
    if (notification_)
        return;
    // Stored before the host is looked up, so a push that arrives without a host stays pending for
    // a later handlePushNotification().
    notification_ = notificationFromPayload(payload);
    auto host = host_.lock();
    if (!host)
        return;
    // An inactive application acts on the push at once; in any other state the user is asked
    // first.
    if (host->applicationState() == HVApplicationState::Inactive) {
        handlePushNotification();
        return;
    }
    host->showAlert(fnd::localizedString("global_push_notification"), notification_->message(),
                    {fnd::localizedString("global_close"), fnd::localizedString("global_display")},
                    fnd::bindWeak(this, [](HVPushController& self, std::size_t index) {
                        // Index 1 is the second title, the display button. Any other answer drops
                        // the push, which makes room for the next one.
                        if (index == 1)
                            self.handlePushNotification();
                        else
                            self.notification_.reset();
                    }));
}

void HVPushController::handlePushNotification() {
    auto host = host_.lock();
    if (!notification_ || !host)
        return;
    const auto eventIdValue = notification_->attributeValue("eventId");
    if (eventIdValue.isNull() || eventIdValue.asInt() == 0)
        return;
    const std::int64_t eventId = eventIdValue.asInt();
    // A single-event build never opens another event: kept pending, that push would shut out every later one.
    if (auto configured = host->configuredEventId(); configured && *configured != eventId) {
        notification_.reset();
        return;
    }
    // The event is already running, so the push is posted to it. The member is cleared first, so
    // that whoever reacts finds nothing pending, while the local reference keeps the record alive
    // during the post.
    if (host->runningEventId() == eventId) {
        auto push = notification_;
        notification_.reset();
        postPushNotification(*push);
        return;
    }
    // For another event the push stays in notification_, where the event manager about to be
    // launched picks it up.
    host->sendAnalyticsPage("Push", 16);
    host->popToRootAndLaunchEvent(eventId);
}

// A missing or non-text "tap" is ignored, and so is a link for which no handler can be made.
void HVPushController::didReceiveLocalNotification(const fnd::Value& userInfo) {
    const auto& tap = userInfo["tap"];
    if (!tap.isText())
        return;
    if (auto handler = HVURLHandler::handlerWithURLString(tap.asText()))
        handler->handle();
}
