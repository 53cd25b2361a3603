#include "Base/UI/HVSocialNetworkId.h"

#include "Base/UI/StringExtensions.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"

std::string HVSocialNetworkId::userInfoKey() const {
    return name() + "Id";
}

std::string HVSocialNetworkId::friendsKey() const {
    return name() + "Id_friends";
}

// Nothing read is not held: another object of the kind (the visit-account gate's, the selection screen's) may
// store a profile later, and this one sees it at its next read.
const fnd::Value& HVSocialNetworkId::cached(std::optional<fnd::Value>& held, const std::string& key) const {
    if (held && !held->isNull())
        return *held;
    auto& defaults = fnd::UserDefaults::standard();
    defaults.synchronize();
    auto data = defaults.dataForKey(key);
    // Data that is not a property list reads as nothing stored.
    held = data.empty() ? fnd::Value() : fnd::readPropertyList(data);
    return *held;
}

void HVSocialNetworkId::store(std::optional<fnd::Value>& held, const std::string& key, fnd::Value value) {
    // Holding nothing, even nothing is written: a log-out clears what another object stored.
    if (held && !held->isNull() && *held == value)
        return;
    held = value;
    auto& defaults = fnd::UserDefaults::standard();
    std::string error;
    auto data = value.isNull() ? fnd::Bytes() : fnd::writePropertyList(value, &error);
    if (value.isNull() || !error.empty())
        defaults.removeObjectForKey(key);
    else
        defaults.setData(std::move(data), key);
    defaults.synchronize();
}

const fnd::Value& HVSocialNetworkId::userInfo() const {
    return cached(userInfo_, userInfoKey());
}

void HVSocialNetworkId::setUserInfo(const fnd::Value& userInfo) {
    store(userInfo_, userInfoKey(), valueWithoutNULLObject(userInfo));
}

const fnd::Value& HVSocialNetworkId::friends() const {
    return cached(friends_, friendsKey());
}

void HVSocialNetworkId::setFriends(const fnd::Value& friends) {
    store(friends_, friendsKey(), friends);
}

HVError HVSocialNetworkId::cancelledError() {
    return HVError(cancelledErrorDomain, 401, std::string(cancelledErrorDescription));
}

bool HVSocialNetworkId::isCancelledError(const std::optional<HVError>& error) {
    return error && error->localizedDescription() == cancelledErrorDescription;
}
