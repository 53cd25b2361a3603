// UTF-16 views of UTF-8 text: lengths, indexes and ranges counted in UTF-16 code units, as the screens count
// characters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace fnd {

// Invalid UTF-8 sequences count and convert as U+FFFD, one code unit each.
std::size_t utf16Length(std::string_view utf8);

std::u16string toUtf16(std::string_view utf8);

// A lone surrogate converts to U+FFFD.
std::string fromUtf16(std::u16string_view utf16);

// The text of the code units [location, location + length), clamped to the text. A surrogate pair cut in two
// by the range leaves U+FFFD in place of its half.
std::string utf16Substring(std::string_view utf8, std::size_t location, std::size_t length);

// The byte offset in utf8 of the code unit at utf16Index (the text's size when past the end). An index inside
// a surrogate pair gives the offset of the pair.
std::size_t utf8OffsetOfUtf16Index(std::string_view utf8, std::size_t utf16Index);

} // namespace fnd
