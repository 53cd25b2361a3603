// How a card asks for the documentation of its item without including the visit module: the module installs
// the opener when it registers its screens, and the card calls it.
#pragma once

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

using HVDocumentationOpener = std::function<void(const HVDocumentationRequest& request)>;

// Installs the opener (an empty one removes it).
void setDocumentationOpener(HVDocumentationOpener opener);
// Opens the request form over the screen on top; false, and logged, when no opener is installed.
bool openDocumentationRequest(const HVDocumentationRequest& request);
