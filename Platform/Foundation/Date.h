// A point in time: seconds since 1970-01-01 00:00:00 UTC, with comparisons and interval arithmetic.
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace fnd {

// Seconds, as a time interval between two dates.
using TimeInterval = double;

struct Date {
    double seconds = 0; // since 1970-01-01 00:00:00 UTC

    constexpr Date() = default;
    constexpr explicit Date(double secondsSince1970) : seconds(secondsSince1970) {}

    // The wall clock (system time). Code that waits or measures durations reads fnd::Clock instead.
    static Date now();
    static constexpr Date fromSeconds(double secondsSince1970) { return Date(secondsSince1970); }
    static constexpr Date distantPast() { return Date(-62135596800.0); }  // 0001-01-01
    static constexpr Date distantFuture() { return Date(64092211200.0); } // 4001-01-01

    constexpr TimeInterval timeIntervalSince(Date other) const { return seconds - other.seconds; }
    constexpr Date adding(TimeInterval interval) const { return Date(seconds + interval); }

    constexpr Date operator+(TimeInterval interval) const { return adding(interval); }
    constexpr Date operator-(TimeInterval interval) const { return adding(-interval); }
    constexpr TimeInterval operator-(Date other) const { return timeIntervalSince(other); }
    Date& operator+=(TimeInterval interval) {
        seconds += interval;
        return *this;
    }
    Date& operator-=(TimeInterval interval) {
        seconds -= interval;
        return *this;
    }

    constexpr auto operator<=>(const Date&) const = default;
    constexpr bool operator==(const Date&) const = default;

    // "2024-05-01T09:30:00Z"; fractions of a second are written (to the millisecond) only when present.
    std::string iso8601() const;
    // Reads "YYYY-MM-DDTHH:MM:SS" with optional fraction and a "Z" or "+HH:MM"/"-HH:MM"/"+HHMM" offset; a
    // text without an offset is UTC. Nothing when the text is not such a date.
    static std::optional<Date> fromISO8601(std::string_view text);
};

} // namespace fnd
