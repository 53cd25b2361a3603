/*
 * Checks UTF-8 one sequence at a time and shortens long texts at a character boundary.
 * isValidUtf8() steps through the text by the lengths that utf8SequenceLength() returns, where 0
 * means malformed. shortenedUtf8() does not validate; it looks only for continuation bytes around
 * the cut.
 */
#include "Platform/Foundation/Utf8.h"

#include <cstdint>

namespace fnd {

// i must be less than text.size(), as the first byte is read unchecked.
std::size_t utf8SequenceLength(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = byte(i);
    std::size_t length;
    std::uint32_t codePoint;
    if (c < 0x80)
        return 1;
    if ((c & 0xE0) == 0xC0) {
        length = 2;
        codePoint = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        length = 3;
        codePoint = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        length = 4;
        codePoint = c & 0x07;
    } else {
        return 0;
    }
    if (i + length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        codePoint = codePoint << 6 | (byte(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
    static constexpr std::uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    // The table is indexed by sequence length, so its first two entries are unused. C0 AF decodes
    // to 0x2F, below the 0x80 of two-byte forms, and gives 0.
    if (codePoint < minimum[length] || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

bool isValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8SequenceLength(text, i);
        // Stopping here also keeps the loop from standing still on a length of 0.
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

std::string shortenedUtf8(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes)
        return std::string(text);
    static constexpr std::string_view ellipsis = "\xE2\x80\xA6";
    // Leaves room for the ellipsis's three bytes. With maxBytes 10 the cut is at 7; if byte 7 is
    // the second byte of "é", it moves to 6 and the result has 9 bytes.
    std::size_t end = maxBytes > ellipsis.size() ? maxBytes - ellipsis.size() : 0;
    // Back to the first byte of the character that the cut would split.
    for (int steps = 0; end > 0 && steps < 3 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80;
         ++steps)
        --end;
    std::string shortened(text.substr(0, end));
    shortened += ellipsis;
    return shortened;
}

} // namespace fnd
