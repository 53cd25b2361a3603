/*
 * Stateless text functions that read UTF-8 through views and return new strings, so a result does
 * not depend on the lifetime of its input. Searching and splitting work on bytes, while the
 * whitespace test, the cut after a separator and the filter for shown text step by whole UTF-8
 * sequences. Absent pieces come back as empty strings rather than as errors.
 */
#include "Base/Core/StringHelpers.h"

#include "Platform/Foundation/TextFolding.h"
#include "Platform/Foundation/Utf8.h"

#include <cstdint>

namespace {

bool isUsable(std::string_view text) {
    return !text.empty() && text != HVTerminator;
}

// Length of the UTF-8 sequence a lead byte opens (1 for stray continuation bytes).
std::size_t sequenceLength(unsigned char lead) {
    // Tested from the longest form down, since each lower bound also admits the longer leads: 0xE2
    // fails the first test and gives 3.
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

// Spaces and tabs in the platform's sense: tab, and the Unicode space separators.
std::size_t whitespaceLengthAt(std::string_view text, std::size_t i) {
    static constexpr std::string_view spaces[] = {" ",      "\t",     "\u00A0", "\u1680", "\u2000", "\u2001",
                                                  "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007",
                                                  "\u2008", "\u2009", "\u200A", "\u202F", "\u205F", "\u3000"};
    // substr clamps at the end of the text, so a space cut off in mid-sequence does not match. The
    // result is a length in bytes: 1 for a tab, 3 for U+2003.
    for (auto space : spaces)
        if (text.substr(i, space.size()) == space)
            return space.size();
    return 0;
}

} // namespace

std::string standardize(std::string_view text) {
    return fnd::foldUpper(text);
}

std::string stringWithString1(std::string_view string1, std::string_view string2,
                              std::string_view separator) {
    bool first = isUsable(string1), second = isUsable(string2);
    if (first && second) {
        std::string joined(string1);
        joined.append(separator).append(string2);
        return joined;
    }
    if (first)
        return std::string(string1);
    if (second)
        return std::string(string2);
    return "";
}

std::string stringWithCount(unsigned long count) {
    return std::to_string(count);
}

bool isNotEmpty(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        std::size_t space = whitespaceLengthAt(text, i);
        if (!space)
            return true;
        i += space;
    }
    return false;
}

std::string substringBeforeSeparator(std::string_view text, std::string_view separator) {
    // find would report an empty separator at position 0, so it is answered before the search.
    if (separator.empty())
        return "";
    auto at = text.find(separator);
    return at == std::string_view::npos ? "" : std::string(text.substr(0, at));
}

std::string substringAfterSeparator(std::string_view text, std::string_view separator) {
    if (separator.empty())
        return "";
    auto at = text.find(separator);
    if (at == std::string_view::npos)
        return "";
    // Skips the first character of the separator, not its whole length: "a::b" cut at "::" gives
    // ":b". The minimum keeps a lead byte whose sequence is cut short from pushing the start past
    // the end, where substr would throw.
    std::size_t next = std::min(text.size(), at + sequenceLength(static_cast<unsigned char>(text[at])));
    return std::string(text.substr(next));
}

std::string escapeString(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    // Three bytes for each input byte is the worst case, so the loop does not reallocate.
    out.reserve(text.size() * 3);
    for (char c : text) {
        // Unsigned, because a negative char would make the shift below index outside the hex
        // table. The byte 0xC3 becomes "%C3".
        auto byte = static_cast<unsigned char>(c);
        bool keep = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                    (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
        if (keep) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(hex[byte >> 4]);
            out.push_back(hex[byte & 0xF]);
        }
    }
    return out;
}

std::vector<std::string> componentsSeparatedBy(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        auto end = text.find(separator, start);
        // The last piece runs to the end of the text, so "a," gives "a" and "", and an empty text
        // gives one empty piece.
        pieces.emplace_back(
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return pieces;
        start = end + 1;
    }
}

std::string shownText(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = fnd::utf8SequenceLength(text, i);
        // Stepping a single byte lets the scan pick up again at the next valid sequence, and
        // guarantees progress where the length is 0.
        if (length == 0) {
            ++i;
            continue;
        }
        const auto lead = static_cast<unsigned char>(text[i]);
        bool drop = false;
        if (length == 1) {
            drop = (lead < 0x20 && lead != '\n' && lead != '\t') || lead == 0x7F;
        } else if (length == 2) {
            // The second byte decides: C2 85 is a control and goes, while C2 A0, the no-break
            // space, stays.
            drop = lead == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0; // U+0080-U+009F
        } else if (length == 3 && lead == 0xE2 && static_cast<unsigned char>(text[i + 1]) == 0x80) {
            const auto last = static_cast<unsigned char>(text[i + 2]);
            drop = last >= 0xAA && last <= 0xAE; // U+202A-U+202E
        } else if (length == 3 && lead == 0xE2 && static_cast<unsigned char>(text[i + 1]) == 0x81) {
            const auto last = static_cast<unsigned char>(text[i + 2]);
            drop = last >= 0xA6 && last <= 0xA9; // U+2066-U+2069
        }
        if (!drop)
            shown.append(text.substr(i, length));
        i += length;
    }
    return shown;
}
