/*
 * Converts the texts and numbers of imported data into the values that attributes hold: arrays of
 * coordinates or identifiers, packed bytes, colour integers and dates. Each transformedValue first
 * checks its input, then cuts and reads it with the helpers below, and answers an empty Value when
 * the input as a whole does not fit. Single numbers are read leniently, a piece without one
 * counting as 0. The functions at the end hand out the transformers, one shared instance for each
 * type except dates, which depend on a version.
 */
#include "Base/Model/ValueTransformers.h"

#include "Base/Core/ColorHelpers.h"
#include "Platform/Foundation/Value.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

namespace {

using fnd::Value;

// Calls f with each piece of a text between separators, in order; empty pieces keep their place. Booth
// outlines and identifier lists come by the ten thousand: no list of the pieces is made.
template <typename F> void forEachPiece(std::string_view text, char separator, F&& f) {
    // The rest after the last separator is always passed on, even when empty: "a;b;" gives "a",
    // "b" and "", and an empty text gives one empty piece.
    for (std::size_t start = 0;;) {
        const auto end = text.find(separator, start);
        if (end == std::string_view::npos) {
            f(text.substr(start));
            return;
        }
        f(text.substr(start, end - start));
        start = end + 1;
    }
}

std::size_t pieceCount(std::string_view text, char separator) {
    // Matches the number of calls forEachPiece makes: "1,,3" counts 3 and an empty text 1. The
    // callers rely on this to reserve room and to check lengths.
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), separator)) + 1;
}

// The start of the number in a piece: leading blanks and a '+' skipped (from_chars takes neither).
const char* numberStart(std::string_view piece) {
    const char* p = piece.data();
    const char* end = p + piece.size();
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v'))
        ++p;
    // The '+' is skipped only when something other than '-' follows. "+5" is read from the 5,
    // while "+-5" stays at the '+', where from_chars finds no number, instead of passing for -5.
    if (p < end && *p == '+' && p + 1 < end && *(p + 1) != '-')
        ++p;
    return p;
}

// The longest decimal prefix read at single precision and widened; 0 when there is none.
double readFloat(std::string_view piece) {
    const char* p = numberStart(piece);
    const char* end = piece.data() + piece.size();
    // A float on purpose: from_chars rounds to single precision, and the widening keeps that
    // rounding, so "0.1" becomes about 0.100000001.
    float result = 0;
    auto [ptr, ec] = std::from_chars(p, end, result, std::chars_format::general);
    // from_chars leaves the result untouched here, so the infinity is chosen from the sign:
    // "-1e50" gives minus infinity.
    if (ec == std::errc::result_out_of_range)
        return (p < end && *p == '-') ? -std::numeric_limits<float>::infinity()
                                      : std::numeric_limits<float>::infinity();
    return ec == std::errc() ? double(result) : 0.0;
}

// The longest integer prefix, clamped to the 64-bit range; 0 when there is none.
std::int64_t readInteger(std::string_view piece) {
    const char* p = numberStart(piece);
    const char* end = piece.data() + piece.size();
    std::int64_t result = 0;
    auto [ptr, ec] = std::from_chars(p, end, result);
    // The result is still 0 at this point, so the bound is picked by the sign:
    // "99999999999999999999" gives the largest 64-bit integer. Trailing text is no error: "12abc"
    // gives 12.
    if (ec == std::errc::result_out_of_range)
        return (p < end && *p == '-') ? std::numeric_limits<std::int64_t>::min()
                                      : std::numeric_limits<std::int64_t>::max();
    return ec == std::errc() ? result : 0;
}

// A pair "a,b" read as floats, or nothing when the piece is not exactly two numbers.
bool readPair(std::string_view text, double& a, double& b) {
    // The number of commas alone decides: "1" and "1,2,3" fail, while ",5" gives 0 and 5. On
    // failure a and b are not set, so callers must test the answer before using them.
    auto comma = text.find(',');
    if (comma == std::string_view::npos || text.find(',', comma + 1) != std::string_view::npos)
        return false;
    a = readFloat(text.substr(0, comma));
    b = readFloat(text.substr(comma + 1));
    return true;
}

// The view holds no copy of the text: it must not outlive the value.
std::optional<std::string_view> nonEmptyText(const Value& value) {
    if (value.isText() && !value.asText().empty())
        return value.asText();
    return std::nullopt;
}

void appendLittleEndian(fnd::Bytes& bytes, const void* value, std::size_t size) {
    // Every supported processor is little-endian: the native bytes are the stored ones.
    static_assert(std::endian::native == std::endian::little);
    auto* p = static_cast<const std::uint8_t*>(value);
    bytes.insert(bytes.end(), p, p + size);
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day comes last.
    y -= m <= 2;
    // Division truncates toward zero, hence the 399 taken off negative years: -1 falls in era -1
    // as its year 399, not in era 0.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // March is month 0 and February 11; (153 * month + 2) / 5 gives the days before the month: 0,
    // 31 and 61 for March, April and May. The -3 relies on unsigned wraparound.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // The last constant makes 1970-01-01 day 0: year 1969 gives era 4, year 369 and day 306, so 4
    // * 146097 + 135080 - 719468 = 0.
    return era * 146097 + std::int64_t(doe) - 719468;
}

bool readDigits(std::string_view text, std::size_t at, std::size_t count, int& out) {
    // A text that is too short is refused, which lets parseISODate ask for a field before it knows
    // the length. Signs and blanks are refused too.
    if (at + count > text.size())
        return false;
    out = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        out = out * 10 + (text[i] - '0');
    }
    return true;
}

// "yyyy-MM-ddTHH:mm:ss" followed by a zone "Z", "+HHMM" or "+HH" (the colon of "+HH:MM" already removed).
std::optional<fnd::Date> parseISODate(std::string_view text) {
    int year, month, day, hour, minute, second;
    // The length test must stay before the first direct access, text[4]: all the indexes below
    // rely on it.
    if (!readDigits(text, 0, 4, year) || text.size() < 19 || text[4] != '-' ||
        !readDigits(text, 5, 2, month) || text[7] != '-' || !readDigits(text, 8, 2, day) || text[10] != 'T' ||
        !readDigits(text, 11, 2, hour) || text[13] != ':' || !readDigits(text, 14, 2, minute) ||
        text[16] != ':' || !readDigits(text, 17, 2, second))
        return std::nullopt;
    // February has 29 days here; the leap year test below refuses the 29th in other years, such as
    // 1900.
    static constexpr int daysInMonth[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // A second of 60 is let through for leap seconds and counts as the first second of the next
    // minute.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth[month - 1] || hour > 23 || minute > 59 ||
        second > 60)
        return std::nullopt;
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (month == 2 && day == 29 && !leap)
        return std::nullopt;
    // The zone must follow the seconds directly: a fraction such as ".5Z" or a missing zone is
    // refused.
    auto zone = text.substr(19);
    int offset = 0;
    if (zone == "Z") {
        offset = 0;
    } else if (!zone.empty() && (zone[0] == '+' || zone[0] == '-') &&
               (zone.size() == 5 || zone.size() == 3)) {
        int zoneHours, zoneMinutes = 0;
        if (!readDigits(zone, 1, 2, zoneHours) ||
            (zone.size() == 5 && !readDigits(zone, 3, 2, zoneMinutes)) || zoneHours > 23 || zoneMinutes > 59)
            return std::nullopt;
        offset = (zoneHours * 3600 + zoneMinutes * 60) * (zone[0] == '-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    // The offset is subtracted to reach UTC: 1970-01-01T01:00:00+0100 is 3600 - 3600 = 0.
    std::int64_t seconds = daysFromCivil(year, unsigned(month), unsigned(day)) * 86400 + hour * 3600 +
                           minute * 60 + second - offset;
    return fnd::Date(double(seconds));
}

} // namespace

Value CGPointTransformer::transformedValue(const Value& value) const {
    double x, y;
    const auto text = nonEmptyText(value);
    if (!text || !readPair(*text, x, y))
        return {};
    return Value::array({x, y});
}

Value CGSizeTransformer::transformedValue(const Value& value) const {
    double w, h;
    const auto text = nonEmptyText(value);
    if (!text || !readPair(*text, w, h))
        return {};
    return Value::array({w, h});
}

Value CGRectTransformer::transformedValue(const Value& value) const {
    const auto text = nonEmptyText(value);
    if (!text)
        return {};
    const std::string_view rect = *text;
    const auto semicolon = rect.find(';');
    double x, y, w, h;
    // The count comes first: it ensures that a semicolon was found before its position is used.
    // "1,2;30,40" gives 1, 2, 30, 40.
    if (pieceCount(rect, ';') != 2 || !readPair(rect.substr(0, semicolon), x, y) ||
        !readPair(rect.substr(semicolon + 1), w, h))
        return {};
    return Value::array({x, y, w, h});
}

Value NSDataPointsTransformer::transformedValue(const Value& value) const {
    const auto text = nonEmptyText(value);
    if (!text)
        return {};
    fnd::Bytes bytes;
    bytes.reserve(pieceCount(*text, ';') * 16);
    forEachPiece(*text, ';', [&](std::string_view part) {
        double x, y;
        // A piece that is no pair is left out and the next ones move up: "0,0;x;1,1" gives two
        // points, 32 bytes. A trailing semicolon therefore adds nothing.
        if (!readPair(part, x, y))
            return;
        appendLittleEndian(bytes, &x, sizeof x);
        appendLittleEndian(bytes, &y, sizeof y);
    });
    return Value(std::move(bytes));
}

Value NSArrayStringIdsTransformer::transformedValue(const Value& value) const {
    const auto text = nonEmptyText(value);
    if (!text)
        return {};
    fnd::Array ids;
    ids.reserve(pieceCount(*text, ','));
    // Each piece gives an identifier, so positions are kept: "4,,7" becomes 4, 0, 7.
    forEachPiece(*text, ',', [&](std::string_view piece) { ids.emplace_back(readInteger(piece)); });
    return Value(std::move(ids));
}

Value ColorsTransformer::transformedValue(const Value& value) const {
    const auto text = nonEmptyText(value);
    if (!text)
        return {};
    fnd::Bytes bytes;
    bytes.reserve(pieceCount(*text, ',') * 4);
    // Four bytes for each piece, in order, so the colour at position i starts at byte 4 * i.
    forEachPiece(*text, ',', [&](std::string_view piece) {
        std::uint32_t word = colorARGB(piece);
        appendLittleEndian(bytes, &word, sizeof word);
    });
    return Value(std::move(bytes));
}

Value UIColorTransformer::transformedValue(const Value& value) const {
    const auto text = nonEmptyText(value);
    if (!text)
        return {};
    return Value(std::int64_t(colorARGB(*text)));
}

Value ColorIndicesTransformer::transformedValue(const Value& value) const {
    const auto text = nonEmptyText(value);
    if (!text)
        return {};
    if (pieceCount(*text, ',') != 4)
        return {};
    std::uint32_t packed = 0;
    forEachPiece(*text, ',', [&](std::string_view piece) {
        // The first piece ends in the highest byte: "1,2,3,4" packs to 0x01020304. The mask keeps
        // a piece from spilling into its neighbours, so 256 counts as 0.
        packed = (packed << 8) | (std::uint32_t(readInteger(piece)) & 0xFF);
    });
    // Widened from an unsigned word, so a high first byte does not turn the result negative.
    return Value(std::int64_t(packed));
}

Value HVNSDateTransformer::transformedValue(const Value& value) const {
    // Version 4 brings dates as numbers of milliseconds; the other versions bring ISO texts.
    if (version_ == 4) {
        if (!value.isNumber())
            return {};
        // A number no 64-bit count of milliseconds holds passes as it is, for the date attribute to refuse.
        if (value.isReal() && (!std::isfinite(value.asReal()) || std::abs(value.asReal()) >= 9.2e18))
            return value;
        std::int64_t milliseconds = value.isReal() ? std::int64_t(value.asReal()) : value.asInt();
        // Integer division drops the fraction of a second: 1500 becomes 1.
        return Value(fnd::Date(double(milliseconds / 1000)));
    }
    const auto text = nonEmptyText(value);
    if (!text)
        return {};
    std::string iso(*text);
    // Only a zone colon stands third from the end in a complete date: "+02:00" becomes "+0200",
    // while a date ending in "Z" or "+02" is unchanged.
    if (iso.size() > 2 && iso[iso.size() - 3] == ':')
        iso.erase(iso.size() - 3, 1);
    auto date = parseISODate(iso);
    return date ? Value(*date) : Value();
}

namespace transformers {

#define SHARED_TRANSFORMER(function, Type)                                                                   \
    std::shared_ptr<const ValueTransformer> function() {                                                     \
        static const auto instance = std::make_shared<const Type>();                                         \
        return instance;                                                                                     \
    }
SHARED_TRANSFORMER(point, CGPointTransformer)
SHARED_TRANSFORMER(size, CGSizeTransformer)
SHARED_TRANSFORMER(rect, CGRectTransformer)
SHARED_TRANSFORMER(points, NSDataPointsTransformer)
SHARED_TRANSFORMER(stringIds, NSArrayStringIdsTransformer)
SHARED_TRANSFORMER(colors, ColorsTransformer)
SHARED_TRANSFORMER(colorIndices, ColorIndicesTransformer)
#undef SHARED_TRANSFORMER

std::shared_ptr<const ValueTransformer> date(unsigned version) {
    // A new instance for each call, since it carries the version that selects how dates are read.
    return std::make_shared<const HVNSDateTransformer>(version);
}

} // namespace transformers
