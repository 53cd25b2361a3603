// The identity the visitor connected with for networking, kept in the user defaults as an XML property list
// of {"user": standard user keys, "network": the identity's type, "friends": friend ids}.
#pragma once

#include "Platform/Foundation/Value.h"

#include <optional>
#include <string>
#include <vector>

// The stored dictionary, read after synchronising the defaults; null when there is none or it does not read
// as a dictionary.
fnd::Value networkingIdentity();
// Stores the identity and synchronises the defaults.
void setNetworkingIdentity(const fnd::Value& user, const std::string& network,
                           const std::optional<std::vector<std::string>>& friends);
