// An ad and an ad placement as plain values: what the banners show and report, apart from the store objects
// of the ads manager they are read from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct HVAdInfo {
    std::string id;
    std::string name;
    std::string target;
    // "url", "exhibitor", "scheduler", "speaker", "product" or "menu"; anything else opens nothing.
    std::string targettype;
    // One picture address, or a portrait and a landscape one joined by ",".
    std::string src = {};
    // Seconds the ad stays before the next one; none: it stays until the banner stops.
    std::optional<std::int32_t> time = {};
};

// The ads placed on the screens of one module.
struct HVAdSet {
    // "top" or "bot", compared without regard to case.
    std::string loc;
    std::vector<HVAdInfo> ads;
    // Passes over the ads before the banner ends; -1 never ends.
    std::int32_t rotate = -1;
};
