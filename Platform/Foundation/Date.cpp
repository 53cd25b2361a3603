/*
 * Converts between seconds since 1970 and ISO 8601 text with its own calendar arithmetic. Writing
 * rounds to milliseconds, splits them into a day number and a time of day, and turns the day
 * number into year, month and day. Reading moves one position through the text with helpers that
 * advance it only on success, checks the ranges and goes back to a day number. The text written is
 * in UTC, and an offset that is read is subtracted before the Date is made.
 */
#include "Platform/Foundation/Date.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <fmt/format.h>

namespace fnd {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's civil algorithms).
constexpr std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years run from March here, so January and February count to the year before and a leap day
    // comes last.
    y -= m <= 2;
    // Integer division truncates toward zero, so negative years are shifted to round down: -1
    // gives era -1 and yoe 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Months are renumbered from March = 0; adding -3 wraps in unsigned arithmetic and still comes
    // out right. April 1 gives (153 * 1 + 2) / 5 + 1 - 1 = 31, the length of March.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01 era is 4 and doe is 135080, so the result is 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

constexpr Civil civilFromDays(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days passed so far before dividing by 365. The last term matters on the
    // era's final day: (146096 - 100 + 4 - 1) / 365 is 399, where without it the year would come
    // out as 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {y + (m <= 2), m, d};
}

constexpr unsigned daysInMonth(std::int64_t y, unsigned m) {
    constexpr unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0))
        return 29;
    return days[m - 1];
}

// Reads exactly `count` digits at `pos`.
bool readDigits(std::string_view text, std::size_t& pos, int count, int& out) {
    if (pos + static_cast<std::size_t>(count) > text.size())
        return false;
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char c = text[pos + static_cast<std::size_t>(i)];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    pos += static_cast<std::size_t>(count);
    out = value;
    return true;
}

bool expect(std::string_view text, std::size_t& pos, char c) {
    if (pos < text.size() && text[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

} // namespace

Date Date::now() {
    using namespace std::chrono;
    return Date(duration<double>(system_clock::now().time_since_epoch()).count());
}

std::string Date::iso8601() const {
    // Infinity and NaN have no calendar date and cannot be cast to an integer, so they give an
    // empty text.
    if (!std::isfinite(seconds))
        return {};
    // Round to the millisecond first so that 59.9996 does not print as "60".
    const double millis = std::round(seconds * 1000.0);
    std::int64_t totalMillis = static_cast<std::int64_t>(millis);
    std::int64_t days = totalMillis / 86400000;
    std::int64_t rest = totalMillis % 86400000;
    // Before 1970 the remainder is negative: -1 ms gives day 0 and rest -1, which becomes day -1
    // and 86399999, or 1969-12-31T23:59:59.999.
    if (rest < 0) {
        rest += 86400000;
        --days;
    }
    const Civil civil = civilFromDays(days);
    const int hour = static_cast<int>(rest / 3600000);
    const int minute = static_cast<int>(rest / 60000 % 60);
    const int second = static_cast<int>(rest / 1000 % 60);
    const int milli = static_cast<int>(rest % 1000);
    std::string text = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", civil.year, civil.month, civil.day,
                                   hour, minute, second);
    if (milli != 0)
        text += fmt::format(".{:03}", milli);
    text += 'Z';
    return text;
}

std::optional<Date> Date::fromISO8601(std::string_view text) {
    std::size_t pos = 0;
    int year, month, day, hour, minute, second;
    if (!readDigits(text, pos, 4, year) || !expect(text, pos, '-') || !readDigits(text, pos, 2, month) ||
        !expect(text, pos, '-') || !readDigits(text, pos, 2, day))
        return std::nullopt;
    if (!expect(text, pos, 'T') && !expect(text, pos, ' '))
        return std::nullopt;
    if (!readDigits(text, pos, 2, hour) || !expect(text, pos, ':') || !readDigits(text, pos, 2, minute) ||
        !expect(text, pos, ':') || !readDigits(text, pos, 2, second))
        return std::nullopt;
    // The month must be tested before daysInMonth() uses it as a table index. A second of 60 is
    // accepted and runs on into the next minute.
    if (month < 1 || month > 12 || day < 1 || static_cast<unsigned>(day) > daysInMonth(year, month) ||
        hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    double fraction = 0;
    if (expect(text, pos, '.') || expect(text, pos, ',')) {
        double scale = 0.1;
        const std::size_t start = pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            fraction += (text[pos] - '0') * scale;
            scale /= 10;
            ++pos;
        }
        // A separator needs at least one digit after it.
        if (pos == start)
            return std::nullopt;
    }
    int offsetSeconds = 0;
    if (pos < text.size()) {
        if (expect(text, pos, 'Z')) {
        } else if (text[pos] == '+' || text[pos] == '-') {
            const int sign = text[pos] == '-' ? -1 : 1;
            ++pos;
            int offsetHours, offsetMinutes = 0;
            if (!readDigits(text, pos, 2, offsetHours))
                return std::nullopt;
            // The colon is optional and so are the minutes: +02, +0230 and +02:30 are all read.
            expect(text, pos, ':');
            if (pos < text.size() && !readDigits(text, pos, 2, offsetMinutes))
                return std::nullopt;
            if (offsetHours > 23 || offsetMinutes > 59)
                return std::nullopt;
            // Subtracted from the total later: 10:00+02:00 gives 7200 and so 08:00 UTC.
            offsetSeconds = sign * (offsetHours * 3600 + offsetMinutes * 60);
        } else {
            return std::nullopt;
        }
    }
    if (pos != text.size())
        return std::nullopt;
    const std::int64_t days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    const double total =
        static_cast<double>(days * 86400 + hour * 3600 + minute * 60 + second - offsetSeconds) + fraction;
    return Date(total);
}

} // namespace fnd
