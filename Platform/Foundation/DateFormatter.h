// Dates to text and back with ICU date patterns ("EEEE d MMMM", "HH:mm", "yyyy-MM-dd'T'HH:mm:ssZ") or the
// locale's date and time styles, in a given locale and time zone.
#pragma once

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Locale.h"
#include "Platform/Foundation/TimeZone.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fnd {

enum class DateStyle { None, Short, Medium, Long, Full };

// One formatter may be read (string, date, symbols) from several threads at once; changing it needs the
// caller's exclusion, as for any value.
class DateFormatter {
public:
    // The pattern in the locale (default: the current one) and zone (default: the current one).
    explicit DateFormatter(std::string_view pattern, std::optional<Locale> locale = std::nullopt,
                           std::optional<TimeZone> zone = std::nullopt);
    // The locale's styles: date and time, either of which may be None.
    static DateFormatter withStyles(DateStyle dateStyle, DateStyle timeStyle,
                                    std::optional<Locale> locale = std::nullopt,
                                    std::optional<TimeZone> zone = std::nullopt);
    ~DateFormatter();
    DateFormatter(const DateFormatter& other);
    DateFormatter& operator=(const DateFormatter& other);
    DateFormatter(DateFormatter&&) noexcept;
    DateFormatter& operator=(DateFormatter&&) noexcept;

    // The pattern in use; for a formatter made from styles, the locale's pattern for them.
    std::string dateFormat() const;
    void setDateFormat(std::string_view pattern);
    void setStyles(DateStyle dateStyle, DateStyle timeStyle);

    const Locale& locale() const;
    void setLocale(const Locale& locale);
    const TimeZone& timeZone() const;
    void setTimeZone(const TimeZone& zone);

    std::string string(Date date) const;
    // The date of a text that matches the pattern as a whole; fields the pattern lacks are taken from
    // 1970-01-01 00:00:00 in the formatter's zone. Nothing when the text does not match.
    std::optional<Date> date(std::string_view text) const;

    // Sunday first, in the locale's language.
    std::vector<std::string> weekdaySymbols() const;
    std::vector<std::string> shortWeekdaySymbols() const;
    // January first.
    std::vector<std::string> monthSymbols() const;
    std::vector<std::string> shortMonthSymbols() const;
    std::string amSymbol() const;
    std::string pmSymbol() const;

private:
    struct Impl;
    DateFormatter();
    std::unique_ptr<Impl> impl_;
};

} // namespace fnd
