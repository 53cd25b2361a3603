/*
 * Converts between UTF-8 and UTF-16 and finds UTF-16 positions in UTF-8 text without converting it
 * whole. The functions that take UTF-8 walk it with decodeNext(), so they agree on how malformed
 * bytes are counted and their lengths and indexes fit together. A code point from U+10000 up takes
 * two units, others one. Nothing is cached: each call scans from the start of the text.
 */
#include "Platform/Foundation/Utf16.h"

#include <algorithm>
#include <cstdint>

namespace fnd {

namespace {

constexpr char32_t replacement = 0xFFFD;

// Decodes one code point at bytes[i], advancing i; malformed, overlong and surrogate sequences give U+FFFD
// and advance by one byte so that decoding resynchronises on the next lead byte.
char32_t decodeNext(std::string_view bytes, std::size_t& i) {
    // Read as unsigned, because a plain char may be negative and would then pass the ASCII test.
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    int extra = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        cp = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        cp = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        cp = lead & 0x07;
        minimum = 0x10000;
    } else {
        ++i;
        return replacement;
    }
    // The last byte needed is at i + extra, so that index must lie inside the text.
    if (i + extra >= bytes.size()) {
        ++i;
        return replacement;
    }
    for (int k = 1; k <= extra; ++k) {
        const auto c = static_cast<unsigned char>(bytes[i + k]);
        if ((c & 0xC0) != 0x80) {
            ++i;
            return replacement;
        }
        // Each continuation byte adds six bits: for C3 A9, 3 << 6 | 0x29 gives 0xE9, "é".
        cp = (cp << 6) | (c & 0x3F);
    }
    // C0 80 decodes to 0, below the two-byte minimum 0x80, and is refused. As i moves by one byte,
    // the 80 is then read as a lead and gives a second U+FFFD.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return replacement;
    }
    i += extra + 1;
    return cp;
}

// Expects a valid code point and does not check for surrogates; the callers put U+FFFD in their
// place first. U+20AC becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::size_t unitsOf(char32_t cp) {
    return cp >= 0x10000 ? 2 : 1;
}

} // namespace

std::size_t utf16Length(std::string_view utf8) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < utf8.size();)
        units += unitsOf(decodeNext(utf8, i));
    return units;
}

std::u16string toUtf16(std::string_view utf8) {
    std::u16string out;
    // Enough for any input: no byte yields more than one unit, and four bytes make at most two.
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const char32_t cp = decodeNext(utf8, i);
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600: its upper ten bits give D83D, its lower ten DE00.
            const char32_t v = cp - 0x10000;
            out += static_cast<char16_t>(0xD800 + (v >> 10));
            out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string fromUtf16(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const char16_t u = utf16[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            appendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(utf16[i + 1]) - 0xDC00));
            // The low half has been used up together with the high one.
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            appendUtf8(out, replacement);
        } else {
            appendUtf8(out, u);
        }
    }
    return out;
}

std::string utf16Substring(std::string_view utf8, std::size_t location, std::size_t length) {
    // Stops at SIZE_MAX instead of wrapping, so a huge length means "to the end of the text".
    const std::size_t end = length > SIZE_MAX - location ? SIZE_MAX : location + length;
    std::string out;
    if (length == 0)
        return out;
    std::size_t unit = 0;
    for (std::size_t i = 0; i < utf8.size() && unit < end;) {
        const char32_t cp = decodeNext(utf8, i);
        const std::size_t first = unit;
        unit += unitsOf(cp);
        // The character ends at or before the range. A pair on units 0 and 1 is skipped for
        // location 2, but not for location 1, where its second half is inside.
        if (unit <= location)
            continue;
        if (first >= location && unit <= end)
            appendUtf8(out, cp);
        else
            appendUtf8(out, replacement); // one half of a pair lies inside the range
    }
    return out;
}

std::size_t utf8OffsetOfUtf16Index(std::string_view utf8, std::size_t utf16Index) {
    std::size_t unit = 0;
    std::size_t i = 0;
    while (i < utf8.size()) {
        // i stays on the start of the character while next moves past it, so both halves of a pair
        // give the same offset. In "a😀b" indexes 1 and 2 give 1, index 3 gives 5, and index 4
        // gives the size, 6.
        std::size_t next = i;
        unit += unitsOf(decodeNext(utf8, next));
        if (unit > utf16Index)
            return i;
        i = next;
    }
    return utf8.size();
}

} // namespace fnd
