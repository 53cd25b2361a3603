// Reading JSON texts into Values (simdjson underneath; Value::toJSON() writes them).
#pragma once

#include "Platform/Foundation/Value.h"

#include <string>
#include <string_view>

namespace fnd {

// Reads a whole JSON document. Integers within int64 read as integers, larger ones (and every number with a
// fraction or exponent) as reals; true/false as booleans. On malformed input answers a null Value and, when
// `error` is given, a message saying what is wrong; on success `error` is cleared. (A document that is just
// "null" also answers null: tell the two apart by the error.)
Value parseJSON(std::string_view text, std::string* error = nullptr);
inline Value parseJSON(std::string_view text, std::string& error) {
    return parseJSON(text, &error);
}

} // namespace fnd
