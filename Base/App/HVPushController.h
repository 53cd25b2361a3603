// Pushes and local notifications of the application delegate: registration with the push source, the token
// upload to both server generations, the pending push with its alert, and links carried by local
// notifications.
#pragma once

#include "Base/App/HVURLHandler.h"
#include "Base/Model/HVPushHandOff.h"
#include "Base/Network/HVConnection.h"
#include "Platform/Device/PushService.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class HVDevice;
class HVNotification;
namespace store {
class Context;
}

// What pushes need of the application beyond what links need.
class HVPushControllerHost : public virtual HVURLHandlerHost {
public:
    // The configured event of a single-event build; nothing in a multi-event build.
    virtual std::optional<std::int64_t> configuredEventId() const = 0;
    virtual void sendAnalyticsPage(const std::string& name, int subsite) = 0;
    // Pops the root navigation to its root without animation and launches the event on the next turn of
    // the main loop; the new event manager takes the pending push.
    virtual void popToRootAndLaunchEvent(std::int64_t eventId) = 0;
};

class HVPushController : public device::PushServiceDelegate,
                         public HVConnectionDelegate,
                         public std::enable_shared_from_this<HVPushController> {
public:
    static constexpr const char* pushNotificationName = HVPushNotification;

    HVPushController(std::shared_ptr<HVDevice> device, std::weak_ptr<HVPushControllerHost> host);

    // Asks the push source for a token unless the device has one or is a simulator.
    void registerForRemoteNotification();
    // Uploads the device's token to both servers, as lower-case hexadecimal.
    void sendRemoteNotificationToken();
    // Acts on the pending push: shows it in the running event, or opens its event.
    void handlePushNotification();
    // A local notification was opened: its "tap" link runs.
    void didReceiveLocalNotification(const fnd::Value& userInfo);

    // The pending push (at most one) and the store-less context that holds it.
    const std::shared_ptr<HVNotification>& notification() const { return notification_; }
    void setNotification(std::shared_ptr<HVNotification> notification) {
        notification_ = std::move(notification);
    }
    // A push record made from a payload in the temporary context (launch options use it too).
    std::shared_ptr<HVNotification> notificationFromPayload(const fnd::Value& payload);

    // device::PushServiceDelegate
    void didRegisterForRemoteNotifications(const std::vector<std::uint8_t>& token) override;
    void didFailToRegisterForRemoteNotifications(const std::string& error) override;
    void didReceiveRemoteNotification(const fnd::Value& payload) override;
    // HVConnectionDelegate: the two token uploads.
    void connectionDidFinishLoading(HVConnection& connection) override;
    void connectionDidFailWithError(HVConnection& connection, const net::Error& error) override;

    const std::shared_ptr<HVConnection>& connectionRegisterRemoteNotification3() const { return upload3_; }
    const std::shared_ptr<HVConnection>& connectionRegisterRemoteNotification4() const { return upload4_; }

private:
    std::shared_ptr<HVDevice> device_;
    std::weak_ptr<HVPushControllerHost> host_;
    std::shared_ptr<HVNotification> notification_;
    std::shared_ptr<store::Context> temporaryContext_;
    std::shared_ptr<HVConnection> upload3_, upload4_;
};
