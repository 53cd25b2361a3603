// Direct walking of a parsed JSON document, for imports too hot to build Values first. Includes simdjson:
// include this header only where the walk happens, never from another header.
#pragma once

#include "Platform/Foundation/Value.h"

// The Debian library is built with threads; every file must see simdjson's classes with the same layout.
#ifndef SIMDJSON_THREADS_ENABLED
#define SIMDJSON_THREADS_ENABLED 1
#endif
#include <simdjson.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fnd::json {

using Element = simdjson::dom::element;

// Parses `text` with `parser` (reuse one parser per thread for speed). The elements stay valid until the
// parser parses again or dies. False, with a message in `error`, on malformed input.
bool parse(simdjson::dom::parser& parser, std::string_view text, Element& root, std::string* error = nullptr);
// The same, reading the text where it is when it has kJSONPadding bytes of spare capacity (see JSON.h).
bool parseInPlace(simdjson::dom::parser& parser, const std::string& text, Element& root,
                  std::string* error = nullptr);

// Converts an element and everything below it into a Value.
Value toValue(Element element);

// Typed reads with the rules of Value: numbers read from numbers, booleans count as numbers (true is 1),
// the fallback on any other type.
std::int64_t asInt(Element element, std::int64_t fallback = 0);
double asReal(Element element, double fallback = 0);
bool asBool(Element element, bool fallback = false);
// The text, or an empty view.
std::string_view asText(Element element);

// Reads `text` as parseJSON reads it, parsing pieces of at most about `piece` bytes at a time with the
// thread's parser (parseJSON does so for large texts); nullopt where the text is malformed, starts with a
// byte order mark or nests large containers too deep, which the whole parse then reads or explains.
std::optional<Value> parseInPieces(std::string_view text, std::size_t piece);

// Just past the bracket that closes the container opening at `at` (npos when it does not close), as the
// reading in pieces finds it: with the widest blocks the processor reads or, when `narrow`, with the blocks
// every processor reads.
std::size_t containerEnd(std::string_view text, std::size_t at, bool narrow = false);
} // namespace fnd::json
