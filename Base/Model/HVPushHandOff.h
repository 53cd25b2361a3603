// How a push of the running event reaches the event menu: "HVPushNotification" carries the push's values,
// since a notification's user info holds values and never store objects.
#pragma once

#include "Platform/Foundation/Forward.h"

class HVNotification;

inline constexpr const char* HVPushNotification = "HVPushNotification";
// User-info key of the push's values.
inline constexpr const char* HVPushNotificationPushKey = "push";

// Every attribute of the push's entity, by name (null attributes left out).
fnd::Value pushValues(const HVNotification& push);
// Posts "HVPushNotification" without sender, the push's values under "push".
void postPushNotification(const HVNotification& push);
