// Calendar arithmetic in a time zone: the components of a date, a date from components, adding components,
// the start of a day, and the difference between two dates in chosen units.
#pragma once

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Locale.h"
#include "Platform/Foundation/TimeZone.h"

#include <memory>
#include <optional>

namespace fnd {

enum CalendarUnit : unsigned {
    UnitYear = 1u << 0,
    UnitMonth = 1u << 1,
    UnitDay = 1u << 2,
    UnitHour = 1u << 3,
    UnitMinute = 1u << 4,
    UnitSecond = 1u << 5,
    UnitWeekday = 1u << 6, // 1 for Sunday to 7 for Saturday
};

// Components of a date or amounts of a duration; unset fields play no part.
struct DateComponents {
    std::optional<int> year;
    std::optional<int> month; // 1 to 12
    std::optional<int> day;   // day of the month
    std::optional<int> hour;
    std::optional<int> minute;
    std::optional<int> second;
    std::optional<int> weekday;

    bool operator==(const DateComponents&) const = default;
};

class Calendar {
public:
    // The user's current calendar (the locale's own, Gregorian for most), in the current time zone.
    static Calendar current();
    Calendar(const TimeZone& zone, const Locale& locale);
    ~Calendar();
    Calendar(const Calendar& other);
    Calendar& operator=(const Calendar& other);
    Calendar(Calendar&&) noexcept;
    Calendar& operator=(Calendar&&) noexcept;

    const TimeZone& timeZone() const { return zone_; }
    void setTimeZone(const TimeZone& zone);
    const Locale& locale() const { return locale_; }
    // 1 for Sunday, 2 for Monday, as the locale says.
    int firstWeekday() const;

    // The requested components of date, in this calendar's zone. Seconds drop their fraction.
    DateComponents components(unsigned units, Date date) const;
    // The date those components name, fields left out taken as the start of their range (day 1, hour 0);
    // values out of their range roll over (day 32 of January is February 1). Weekday is not used.
    std::optional<Date> date(const DateComponents& components) const;
    // date moved by the amounts, largest unit first. Days keep the time of day across a change of offset;
    // hours, minutes and seconds are elapsed time. Weekday is not used.
    std::optional<Date> dateByAdding(const DateComponents& amounts, Date date) const;
    // The first moment of date's day (midnight, or the first moment that exists when midnight is skipped).
    Date startOfDay(Date date) const;
    // The difference from -> to in the requested units (year, month, day, hour, minute, second), the larger
    // units taken first; negative when to lies before from. Each count drops the remaining fraction.
    DateComponents components(unsigned units, Date from, Date to) const;

private:
    struct Impl;
    TimeZone zone_;
    Locale locale_;
    std::unique_ptr<Impl> impl_;
};

} // namespace fnd
