// How a card asks for the documentation of its item without including the visit module: the module installs
// the opener in the screen registry's slot when it registers its screens, and the card asks the registry.
#pragma once

#include "Base/UI/HVScreenRegistry.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

struct HVDocumentationRequest {
    std::string name;                       // the item's name, shown in the form
    std::optional<std::int64_t> identifier; // the item's id
    std::string mean;                       // "SHEET" (the card's button) or "QRCODE" (a scanned code)
    std::string type;                       // the card's module name ("exhibitor")
};

// Opens the request form over the screen on top.
struct HVDocumentationSlot {
    using Opener = std::function<void(const HVDocumentationRequest& request)>;
    static constexpr const char* what = "the documentation request";
};
