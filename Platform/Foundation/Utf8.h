// UTF-8 validation for writers whose output must be well-formed (JSON, property lists), and shortening texts
// without cutting a character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace fnd {

// Length of the well-formed UTF-8 sequence that starts at text[i] (1 for ASCII), or 0 when the bytes there
// are not one (stray continuation byte, cut sequence, overlong form, surrogate, beyond U+10FFFF).
std::size_t utf8SequenceLength(std::string_view text, std::size_t i);

bool isValidUtf8(std::string_view text);

// The text itself when it holds at most `maxBytes` bytes; otherwise its start, cut before a character that
// would not fit, followed by an ellipsis, all within `maxBytes` (at least 3).
std::string shortenedUtf8(std::string_view text, std::size_t maxBytes);

} // namespace fnd
