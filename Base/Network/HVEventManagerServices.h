// What the event manager uses of the statistics and ads managers of an event, which live above this layer.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

class HVStatsManaging {
public:
    virtual ~HVStatsManaging() = default;
    virtual void addStatCode(const std::string& code, const std::optional<std::string>& data) = 0;
    // Sends what waits; returns the number sent.
    virtual std::size_t sendStats() = 0;
};

// Posted on the main thread by an event's ads manager once a new set of ads is ready; screens restart their
// banners on it.
inline constexpr const char* HVAdsManagerUpdateNotification = "HVAdsManagerUpdateNotification";

class HVAdsManaging {
public:
    virtual ~HVAdsManaging() = default;
    // Turns the counted ad displays into statistics.
    virtual void addStatistics() = 0;
};
