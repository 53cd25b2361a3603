// The texts of contact cards (vCard 2.1, 3.0 and 4.0, and MECARD): escaping values so that no value can add a
// field, and reading back the fields a text gives.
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

// One field a card text gives: the HVMeCard attribute and its value, in the order the text first gave each
// attribute. An attribute comes at most once: of several values the preferred one, or else the first.
struct Field {
    std::string attribute;
    std::string value;
    bool operator==(const Field&) const = default;
};
// The longest card text read: several times what the densest QR code holds. A longer one is refused whole
// rather than read in part.
constexpr std::size_t maxCardTextSize = 32 * 1024;
// Whether the fields hold anything a visitor would see (a card of empty values is no card).
bool holdsAnything(const std::vector<Field>& fields);

// The text after "MECARD:": fields "N" (last name, a comma, first name), "TEL", "EMAIL", "URL", "ADR", "NOTE"
// and "ORG"; keys in any case, values unescaped.
std::vector<Field> readMeCard(std::string_view text);
// The text after "BEGIN:", read as RFC 2425/2426/6350 and vCard 2.1 write it: folded lines joined, group
// prefixes ("item1.TEL") dropped, QUOTED-PRINTABLE and BASE64 values decoded and their CHARSET turned into
// UTF-8, of several values the preferred one (TYPE=pref, PREF=n, a bare PREF) or else the first, fax and
// pager numbers only when no other number is given. "N" gives the names, or "FN" when "N" holds none;
// "ORG" its units joined by ", "; "ADR" its parts joined by spaces with the ends trimmed; a "tel:" address
// gives its number. The card ends at its own "END"; a card nested in it (vCard 2.1 AGENT) is skipped.
std::vector<Field> readVCard(std::string_view text);

} // namespace cardtext
