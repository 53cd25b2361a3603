// A time zone by name ("Europe/Paris", "UTC") or fixed offset from GMT, as dates are shown and calculated in.
#pragma once

#include "Platform/Foundation/Date.h"

#include <optional>
#include <string>
#include <string_view>

namespace fnd {

class TimeZone {
public:
    // Nothing when the name is empty or names no zone that the time-zone database knows. "GMT+02:00" style
    // names give fixed offsets.
    static std::optional<TimeZone> named(std::string_view name);
    // A fixed zone, named "GMT+0200" (seconds are kept in the offset; the offset is clamped to +-24 hours).
    static TimeZone withSecondsFromGMT(int seconds);
    static TimeZone utc();

    // The device's zone: the one given to setCurrent, else the system's (TZ, /etc/localtime).
    static TimeZone current();
    static void setCurrent(std::optional<TimeZone> zone);

    const std::string& name() const { return name_; }
    int secondsFromGMT(Date date) const;
    // Whether the zone's offset never changes.
    bool isFixed() const { return fixedOffset_.has_value(); }
    std::optional<int> fixedOffset() const { return fixedOffset_; }

    bool operator==(const TimeZone&) const = default;

private:
    TimeZone(std::string name, std::optional<int> fixedOffset)
        : name_(std::move(name)), fixedOffset_(fixedOffset) {}

    std::string name_;
    std::optional<int> fixedOffset_;
};

} // namespace fnd
