/*
 * Copies a push's attributes into a plain dictionary and posts it through the default notification
 * center, so receivers need no access to the store object.
 */
#include "Base/Model/HVPushHandOff.h"

#include "Base/Model/HVNotification.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Store/Model.h"

fnd::Value pushValues(const HVNotification& push) {
    fnd::Value values = fnd::Value::dictionary();
    // Goes by the entity's description, so a new attribute is carried without a change here.
    // Receivers must read a missing key as null.
    for (const auto& attribute : push.entity().attributes())
        if (auto value = push.attributeValue(attribute.name); !value.isNull())
            values.set(attribute.name, std::move(value));
    return values;
}

void postPushNotification(const HVNotification& push) {
    fnd::NotificationCenter::defaultCenter().post(
        HVPushNotification, nullptr, fnd::Value::dictionary({{HVPushNotificationPushKey, pushValues(push)}}));
}
