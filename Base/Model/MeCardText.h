// The texts of contact cards (vCard 3.0 and MECARD): escaping values so that no value can add a field, and
// reading back the fields a text gives.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace cardtext {

// vCard 3.0: "\" "," ";" ":" get a backslash; a line break (CR LF, CR or LF) becomes "\n".
std::string escapeVCard(std::string_view value);
// MECARD: "\" "," ";" ":" get a backslash. A line break cannot end a MECARD field and passes as it is.
std::string escapeMeCard(std::string_view value);
// Undoes either escaping: "\n" and "\N" become a line feed, any other escaped character stands for itself.
std::string unescape(std::string_view value);
// The pieces between separators that no backslash escapes; the pieces keep their escapes.
std::vector<std::string_view> splitUnescaped(std::string_view text, char separator);

// One field a card text gives: the HVMeCard attribute and its value, in the order the text gave them (a key
// met twice gives two fields).
struct Field {
    std::string attribute;
    std::string value;
    bool operator==(const Field&) const = default;
};
// A card gives at most this many fields; the rest of its text is not read. Real cards give a dozen.
constexpr std::size_t maxCardFields = 64;
// The text after "MECARD:" (fields "N", "TEL", "EMAIL", "URL", "ADR", "NOTE"; keys in any case).
std::vector<Field> readMeCard(std::string_view text);
// The text after "BEGIN:", one property a line ("N", "ORG", "TITLE", "TEL", "EMAIL", "URL", "ADR", "NOTE";
// keys in any case, parameters after ";" dropped); lines end with LF or CR LF.
std::vector<Field> readVCard(std::string_view text);

} // namespace cardtext
