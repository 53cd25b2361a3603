// What describes an event (name, dates, place, sponsor, disclaimer, analytics): the event itself and the
// entries of the event catalogue.
#pragma once

#include "Base/Core/HVError.h"
#include "Base/Model/_HVEventInfo.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/DateFormatter.h"
#include "Platform/Foundation/TimeZone.h"

#include <memory>
#include <optional>

class ImportOperation;

class HVEventInfo : public _HVEventInfo {
public:
    // Maps an event information object; not versioned (HVEvent's own parse is).
    virtual bool parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                           std::optional<HVError>* error);

    // The zone named by timezone; nothing when the name is missing or unknown (the formatters and the
    // calendar then use the device's zone).
    std::optional<fnd::TimeZone> timeZone() const;

    // Built on first use in the event's zone and the device's locale, then kept; used by the thread of the
    // object's context only.
    const fnd::DateFormatter& dateFormatter() const;          // long date, medium time
    const fnd::DateFormatter& dateFormatterHour() const;      // "HH"
    const fnd::DateFormatter& dateFormatterTime() const;      // short time, no date
    const fnd::DateFormatter& dateFormatterTimeShort() const; // "HH:mm"
    const fnd::DateFormatter& dateFormatterDay() const;       // long date, no time
    const fnd::DateFormatter& dateFormatterDayMediumStyle() const;
    const fnd::DateFormatter& dateFormatterDayUS() const;     // "yyyy-MM-dd"
    const fnd::Calendar& calendar() const;
    static fnd::DateComponents oneDayComponents();
    static fnd::DateComponents oneHourComponents();

private:
    struct TimeCache;
    // The cache belongs to one zone name: a new name, set here or merged from another context, rebuilds it on
    // next use; the same name again keeps it.
    TimeCache& timeCache() const;
    mutable std::shared_ptr<TimeCache> timeCache_;
};
