/*
 * Fills an event's information from JSON and serves the formatters and the calendar that show its
 * dates in the event's own zone. parseJSON picks the key table of the given version and leaves the
 * mapping to mapJSON. The formatters, the calendar and timeZone() all go through timeCache(),
 * which compares the kept zone name with the current one and starts an empty cache when they
 * differ. What a caller asks for is then built once and kept in that cache.
 */
#include "Base/Model/HVEventInfo.h"

#include "Base/Model/JSONVersioning.h"
#include "Base/Model/ObjectMapping.h"
#include "Platform/Store/Model.h"

namespace {

// One table per API version: the dates of the modules JSON's "infos" (version 4, milliseconds) must not be
// read with the transformer of the event JSON (version 3, ISO texts).
MapperOptionTable eventInfoOptions(unsigned version) {
    // On the left the JSON key, on the right what becomes of it: "spimg" is read as an image into
    // sponsorImage, while "start" and "end" keep their names and only get the date transformer of
    // this version.
    return {{"start", MapperOptions::transformer(transformers::date(version))},
            {"end", MapperOptions::transformer(transformers::date(version))},
            {"icon", MapperOptions::image()},
            {"splash", MapperOptions::image()},
            {"spimg", MapperOptions::image("sponsorImage")},
            {"splink", MapperOptions::renamed("sponsorLink")},
            {"sptime", MapperOptions::renamed("sponsorTime")},
            {"spreload", MapperOptions::renamed("sponsorReload")},
            {"distitle", MapperOptions::renamed("disclaimerTitle")},
            {"discontent", MapperOptions::renamed("disclaimerContent")},
            {"lat", MapperOptions::renamed("lattitude")},
            {"lgt", MapperOptions::renamed("longitude")},
            {"xtsd", MapperOptions::renamed("xitiSubdomain")},
            {"xtsite", MapperOptions::renamed("xitiSiteId")}};
}

} // namespace

bool HVEventInfo::parseJSON(const fnd::Value& json, ImportOperation*, unsigned version,
                            std::optional<HVError>* error) {
    if (!json.isDictionary())
        return failParsing(entity().name(), json, error);
    // Made on the first call and never destroyed, so later imports share the tables and none is
    // torn down at exit.
    static auto& tables = *new VersionedOptionTables(eventInfoOptions);
    return mapJSON(json, *this, &tables.forVersion(version), version, error);
}

// Everything in here depends on one zone name, so it is thrown away as a whole and never adjusted
// in part. The zone stays empty for a missing or unknown name.
struct HVEventInfo::TimeCache {
    std::string zoneName;
    std::optional<fnd::TimeZone> zone;
    std::optional<fnd::DateFormatter> formatters[7];
    std::optional<fnd::Calendar> calendar;
};

// Compares names on every call, so no setter has to announce a change. After a change from
// "Europe/Paris" to "Asia/Tokyo" the next call makes a new cache with every formatter empty.
// References handed out earlier belong to the old cache, so callers should ask again and not keep
// them.
HVEventInfo::TimeCache& HVEventInfo::timeCache() const {
    const std::string name = timezone();
    if (!timeCache_ || timeCache_->zoneName != name) {
        timeCache_ = std::make_shared<TimeCache>();
        timeCache_->zoneName = name;
        // An unknown name is kept with an empty zone, so it is not looked up again until the name
        // changes.
        timeCache_->zone = name.empty() ? std::nullopt : fnd::TimeZone::named(name);
    }
    return *timeCache_;
}

std::optional<fnd::TimeZone> HVEventInfo::timeZone() const {
    return timeCache().zone;
}

namespace {

// The values index TimeCache::formatters, which has seven places: a new slot needs a larger array
// as well as a case in makeFormatter.
enum FormatterSlot { Full, Hour, Time, TimeShort, Day, DayMedium, DayUS };

fnd::DateFormatter makeFormatter(FormatterSlot slot, const std::optional<fnd::TimeZone>& zone) {
    using fnd::DateStyle;
    switch (slot) {
    case Full:
        return fnd::DateFormatter::withStyles(DateStyle::Long, DateStyle::Medium, std::nullopt, zone);
    case Hour:
        return fnd::DateFormatter("HH", std::nullopt, zone);
    case Time:
        return fnd::DateFormatter::withStyles(DateStyle::None, DateStyle::Short, std::nullopt, zone);
    case TimeShort:
        return fnd::DateFormatter("HH:mm", std::nullopt, zone);
    case Day:
        return fnd::DateFormatter::withStyles(DateStyle::Long, DateStyle::None, std::nullopt, zone);
    case DayMedium:
        return fnd::DateFormatter::withStyles(DateStyle::Medium, DateStyle::None, std::nullopt, zone);
    case DayUS:
        return fnd::DateFormatter("yyyy-MM-dd", std::nullopt, zone);
    }
    // Reached only with a value outside the enumeration; it gives every path a result.
    return fnd::DateFormatter("yyyy-MM-dd", std::nullopt, zone);
}

} // namespace

// Defines one accessor: it fetches the cache first, so that a changed zone is noticed, then fills
// its slot if that is still empty. The formatter is made with the cache's zone and so always
// matches it.
#define HV_EVENT_FORMATTER(name, slot)                                                                       \
    const fnd::DateFormatter& HVEventInfo::name() const {                                                    \
        auto& cache = timeCache();                                                                           \
        if (!cache.formatters[slot]) {                                                                       \
            cache.formatters[slot] = makeFormatter(slot, cache.zone);                                        \
        }                                                                                                    \
        return *cache.formatters[slot];                                                                      \
    }

HV_EVENT_FORMATTER(dateFormatter, Full)
HV_EVENT_FORMATTER(dateFormatterHour, Hour)
HV_EVENT_FORMATTER(dateFormatterTime, Time)
HV_EVENT_FORMATTER(dateFormatterTimeShort, TimeShort)
HV_EVENT_FORMATTER(dateFormatterDay, Day)
HV_EVENT_FORMATTER(dateFormatterDayMediumStyle, DayMedium)
HV_EVENT_FORMATTER(dateFormatterDayUS, DayUS)
#undef HV_EVENT_FORMATTER

const fnd::Calendar& HVEventInfo::calendar() const {
    auto& cache = timeCache();
    if (!cache.calendar) {
        // Starts from the current calendar and replaces only its zone; without a known event zone
        // the calendar keeps the one it has.
        cache.calendar = fnd::Calendar::current();
        if (cache.zone) {
            cache.calendar->setTimeZone(*cache.zone);
        }
    }
    return *cache.calendar;
}

// Returns a fresh value on each call, so a caller can change it without affecting others.
fnd::DateComponents HVEventInfo::oneDayComponents() {
    fnd::DateComponents components;
    components.day = 1;
    return components;
}

fnd::DateComponents HVEventInfo::oneHourComponents() {
    fnd::DateComponents components;
    components.hour = 1;
    return components;
}
