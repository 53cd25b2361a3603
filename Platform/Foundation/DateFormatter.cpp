/*
 * Formats and parses dates through an ICU SimpleDateFormat, kept in Impl beside the locale, zone
 * and pattern or styles it was made from. A change of pattern, styles or locale goes through
 * rebuild(), which makes the ICU object again; a change of zone adjusts the existing one. Either
 * way the texts kept from earlier formatting are dropped. The private default constructor leaves
 * the ICU object unset, so whatever uses it must go on to rebuild() or copy one in.
 */
#include "Platform/Foundation/DateFormatter.h"

#include "Platform/Foundation/IcuDates.h"

#include <unicode/dtfmtsym.h>
#include <unicode/smpdtfmt.h>

#include <cmath>
#include <string>
#include <unordered_map>

namespace fnd {

namespace {

icu::DateFormat::EStyle icuStyle(DateStyle style) {
    switch (style) {
    case DateStyle::None:
        return icu::DateFormat::kNone;
    case DateStyle::Short:
        return icu::DateFormat::kShort;
    case DateStyle::Medium:
        return icu::DateFormat::kMedium;
    case DateStyle::Long:
        return icu::DateFormat::kLong;
    case DateStyle::Full:
        return icu::DateFormat::kFull;
    }
    // Reached only by a value outside the enumerators.
    return icu::DateFormat::kNone;
}

// Recent locale data writes narrow and thin no-break spaces in time forms ("9:30\u202FAM"); texts shown,
// keyed and typed by users use the ordinary space.
icu::UnicodeString withPlainSpaces(icu::UnicodeString pattern) {
    // Only patterns derived from styles pass through here; a caller's own pattern keeps the spaces
    // it was written with.
    pattern.findAndReplace(icu::UnicodeString(u'\u202F'), icu::UnicodeString(u' '));
    pattern.findAndReplace(icu::UnicodeString(u'\u2009'), icu::UnicodeString(u' '));
    return pattern;
}

// count is the length of the list, not the number of texts wanted: count 8 with first 1 copies
// indexes 1 to 7.
std::vector<std::string> symbols(const icu::UnicodeString* list, int32_t count, int32_t first) {
    std::vector<std::string> result;
    for (int32_t i = first; i < count; ++i)
        result.push_back(icu_dates::utf8(list[i]));
    return result;
}

} // namespace

struct DateFormatter::Impl {
    Locale locale{"en_US_POSIX"};
    TimeZone zone = TimeZone::utc();
    std::optional<std::pair<DateStyle, DateStyle>> styles; // set when the pattern comes from styles
    icu::UnicodeString pattern;
    // Null until rebuild() or a copy assignment fills it; the methods that use it do not check.
    std::unique_ptr<icu::SimpleDateFormat> format;
    // The texts of instants formatted before, until the pattern, locale or zone changes: an import formats
    // the same few instants (the times a day's sessions start at) thousands of times.
    mutable std::unordered_map<double, std::string> formatted;

    // Makes the ICU formatter again for the current pattern (or styles), locale and zone.
    void rebuild() {
        // The kept texts are keyed by instant alone, so none may outlive the settings it was
        // written with.
        formatted.clear();
        const icu::Locale icuLocale = icu_dates::icuLocale(locale);
        if (styles) {
            // The styled format serves only to read out the locale's pattern, which dateFormat()
            // can then report. If ICU returns nothing, or something other than a SimpleDateFormat,
            // the pattern ends up empty.
            std::unique_ptr<icu::DateFormat> styled(icu::DateFormat::createDateTimeInstance(
                icuStyle(styles->first), icuStyle(styles->second), icuLocale));
            icu::UnicodeString localePattern;
            if (auto* simple = dynamic_cast<icu::SimpleDateFormat*>(styled.get()))
                simple->toPattern(localePattern);
            // Both styles None formats nothing, as the platform does.
            pattern = styles->first == DateStyle::None && styles->second == DateStyle::None
                          ? icu::UnicodeString()
                          : withPlainSpaces(localePattern);
        }
        UErrorCode status = U_ZERO_ERROR;
        format = std::make_unique<icu::SimpleDateFormat>(pattern, icuLocale, status);
        if (U_FAILURE(status)) {
            // A pattern ICU refuses formats nothing and parses nothing.
            status = U_ZERO_ERROR;
            // The pattern field keeps the refused text, so dateFormat() still returns it.
            format = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(), icuLocale, status);
        }
        // ICU takes ownership of the raw pointer, hence the release(). A new SimpleDateFormat
        // starts in ICU's default zone, so this belongs to every rebuild.
        format->adoptTimeZone(icu_dates::icuZone(zone).release());
        // A lenient parse would turn February 30 into a day in March instead of refusing it.
        format->setLenient(false);
    }
};

DateFormatter::DateFormatter() : impl_(std::make_unique<Impl>()) {}

DateFormatter::DateFormatter(std::string_view pattern, std::optional<Locale> locale,
                             std::optional<TimeZone> zone)
    : DateFormatter() {
    impl_->locale = locale ? *locale : Locale::current();
    impl_->zone = zone ? *zone : TimeZone::current();
    impl_->pattern = icu_dates::unicode(pattern);
    impl_->rebuild();
}

DateFormatter DateFormatter::withStyles(DateStyle dateStyle, DateStyle timeStyle,
                                        std::optional<Locale> locale, std::optional<TimeZone> zone) {
    DateFormatter formatter;
    formatter.impl_->locale = locale ? *locale : Locale::current();
    formatter.impl_->zone = zone ? *zone : TimeZone::current();
    formatter.impl_->styles = std::make_pair(dateStyle, timeStyle);
    formatter.impl_->rebuild();
    return formatter;
}

DateFormatter::~DateFormatter() = default;

// Delegates first so that there is an Impl for the assignment to fill.
DateFormatter::DateFormatter(const DateFormatter& other) : DateFormatter() {
    *this = other;
}

// The target may have been moved from, but the source may not: its Impl and ICU format are read
// without a check.
DateFormatter& DateFormatter::operator=(const DateFormatter& other) {
    if (this != &other) {
        if (!impl_) // assigned to after a move
            impl_ = std::make_unique<Impl>();
        impl_->locale = other.impl_->locale;
        impl_->zone = other.impl_->zone;
        impl_->styles = other.impl_->styles;
        impl_->pattern = other.impl_->pattern;
        // Each formatter owns its ICU format, so it is cloned; the zone and the strict setting
        // come along with it.
        impl_->format.reset(other.impl_->format->clone());
        impl_->formatted.clear();
    }
    return *this;
}

DateFormatter::DateFormatter(DateFormatter&&) noexcept = default;
DateFormatter& DateFormatter::operator=(DateFormatter&&) noexcept = default;

std::string DateFormatter::dateFormat() const {
    return icu_dates::utf8(impl_->pattern);
}

void DateFormatter::setDateFormat(std::string_view pattern) {
    // With styles still set, rebuild() would replace the new pattern with the locale's.
    impl_->styles.reset();
    impl_->pattern = icu_dates::unicode(pattern);
    impl_->rebuild();
}

void DateFormatter::setStyles(DateStyle dateStyle, DateStyle timeStyle) {
    // The styles stay stored, so a later change of locale derives the pattern again.
    impl_->styles = std::make_pair(dateStyle, timeStyle);
    impl_->rebuild();
}

const Locale& DateFormatter::locale() const {
    return impl_->locale;
}

void DateFormatter::setLocale(const Locale& locale) {
    // With styles set, the pattern becomes the new locale's; a caller's own pattern stays and only
    // the language of its names changes.
    impl_->locale = locale;
    impl_->rebuild();
}

const TimeZone& DateFormatter::timeZone() const {
    return impl_->zone;
}

void DateFormatter::setTimeZone(const TimeZone& zone) {
    impl_->zone = zone;
    // The pattern does not depend on the zone, so no rebuild is needed, but the kept texts show
    // the old zone's times and have to go.
    impl_->format->adoptTimeZone(icu_dates::icuZone(zone).release());
    impl_->formatted.clear();
}

std::string DateFormatter::string(Date date) const {
    // Bounded: a formatter of many different instants (a list of messages) starts its texts afresh.
    constexpr std::size_t kKeptTexts = 256;
    auto& kept = impl_->formatted;
    // NaN is not equal to itself, so it could never be found again and each call would add another
    // entry.
    const bool keep = !std::isnan(date.seconds);
    if (keep)
        if (auto found = kept.find(date.seconds); found != kept.end())
            return found->second;
    icu::UnicodeString text;
    UErrorCode status = U_ZERO_ERROR;
    impl_->format->format(icu_dates::udate(date), text, nullptr, status);
    if (U_FAILURE(status))
        return std::string();
    std::string out = icu_dates::utf8(text);
    if (keep) {
        if (kept.size() >= kKeptTexts)
            kept.clear();
        kept.emplace(date.seconds, out);
    }
    return out;
}

std::optional<Date> DateFormatter::date(std::string_view text) const {
    const icu::UnicodeString input = icu_dates::unicode(text);
    if (input.isEmpty())
        return std::nullopt;
    // Parsing writes into a calendar, and the format's own must stay untouched, so a clone takes
    // the fields with the same zone and strictness. Clearing it makes missing fields fall back to
    // the start of 1970: "09:30" read with HH:mm in UTC gives 34200 seconds.
    std::unique_ptr<icu::Calendar> calendar(impl_->format->getCalendar()->clone());
    calendar->clear();
    icu::ParsePosition position(0);
    impl_->format->parse(input, *calendar, position);
    // The error index is -1 when nothing failed. ICU can also stop early without an error, so the
    // end is compared too: "2024-05-01x" does not match yyyy-MM-dd.
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length())
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    // The strict calendar checks its fields when it computes the time, so an impossible day can
    // still fail here after a parse that succeeded.
    const UDate result = calendar->getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    return icu_dates::fromUDate(result);
}

std::vector<std::string> DateFormatter::weekdaySymbols() const {
    int32_t count = 0;
    const auto* list = impl_->format->getDateFormatSymbols()->getWeekdays(count);
    return symbols(list, count, 1); // ICU leaves index 0 empty
}

std::vector<std::string> DateFormatter::shortWeekdaySymbols() const {
    int32_t count = 0;
    const auto* list = impl_->format->getDateFormatSymbols()->getShortWeekdays(count);
    return symbols(list, count, 1);
}

std::vector<std::string> DateFormatter::monthSymbols() const {
    int32_t count = 0;
    const auto* list = impl_->format->getDateFormatSymbols()->getMonths(count);
    // At most twelve names are returned, even if ICU lists more.
    return symbols(list, std::min<int32_t>(count, 12), 0);
}

std::vector<std::string> DateFormatter::shortMonthSymbols() const {
    int32_t count = 0;
    const auto* list = impl_->format->getDateFormatSymbols()->getShortMonths(count);
    return symbols(list, std::min<int32_t>(count, 12), 0);
}

std::string DateFormatter::amSymbol() const {
    int32_t count = 0;
    const auto* list = impl_->format->getDateFormatSymbols()->getAmPmStrings(count);
    // Falls back to the English text when the locale supplies none.
    return count > 0 ? icu_dates::utf8(list[0]) : "AM";
}

std::string DateFormatter::pmSymbol() const {
    int32_t count = 0;
    const auto* list = impl_->format->getDateFormatSymbols()->getAmPmStrings(count);
    return count > 1 ? icu_dates::utf8(list[1]) : "PM";
}

} // namespace fnd
