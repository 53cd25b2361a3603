/*
 * Maps a network type to a newly made identity; two calls with the same type give two separate
 * objects, so a caller that needs one lasting identity must keep it.
 */
#include "Modules/Accounts/HVSocialNetworkIds.h"

#include "Modules/Accounts/HVAccountId.h"
#include "Modules/Accounts/HVFacebookId.h"
#include "Modules/Accounts/HVLinkedInId.h"
#include "Modules/Accounts/HVTwitterId.h"

std::shared_ptr<HVSocialNetworkId> socialNetworkIdForType(const std::optional<std::string>& type) {
    // An absent type and an unknown one both give null, so callers must test the result.
    if (!type)
        return nullptr;
    if (*type == HVSocialNetworkType::Facebook)
        return std::make_shared<HVFacebookId>();
    if (*type == HVSocialNetworkType::LinkedIn)
        return std::make_shared<HVLinkedInId>();
    if (*type == HVSocialNetworkType::Twitter)
        return std::make_shared<HVTwitterId>();
    if (*type == HVSocialNetworkType::VisitBadge)
        return std::make_shared<HVVisitId>();
    if (*type == HVSocialNetworkType::Xing)
        return std::make_shared<HVXingId>();
    return nullptr;
}
