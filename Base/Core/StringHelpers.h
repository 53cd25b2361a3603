// Small text helpers shared by the model, requests and screens: folding, joining, splitting, escaping.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The model's value of an empty section or sort key: the one-character text of code 0x7F.
inline constexpr std::string_view HVTerminator = "\x7F";

// The text folded case-, diacritic- and width-insensitively in the current locale, then upper-cased; the
// terminator stays as it is. A missing text is the caller's to keep missing.
std::string standardize(std::string_view text);

// string1, separator and string2 joined when both are usable; the usable one alone; "" when neither is.
// A text is usable when it is non-empty and not the terminator.
std::string stringWithString1(std::string_view string1, std::string_view string2, std::string_view separator);

// Decimal text of a count.
std::string stringWithCount(unsigned long count);

// Whether anything but spaces and tabs (line breaks count as content) is left; a missing text is empty.
bool isNotEmpty(std::string_view text);

// The text before the first occurrence of separator; "" when it does not occur.
std::string substringBeforeSeparator(std::string_view text, std::string_view separator);
// The text from one character after the first occurrence of separator on; "" when it does not occur.
std::string substringAfterSeparator(std::string_view text, std::string_view separator);

// Percent escapes (UTF-8, upper-case hex) for a query or form key or value: everything but ASCII letters,
// digits and "-._~" is escaped, "%" included, so that every text survives the round trip.
std::string escapeString(std::string_view text);

// The pieces between the separators, empty ones included ("a,,b" gives three); one piece for a text without
// it.
std::vector<std::string> componentsSeparatedBy(std::string_view text, char separator);

// A text from outside made fit to show: control characters (C0 but line feeds and tabs, DEL, C1) and the
// direction embeddings, overrides and isolates (U+202A-U+202E, U+2066-U+2069) dropped, with any byte that is
// no UTF-8.
std::string shownText(std::string_view text);
