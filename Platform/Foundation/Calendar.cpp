/*
 * Does date arithmetic on top of an ICU calendar that is set up once and cloned for each
 * calculation. Dates are converted to ICU's milliseconds, worked on field by field through one
 * table that links units, ICU fields and members of DateComponents, and converted back. ICU calls
 * do nothing once their status holds a failure, so each method checks it once at the end.
 */
#include "Platform/Foundation/Calendar.h"

#include "Platform/Foundation/IcuDates.h"

#include <unicode/calendar.h>

#include <cmath>

namespace fnd {

namespace {

// The pointer to member lets one loop read or fill the right component for each unit.
struct Field {
    CalendarUnit unit;
    UCalendarDateFields field;
    std::optional<int> DateComponents::*member;
};

// Largest first: the order of adding and of differences.
constexpr Field fields[] = {
    {UnitYear, UCAL_YEAR, &DateComponents::year},       {UnitMonth, UCAL_MONTH, &DateComponents::month},
    {UnitDay, UCAL_DATE, &DateComponents::day},         {UnitHour, UCAL_HOUR_OF_DAY, &DateComponents::hour},
    {UnitMinute, UCAL_MINUTE, &DateComponents::minute}, {UnitSecond, UCAL_SECOND, &DateComponents::second},
};

// ICU months count from 0.
int toIcu(UCalendarDateFields field, int value) {
    return field == UCAL_MONTH ? value - 1 : value;
}
int fromIcu(UCalendarDateFields field, int value) {
    return field == UCAL_MONTH ? value + 1 : value;
}

} // namespace

// Keeps the ICU types out of the header.
struct Calendar::Impl {
    std::unique_ptr<icu::Calendar> calendar;

    // A working copy, so that const operations leave the shared one untouched and may run side by side.
    std::unique_ptr<icu::Calendar> work() const { return std::unique_ptr<icu::Calendar>(calendar->clone()); }
};

Calendar Calendar::current() {
    return Calendar(TimeZone::current(), Locale::current());
}

Calendar::Calendar(const TimeZone& zone, const Locale& locale)
    : zone_(zone), locale_(locale), impl_(std::make_unique<Impl>()) {
    UErrorCode status = U_ZERO_ERROR;
    // createInstance takes ownership of the zone, hence release().
    impl_->calendar.reset(icu::Calendar::createInstance(icu_dates::icuZone(zone).release(),
                                                        icu_dates::icuLocale(locale), status));
    if (U_FAILURE(status) || !impl_->calendar) {
        // The status must be cleared, or ICU would return at once. The zone is made anew because
        // the first attempt has already consumed the other one.
        status = U_ZERO_ERROR;
        impl_->calendar.reset(icu::Calendar::createInstance(icu_dates::icuZone(zone).release(),
                                                            icu::Locale::getRoot(), status));
    }
    // Lenient mode lets out-of-range values roll over, which date() relies on: January 32 becomes
    // February 1.
    impl_->calendar->setLenient(true);
    // A day whose midnight is skipped by a change of offset starts at the change.
    impl_->calendar->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
}

Calendar::~Calendar() = default;

Calendar::Calendar(const Calendar& other)
    : zone_(other.zone_), locale_(other.locale_), impl_(std::make_unique<Impl>()) {
    // Cloned rather than shared, so that setTimeZone on one copy does not affect the other.
    impl_->calendar = other.impl_->work();
}

Calendar& Calendar::operator=(const Calendar& other) {
    if (this != &other) {
        zone_ = other.zone_;
        locale_ = other.locale_;
        if (!impl_) // assigned to after a move
            impl_ = std::make_unique<Impl>();
        impl_->calendar = other.impl_->work();
    }
    return *this;
}

Calendar::Calendar(Calendar&&) noexcept = default;
// Moving leaves the source without an impl_; it can be destroyed or assigned to, but its
// calculations need one.
Calendar& Calendar::operator=(Calendar&&) noexcept = default;

void Calendar::setTimeZone(const TimeZone& zone) {
    zone_ = zone;
    impl_->calendar->adoptTimeZone(icu_dates::icuZone(zone).release());
}

int Calendar::firstWeekday() const {
    return impl_->calendar->getFirstDayOfWeek();
}

DateComponents Calendar::components(unsigned units, Date date) const {
    auto calendar = impl_->work();
    UErrorCode status = U_ZERO_ERROR;
    // floor keeps times before 1970 in their own millisecond: -0.5 becomes -1, still in 1969 UTC,
    // where cutting off the fraction would give 0, in 1970.
    calendar->setTime(std::floor(icu_dates::udate(date)), status);
    DateComponents result;
    for (const auto& f : fields)
        if (units & f.unit)
            result.*f.member = fromIcu(f.field, calendar->get(f.field, status));
    if (units & UnitWeekday)
        result.weekday = calendar->get(UCAL_DAY_OF_WEEK, status);
    if (U_FAILURE(status))
        return {};
    return result;
}

std::optional<Date> Calendar::date(const DateComponents& components) const {
    auto calendar = impl_->work();
    // The clone carries a time of its own; without clear(), its fields would show through wherever
    // a component is unset.
    calendar->clear();
    for (const auto& f : fields)
        if (const auto& value = components.*f.member)
            calendar->set(f.field, toIcu(f.field, *value));
    UErrorCode status = U_ZERO_ERROR;
    const UDate result = calendar->getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    return icu_dates::fromUDate(result);
}

std::optional<Date> Calendar::dateByAdding(const DateComponents& amounts, Date date) const {
    auto calendar = impl_->work();
    UErrorCode status = U_ZERO_ERROR;
    const UDate start = icu_dates::udate(date);
    const UDate whole = std::floor(start);
    calendar->setTime(whole, status);
    // The order changes the result, because a month that is too short pins the day: January 30
    // plus one month and one day goes to February 28, then March 1 in a common year. Taking the
    // day first would end on February 28.
    for (const auto& f : fields)
        if (const auto& value = amounts.*f.member)
            calendar->add(f.field, *value, status);
    const UDate result = calendar->getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    // For a start of 1000.25 ms, one second is added to 1000, and the 0.25 put back gives 2000.25.
    return icu_dates::fromUDate(result + (start - whole)); // keep the fraction of a millisecond
}

Date Calendar::startOfDay(Date date) const {
    auto calendar = impl_->work();
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(std::floor(icu_dates::udate(date)), status);
    // If clocks jump from 0:00 to 1:00 that day, midnight does not exist, and the skipped-time
    // option set in the constructor makes getTime give 1:00.
    calendar->set(UCAL_HOUR_OF_DAY, 0);
    calendar->set(UCAL_MINUTE, 0);
    calendar->set(UCAL_SECOND, 0);
    calendar->set(UCAL_MILLISECOND, 0);
    const UDate result = calendar->getTime(status);
    // On failure the date comes back unchanged.
    return U_SUCCESS(status) ? icu_dates::fromUDate(result) : date;
}

DateComponents Calendar::components(unsigned units, Date from, Date to) const {
    auto calendar = impl_->work();
    UErrorCode status = U_ZERO_ERROR;
    // Whole milliseconds towards each other, so that no unit counts a fraction as a whole.
    const UDate start = icu_dates::udate(from);
    const UDate end = icu_dates::udate(to);
    // From 0.6 to 1000.4 ms this counts from 1 to 1000, which is no full second; rounding both
    // down would count from 0 and report one.
    calendar->setTime(end >= start ? std::ceil(start) : std::floor(start), status);
    const UDate target = end >= start ? std::floor(end) : std::ceil(end);
    DateComponents result;
    // fieldDifference also moves the calendar forward by the amount it returns, so each smaller
    // unit counts only what is left. January 15 to March 20 in months and days gives 2 and 5; in
    // days alone it gives 64 in a common year.
    for (const auto& f : fields)
        if (units & f.unit)
            result.*f.member = calendar->fieldDifference(target, f.field, status);
    if (U_FAILURE(status))
        return {};
    return result;
}

} // namespace fnd
