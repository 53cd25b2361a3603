/*
 * Expands printf-style placeholders without handing the format to printf. Each placeholder is
 * parsed in order as position, flags, width, length modifiers and conversion, then matched to an
 * argument by index. The argument's stored type, not the conversion, decides how it is read, so a
 * mismatch still gives text. What can't be filled is copied through unchanged.
 */
#include "Platform/Foundation/LocalizedFormat.h"

#include "Platform/Foundation/Utf16.h"

#include <cctype>
#include <charconv>
#include <optional>

namespace fnd {

namespace {

struct Spec {
    bool leftAlign = false;
    bool zeroPad = false;
    bool plus = false;
    bool space = false;
    std::size_t width = 0;
};

// Gives sign, zeros and digits; padding with spaces is left to padded(). A text argument comes
// back as it is, without sign or zeros.
std::string integerText(const FormatArgument& argument, char conversion, const Spec& spec) {
    std::string digits;
    bool negative = false;
    int base = (conversion == 'x' || conversion == 'X') ? 16 : 10;
    char buffer[32];
    if (const auto* s = std::get_if<std::int64_t>(&argument.value())) {
        // Negating in unsigned arithmetic keeps the smallest int64 well defined: its magnitude,
        // 9223372036854775808, doesn't fit the signed type.
        std::uint64_t magnitude =
            *s < 0 ? std::uint64_t(0) - static_cast<std::uint64_t>(*s) : static_cast<std::uint64_t>(*s);
        if (base == 10 && conversion != 'u') {
            negative = *s < 0;
        } else {
            magnitude = static_cast<std::uint64_t>(*s); // two's complement, as printf shows it
        }
        auto end = std::to_chars(buffer, buffer + sizeof buffer, magnitude, base).ptr;
        digits.assign(buffer, end);
    } else if (const auto* u = std::get_if<std::uint64_t>(&argument.value())) {
        auto end = std::to_chars(buffer, buffer + sizeof buffer, *u, base).ptr;
        digits.assign(buffer, end);
    } else {
        return std::get<std::string>(argument.value());
    }
    if (conversion == 'X')
        for (auto& c : digits)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string sign = negative ? "-" : spec.plus && base == 10 ? "+" : spec.space && base == 10 ? " " : "";
    // Zeros go between sign and digits: -42 with "%05d" has 3 characters, gets 2 zeros and becomes
    // "-0042". Left alignment turns this off, and padded() then fills with spaces on the right.
    if (spec.zeroPad && !spec.leftAlign && sign.size() + digits.size() < spec.width)
        digits.insert(0, spec.width - sign.size() - digits.size(), '0');
    return sign + digits;
}

std::string textOf(const FormatArgument& argument) {
    if (const auto* text = std::get_if<std::string>(&argument.value()))
        return *text;
    // A default Spec, so sign and zero flags have no effect on "%@"; the width still applies
    // through padded().
    return integerText(argument, 'd', Spec{});
}

// Width counts UTF-16 units, not bytes, so accented letters don't shorten the padding.
std::string padded(std::string text, const Spec& spec) {
    const std::size_t length = utf16Length(text);
    if (length >= spec.width)
        return text;
    const std::string fill(spec.width - length, ' ');
    return spec.leftAlign ? text + fill : fill + text;
}

// Advances i past the digits it accepts. The bound is tested before each further digit, so the
// largest result is 1000009 and value can't overflow.
std::optional<std::size_t> readNumber(std::string_view format, std::size_t& i) {
    std::size_t start = i;
    std::size_t value = 0;
    while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i]))) {
        if (value > 100000) // widths and positions are small; stop runaway numbers
            return std::nullopt;
        value = value * 10 + static_cast<std::size_t>(format[i] - '0');
        ++i;
    }
    if (i == start)
        return std::nullopt;
    return value;
}

} // namespace

std::string formatLocalizedArguments(std::string_view format, std::span<const FormatArgument> arguments) {
    std::string out;
    out.reserve(format.size() + 16);
    std::size_t nextArgument = 0;
    std::size_t i = 0;
    while (i < format.size()) {
        const char c = format[i];
        if (c != '%') {
            out += c;
            ++i;
            continue;
        }
        const std::size_t start = i++;
        if (i < format.size() && format[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // Optional "n$" position.
        std::optional<std::size_t> position;
        {
            // Reads ahead on a copy, because digits without a "$" are no position: in "%5d" i
            // stays put and the 5 is read again as the width.
            std::size_t j = i;
            if (auto n = readNumber(format, j); n && j < format.size() && format[j] == '$') {
                position = *n;
                i = j + 1;
            }
        }
        Spec spec;
        for (; i < format.size(); ++i) {
            const char flag = format[i];
            if (flag == '-')
                spec.leftAlign = true;
            else if (flag == '0')
                spec.zeroPad = true;
            else if (flag == '+')
                spec.plus = true;
            else if (flag == ' ')
                spec.space = true;
            else
                break;
        }
        bool valid = true;
        if (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i]))) {
            auto width = readNumber(format, i);
            valid = width.has_value();
            spec.width = width.value_or(0);
        }
        while (valid && i < format.size() &&
               std::string_view("hlqzjtL").find(format[i]) != std::string_view::npos)
            ++i;
        const char conversion = i < format.size() ? format[i] : '\0';
        const bool isText = conversion == '@' || conversion == 's';
        const bool isInteger =
            std::string_view("diuxX").find(conversion) != std::string_view::npos && conversion != '\0';
        // Positions count from 1. Position 0 is mapped to the argument count, which the check
        // below treats as having no argument.
        std::size_t index = position ? (*position == 0 ? arguments.size() : *position - 1) : nextArgument;
        if (!valid || (!isText && !isInteger) || index >= arguments.size()) {
            // Not ours, or no argument for it: leave the placeholder as written.
            const std::size_t end = (isText || isInteger) ? i + 1 : i;
            out.append(format.substr(start, end - start));
            i = end;
            if (isText || isInteger)
                ++nextArgument;
            continue;
        }
        ++i;
        // Unnumbered placeholders carry on after a numbered one: in "%2$@ %@" the second takes
        // argument 3.
        nextArgument = index + 1;
        const FormatArgument& argument = arguments[index];
        out += padded(isText ? textOf(argument) : integerText(argument, conversion, spec), spec);
    }
    return out;
}

} // namespace fnd
