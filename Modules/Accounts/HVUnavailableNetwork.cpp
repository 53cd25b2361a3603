/*
 * Wraps the localized "social_auth_error" text in a local failure error.
 */
#include "Modules/Accounts/HVUnavailableNetwork.h"

#include "Platform/Foundation/Bundle.h"

HVError unavailableNetworkError() {
    return HVError::errorWithCode(HVErrorCodeLocalFailure, fnd::localizedString("social_auth_error"));
}
