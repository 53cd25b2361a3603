// An ad as a plain value: what the banners show and report, apart from the store objects of the ads manager
// it is read from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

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
