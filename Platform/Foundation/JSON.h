// Reading JSON texts into Values (simdjson underneath; Value::toJSON() writes them).
#pragma once

#include "Platform/Foundation/Value.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace fnd {

// Reads a whole JSON document. Integers within int64 read as integers, larger ones (and every number with a
// fraction or exponent) as reals; true/false as booleans. On malformed input answers a null Value and, when
// `error` is given, a message saying what is wrong and at which byte (see JSONErrorLocation.h); on success
// `error` is cleared. (A document that is just
// "null" also answers null: tell the two apart by the error.)
Value parseJSON(std::string_view text, std::string* error = nullptr);
inline Value parseJSON(std::string_view text, std::string& error) {
    return parseJSON(text, &error);
}

// Spare capacity after a text's end that lets the parser read the text where it is: without it, the whole
// text is first copied into a padded buffer. Code that builds large JSON texts reserves it.
inline constexpr std::size_t kJSONPadding = 64;
Value parseJSON(const std::string& text, std::string* error = nullptr);
inline Value parseJSON(const std::string& text, std::string& error) {
    return parseJSON(text, &error);
}
inline Value parseJSON(const char* text, std::string* error = nullptr) {
    return parseJSON(std::string_view(text), error);
}
inline Value parseJSON(const char* text, std::string& error) {
    return parseJSON(std::string_view(text), &error);
}

} // namespace fnd
