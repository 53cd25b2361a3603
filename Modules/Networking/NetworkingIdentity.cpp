/*
 * Keeps the identity as one serialised property list under a single defaults key. Failures in
 * either direction are logged rather than reported, so a reader gets null and a writer is not
 * told.
 */
#include "Modules/Networking/NetworkingIdentity.h"

#include "Base/UI/HVSocialNetworkId.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"

fnd::Value networkingIdentity() {
    auto& defaults = fnd::UserDefaults::standard();
    defaults.synchronize();
    fnd::Value stored = defaults.objectForKey(HVNetworkingIdentityKey);
    // A missing record is the normal case before connecting and is not logged.
    if (!stored.isData())
        return {};
    std::string error;
    fnd::Value identity = fnd::readPropertyList(stored.asData(), &error);
    if (!identity.isDictionary()) {
        // A damaged record is ignored: the visitor simply has no identity.
        fnd::log("The networking identity does not read: {}", error);
        return {};
    }
    return identity;
}

void setNetworkingIdentity(const fnd::Value& user, const std::string& network,
                           const std::optional<std::vector<std::string>>& friends) {
    fnd::Value identity = fnd::Value::dictionary({{"user", user}, {"network", network}});
    // No list leaves the key out, while an empty list stores an empty array, so the two stay
    // distinguishable.
    if (friends) {
        fnd::Value ids = fnd::Value::array();
        for (const auto& id : *friends)
            ids.append(fnd::Value(id));
        identity.set("friends", ids);
    }
    std::string error;
    auto data = fnd::writePropertyList(identity, &error);
    // Empty output means failure; returning here leaves the earlier record in place.
    if (data.empty()) {
        fnd::log("The networking identity cannot be stored: {}", error);
        return;
    }
    auto& defaults = fnd::UserDefaults::standard();
    defaults.setData(std::move(data), HVNetworkingIdentityKey);
    defaults.synchronize();
}
