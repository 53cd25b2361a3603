// XML property lists (libxml2 underneath): the configuration of the application and the user defaults.
//
// Types: dict, array, string, integer, real, true/false, date ("2024-05-01T09:30:00Z"; fractions of a second
// are written when present) and data (Base64). Integers beyond int64 read as reals. A property list has no
// null: writing a Value that holds one fails.
#pragma once

#include "Platform/Foundation/Forward.h"

#include <filesystem>
#include <string>

namespace fnd {

// Null, and a message in `error`, when the file cannot be read or is not a well-formed property list.
Value readPropertyList(const std::filesystem::path& path, std::string* error = nullptr);
Value readPropertyList(const Bytes& bytes, std::string* error = nullptr);
Value readPropertyListText(std::string_view text, std::string* error = nullptr);

// The XML text; empty, with a message in `error`, when the value holds what a property list cannot (null,
// text that is not UTF-8 or holds control characters other than tab, line feed and carriage return).
// Whether writing the value would succeed; the reason in `error` when not.
bool canHoldInPropertyList(const Value& value, std::string* error = nullptr);
std::string writePropertyListText(const Value& value, std::string* error = nullptr);
Bytes writePropertyList(const Value& value, std::string* error = nullptr);
// Replaces the file atomically (see writeFileAtomically).
bool writePropertyList(const Value& value, const std::filesystem::path& path, std::string* error = nullptr);

} // namespace fnd
