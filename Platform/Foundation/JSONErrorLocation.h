// Where a JSON text that the parser refused goes wrong, and a short excerpt to show there: error messages keep
// these instead of the whole text (which may be hundreds of megabytes).
#pragma once

#include "Platform/Foundation/Value.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace fnd {

// The byte offset of the first place a strict reading of the text fails: an invalid token, byte or escape,
// nesting deeper than `maximumDepth`, or the end of a cut text (text.size()). text.size() also for a text
// that reads whole.
std::size_t jsonErrorOffset(std::string_view text, std::size_t maximumDepth = 1024);

// At most `limit` bytes of the text around `offset` (cut on UTF-8 boundaries, bytes that are no UTF-8 shown
// as "\xNN"), with "..." where the text goes on.
std::string excerptAround(std::string_view text, std::size_t offset, std::size_t limit = 2048);

// The start of a value's JSON, at most about `limit` bytes with "..." where it goes on: for messages about a
// value that may be large, without writing all of it.
std::string excerptOfValue(const Value& value, std::size_t limit = 2048);

} // namespace fnd
