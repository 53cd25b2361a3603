// UTF-8 validation for writers whose output must be well-formed (JSON, property lists).
#pragma once

#include <cstddef>
#include <string_view>

namespace fnd {

// Length of the well-formed UTF-8 sequence that starts at text[i] (1 for ASCII), or 0 when the bytes there
// are not one (stray continuation byte, cut sequence, overlong form, surrogate, beyond U+10FFFF).
std::size_t utf8SequenceLength(std::string_view text, std::size_t i);

bool isValidUtf8(std::string_view text);

} // namespace fnd
