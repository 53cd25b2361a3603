/*
 * Builds time zones from names or offsets and reads their offsets through ICU. A zone carries
 * either a name that ICU resolves anew on each use, or a fixed offset that needs no lookup. The
 * zone given to setCurrent is shared by the whole process behind a mutex; without one, current()
 * asks ICU for the host's zone on each call.
 */
#include "Platform/Foundation/TimeZone.h"

#include "Platform/Foundation/IcuDates.h"

#include <unicode/simpletz.h>

#include <algorithm>
#include <cstdlib>
#include <fmt/format.h>
#include <mutex>

namespace fnd {

namespace {

struct CurrentZone {
    std::mutex mutex;
    std::optional<TimeZone> chosen;
};

// A function-local static is built on first use, so other statics may ask for the zone during
// their own initialisation.
CurrentZone& currentZone() {
    static CurrentZone instance;
    return instance;
}

// 19800 gives "GMT+0530"; -3661 gives "GMT-010101", as seconds are appended only when there are
// some. The sign is written separately because the divisions work on the magnitude.
std::string offsetName(int seconds) {
    const int magnitude = std::abs(seconds);
    std::string name =
        fmt::format("GMT{}{:02}{:02}", seconds < 0 ? '-' : '+', magnitude / 3600, magnitude / 60 % 60);
    if (magnitude % 60)
        name += fmt::format("{:02}", magnitude % 60);
    return name;
}

} // namespace

namespace icu_dates {

std::unique_ptr<icu::TimeZone> icuZone(const TimeZone& zone) {
    // ICU counts offsets in milliseconds.
    if (zone.fixedOffset())
        return std::make_unique<icu::SimpleTimeZone>(*zone.fixedOffset() * 1000, unicode(zone.name()));
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(unicode(zone.name())));
}

} // namespace icu_dates

std::optional<TimeZone> TimeZone::named(std::string_view name) {
    if (name.empty())
        return std::nullopt;
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icu_dates::unicode(name)));
    icu::UnicodeString id;
    zone->getID(id);
    // For a name it does not know, ICU returns its "unknown" zone rather than null, so the id
    // tells whether the lookup succeeded.
    icu::UnicodeString unknown;
    icu::TimeZone::getUnknown().getID(unknown);
    if (id.isEmpty() || id == unknown)
        return std::nullopt;
    // Zones that ICU makes from "GMT+hh:mm" names, and the zones without rules, keep one offset.
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString canonical;
    UBool isSystem = false;
    icu::TimeZone::getCanonicalID(id, canonical, isSystem, status);
    // "GMT+02:00" is no system zone: its raw offset of 7200000 ms becomes 7200 s, and the result
    // is renamed "GMT+0200".
    if (U_SUCCESS(status) && !isSystem)
        return withSecondsFromGMT(zone->getRawOffset() / 1000);
    return TimeZone(icu_dates::utf8(id), std::nullopt);
}

TimeZone TimeZone::withSecondsFromGMT(int seconds) {
    // Keeps the offset strictly under a day either way, at most 86399 seconds.
    seconds = std::clamp(seconds, -86400 + 1, 86400 - 1);
    return TimeZone(offsetName(seconds), seconds);
}

TimeZone TimeZone::utc() {
    return TimeZone("UTC", std::nullopt);
}

TimeZone TimeZone::current() {
    {
        std::lock_guard lock(currentZone().mutex);
        if (currentZone().chosen)
            return *currentZone().chosen;
    }
    std::unique_ptr<icu::TimeZone> host(icu::TimeZone::detectHostTimeZone());
    icu::UnicodeString id;
    host->getID(id);
    if (auto zone = named(icu_dates::utf8(id)))
        return *zone;
    // A host zone that named() rejects still gives its raw offset, which leaves out daylight
    // saving.
    return withSecondsFromGMT(host->getRawOffset() / 1000);
}

void TimeZone::setCurrent(std::optional<TimeZone> zone) {
    std::lock_guard lock(currentZone().mutex);
    currentZone().chosen = std::move(zone);
}

int TimeZone::secondsFromGMT(Date date) const {
    if (fixedOffset_)
        return *fixedOffset_;
    auto zone = icu_dates::icuZone(*this);
    int32_t raw = 0;
    int32_t dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    // The false says that the date is in GMT, not local time. raw and dst come back in
    // milliseconds.
    zone->getOffset(icu_dates::udate(date), false, raw, dst, status);
    return U_SUCCESS(status) ? (raw + dst) / 1000 : 0;
}

} // namespace fnd
