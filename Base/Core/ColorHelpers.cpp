/*
 * Turns hexadecimal colour texts into packed ARGB numbers, then into colours with channels from 0
 * to 1. colorARGB checks the length before scanHex reads the digits, and the list functions cut
 * the text at its commas before converting parts the same way. A text of the wrong length is
 * logged and becomes transparent black instead of an error.
 */
#include "Base/Core/ColorHelpers.h"

#include "Platform/Foundation/Hex.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Utf16.h"

#include <array>
#include <vector>

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// A hexadecimal scan: white space, an optional 0x, then digits up to the first other character; 0 when
// there is no digit. Colour texts are at most 8 characters, so the value cannot overflow.
std::uint32_t scanHex(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i]))
        ++i;
    // Skipping a bare "0x" gives the same 0 as scanning its "0" would.
    if (text.substr(i, 2) == "0x" || text.substr(i, 2) == "0X")
        i += 2;
    std::uint32_t value = 0;
    for (; i < text.size() && fnd::hexDigitValue(text[i]) >= 0; ++i)
        value = value << 4 | static_cast<std::uint32_t>(fnd::hexDigitValue(text[i]));
    return value;
}

// Empty pieces are kept: "a,,b" gives three parts and an empty list gives one empty part, so the
// result is never empty. The parts are views into the list and must not outlive it.
std::vector<std::string_view> split(std::string_view list) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        auto comma = list.find(',', start);
        parts.push_back(
            list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos)
            return parts;
        start = comma + 1;
    }
}

} // namespace

std::uint32_t colorARGB(std::string_view text) {
    std::size_t length = fnd::utf16Length(text);
    if (length < 6 || length > 8) {
        fnd::log("Invalid color : {}", text);
        return 0;
    }
    std::uint32_t value = scanHex(text);
    // "FF8000" scans to 0x00FF8000 and becomes 0xFFFF8000. Seven characters keep the scanned
    // value, so "1FF8000" has alpha 0x01.
    return length == 6 ? (value | 0xFF000000u) : value;
}

gfx::Color color(std::string_view text) {
    std::uint32_t argb = colorARGB(text);
    // Alpha is the top byte, hence shift 24 for the last argument below.
    auto channel = [&](int shift) { return static_cast<double>((argb >> shift) & 0xFF) / 255.0; };
    return gfx::Color::rgb(channel(16), channel(8), channel(0), channel(24));
}

gfx::Color colorStart(std::string_view list) {
    auto parts = split(list);
    return parts.empty() ? gfx::Color::black() : color(parts.front());
}

gfx::Color colorEnd(std::string_view list) {
    auto parts = split(list);
    return parts.empty() ? gfx::Color::black() : color(parts.back());
}

gfx::Color colorMiddle(std::string_view list) {
    auto parts = split(list);
    std::array<double, 4> sums{};
    // An element of the wrong length adds zeros yet still counts in the divisor, which pulls the
    // mean towards transparent black.
    for (auto part : parts) {
        gfx::Color c = color(part);
        for (std::size_t i = 0; i < std::min<std::size_t>(4, c.componentCount()); ++i)
            sums[i] += c.component(i);
    }
    double count = static_cast<double>(parts.size());
    return gfx::Color::rgb(sums[0] / count, sums[1] / count, sums[2] / count, sums[3] / count);
}
