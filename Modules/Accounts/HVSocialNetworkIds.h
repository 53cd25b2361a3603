// Makes the visitor's identity of a kind, as the network list and the log-in gate ask for one.
#pragma once

#include "Base/UI/HVSocialNetworkId.h"

#include <memory>
#include <optional>
#include <string>

// A new identity of the kind; null for the kinds without one ("badge", "card", "guest", anything else).
std::shared_ptr<HVSocialNetworkId> socialNetworkIdForType(const std::optional<std::string>& type);
