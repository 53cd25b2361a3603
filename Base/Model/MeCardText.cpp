#include "Base/Model/MeCardText.h"

#include "Platform/Foundation/Base64.h"
#include "Platform/Foundation/Hex.h"
#include "Platform/Foundation/Utf8.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <iconv.h>
#include <optional>
#include <utility>

namespace cardtext {

namespace {

bool isSpecial(char c) {
    return c == '\\' || c == ',' || c == ';' || c == ':';
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

std::string_view trimmed(std::string_view text, std::string_view spaces = " ") {
    auto first = text.find_first_not_of(spaces);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(spaces) - first + 1);
}

// ---- the card's fields, each keeping its best value

// The attributes a card fills, in one fixed order of slots.
enum Slot : std::size_t {
    LastName,
    FirstName,
    Company,
    Position,
    Phone,
    Email,
    Website,
    Address,
    Note,
    SlotCount
};
constexpr std::array<const char*, SlotCount> kCardAttributes = {
    "lastName", "firstName", "company", "position", "phoneNumber", "email", "website", "address", "note"};

// The preference a value carries: the lower the better; a value without any comes after every preferred one.
constexpr int kNoPreference = 1000;

class CardFields {
public:
    // Keeps the value when the slot has none yet or only a worse one; among equals the first stays.
    void offer(Slot slot, std::string value, int rank, std::size_t order) {
        auto& pick = picks_[slot];
        if (pick.order != kUnset && rank >= pick.rank)
            return;
        pick.rank = rank;
        pick.value = std::move(value);
        if (pick.order == kUnset)
            pick.order = order;
    }
    bool has(Slot slot) const { return picks_[slot].order != kUnset; }
    // The fields in the order the text first gave each.
    std::vector<Field> fields() const {
        std::vector<std::size_t> slots;
        for (std::size_t slot = 0; slot < SlotCount; ++slot)
            if (picks_[slot].order != kUnset)
                slots.push_back(slot);
        std::stable_sort(slots.begin(), slots.end(),
                         [&](std::size_t a, std::size_t b) { return picks_[a].order < picks_[b].order; });
        std::vector<Field> out;
        for (std::size_t slot : slots)
            out.push_back({kCardAttributes[slot], picks_[slot].value});
        return out;
    }

private:
    static constexpr std::size_t kUnset = std::size_t(-1);
    struct Pick {
        std::string value;
        int rank = kNoPreference;
        std::size_t order = kUnset;
    };
    std::array<Pick, SlotCount> picks_;
};

// ---- decoding values

// "=XX" gives the byte; "=" before a line end (or at the very end) is a soft break; any other "=" stays.
std::string decodeQuotedPrintable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '=') {
            out += text[i];
            continue;
        }
        if (i + 2 < text.size() && fnd::hexDigitValue(text[i + 1]) >= 0 &&
            fnd::hexDigitValue(text[i + 2]) >= 0) {
            out += static_cast<char>(fnd::hexDigitValue(text[i + 1]) * 16 + fnd::hexDigitValue(text[i + 2]));
            i += 2;
        } else if (i + 1 == text.size()) {
            // a soft break at the end
        } else if (text[i + 1] == '\n' ||
                   (text[i + 1] == '\r' && i + 2 < text.size() && text[i + 2] == '\n')) {
            i += text[i + 1] == '\r' ? 2 : 1;
        } else {
            out += '=';
        }
    }
    return out;
}

std::string latin1ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else {
            out += static_cast<char>(0xC0 | (byte >> 6));
            out += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return out;
}

// The bytes, written in `charset`, as UTF-8; nothing when the character set is unknown or the bytes are not
// in it.
std::optional<std::string> convertToUtf8(std::string_view bytes, const std::string& charset) {
    iconv_t converter = iconv_open("UTF-8", charset.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    // Four bytes of UTF-8 at most for each byte read.
    std::string out(bytes.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char* written = out.data();
    std::size_t outLeft = out.size();
    const std::size_t result = iconv(converter, &in, &inLeft, &written, &outLeft);
    iconv_close(converter);
    if (result == std::size_t(-1) || inLeft != 0)
        return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
}

// Decoded bytes as UTF-8 text: in the card's character set when it names one, else as they are when they are
// UTF-8, else as Latin-1 (what vCard 2.1 writers mostly meant).
std::string asUtf8(std::string_view bytes, const std::string& charset) {
    if (!charset.empty() && !equalsIgnoringCase(charset, "UTF-8") && !equalsIgnoringCase(charset, "UTF8"))
        if (auto converted = convertToUtf8(bytes, charset); converted && fnd::isValidUtf8(*converted))
            return std::move(*converted);
    if (fnd::isValidUtf8(bytes))
        return std::string(bytes);
    return latin1ToUtf8(bytes);
}

// ---- vCard properties

// One property of a card: its name without group, its parameters as written, its raw value.
struct Property {
    std::string_view name;
    std::vector<std::string_view> parameters;
    std::string_view value;
};

// The index of the first `c` outside double quotes, or npos.
std::size_t findUnquoted(std::string_view text, char c, std::size_t from = 0) {
    bool quoted = false;
    for (std::size_t i = from; i < text.size(); ++i) {
        if (text[i] == '"')
            quoted = !quoted;
        else if (text[i] == c && !quoted)
            return i;
    }
    return std::string_view::npos;
}

// "item1.TEL;TYPE=cell:+1 555": a line without ":" gives no property (an empty name).
Property readProperty(std::string_view line) {
    Property property;
    const auto colon = findUnquoted(line, ':');
    if (colon == std::string_view::npos)
        return property;
    std::string_view head = line.substr(0, colon);
    property.value = line.substr(colon + 1);
    std::size_t start = 0;
    for (bool first = true;; first = false) {
        const auto end = findUnquoted(head, ';', start);
        std::string_view piece = head.substr(start, end == std::string_view::npos ? end : end - start);
        if (first) {
            const auto dot = piece.rfind('.');
            property.name = trimmed(dot == std::string_view::npos ? piece : piece.substr(dot + 1), " \t");
        } else if (!piece.empty()) {
            property.parameters.push_back(piece);
        }
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return property;
}

// A parameter as name and value: a bare one (vCard 2.1's "WORK", "PREF", "QUOTED-PRINTABLE") is a type or an
// encoding.
std::pair<std::string_view, std::string_view> parameterNameAndValue(std::string_view parameter) {
    const auto equals = parameter.find('=');
    if (equals != std::string_view::npos)
        return {trimmed(parameter.substr(0, equals)), trimmed(parameter.substr(equals + 1))};
    static constexpr std::string_view encodings[] = {"QUOTED-PRINTABLE", "BASE64", "8BIT", "7BIT", "B"};
    for (auto encoding : encodings)
        if (equalsIgnoringCase(trimmed(parameter), encoding))
            return {"ENCODING", trimmed(parameter)};
    return {"TYPE", trimmed(parameter)};
}

// The values of a parameter value list ("work,pref", "\"voice,home\"").
std::vector<std::string_view> parameterValues(std::string_view value) {
    std::vector<std::string_view> values;
    std::size_t start = 0;
    while (start <= value.size()) {
        auto end = value.find(',', start);
        auto piece = trimmed(value.substr(start, end == std::string_view::npos ? end : end - start), " \"");
        if (!piece.empty())
            values.push_back(piece);
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return values;
}

std::string parameter(const Property& property, std::string_view name) {
    for (auto piece : property.parameters) {
        auto [key, value] = parameterNameAndValue(piece);
        if (equalsIgnoringCase(key, name))
            return std::string(trimmed(value, " \""));
    }
    return {};
}

bool hasType(const Property& property, std::string_view type) {
    for (auto piece : property.parameters) {
        auto [key, value] = parameterNameAndValue(piece);
        if (equalsIgnoringCase(key, "TYPE"))
            for (auto one : parameterValues(value))
                if (equalsIgnoringCase(one, type))
                    return true;
    }
    return false;
}

// PREF=n (vCard 4.0, 1 the most preferred) or a "pref" type (2.1 and 3.0) ranks a value.
int preferenceRank(const Property& property) {
    int rank = kNoPreference;
    for (auto piece : property.parameters) {
        auto [key, value] = parameterNameAndValue(piece);
        if (equalsIgnoringCase(key, "PREF")) {
            int n = 0;
            for (char c : trimmed(value, " \"")) {
                if (!std::isdigit(static_cast<unsigned char>(c)) || n > 100) {
                    n = 100;
                    break;
                }
                n = n * 10 + (c - '0');
            }
            rank = std::min(rank, std::clamp(n, 1, 100));
        }
    }
    return hasType(property, "pref") ? 1 : rank;
}

bool isQuotedPrintable(const Property& property) {
    return equalsIgnoringCase(parameter(property, "ENCODING"), "QUOTED-PRINTABLE");
}

// The value's text: its transfer encoding undone and its characters in UTF-8, escapes still in place.
std::string decodedValue(const Property& property) {
    const std::string encoding = parameter(property, "ENCODING");
    const std::string charset = parameter(property, "CHARSET");
    if (equalsIgnoringCase(encoding, "QUOTED-PRINTABLE"))
        return asUtf8(decodeQuotedPrintable(property.value), charset);
    if (equalsIgnoringCase(encoding, "B") || equalsIgnoringCase(encoding, "BASE64")) {
        std::string compact;
        for (char c : property.value)
            if (!std::isspace(static_cast<unsigned char>(c)))
                compact += c;
        if (auto bytes = fnd::base64Decode(compact))
            return asUtf8(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()),
                          charset);
        return {};
    }
    // Plain text arrives as the barcode decoder read it, already UTF-8.
    return asUtf8(property.value, fnd::isValidUtf8(property.value) ? std::string() : charset);
}

// vCard 2.1 escapes only ";"; 3.0 and 4.0 also "\", ",", and line breaks as "\n".
std::string unescapeValue(std::string_view value, bool version21) {
    if (!version21)
        return unescape(value);
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == ';')
            ++i;
        out += value[i];
    }
    return out;
}

// The components of a structured value ("N", "ADR", "ORG"), each unescaped, its own list of values (a ","
// between them) joined by `join`.
std::vector<std::string> components(std::string_view value, bool version21, std::string_view join) {
    std::vector<std::string> out;
    for (auto component : splitUnescaped(value, ';')) {
        if (version21) {
            out.push_back(unescapeValue(component, true));
            continue;
        }
        std::string joined;
        for (auto piece : splitUnescaped(component, ',')) {
            std::string text = unescape(piece);
            if (text.empty())
                continue;
            if (!joined.empty())
                joined += join;
            joined += text;
        }
        out.push_back(std::move(joined));
    }
    return out;
}

// The logical lines of a card: physical lines end with LF or CR LF; a line that begins with a space or a tab
// continues the one before (that one character dropped), and a QUOTED-PRINTABLE value ending with "=" goes on
// on the next line.
std::vector<std::string> logicalLines(std::string_view text) {
    std::vector<std::string_view> physical;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        auto line = text.substr(start, end == std::string_view::npos ? end : end - start);
        start = end == std::string_view::npos ? text.size() : end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        physical.push_back(line);
    }
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < physical.size();) {
        std::string line(physical[i++]);
        const bool quotedPrintable = isQuotedPrintable(readProperty(line));
        while (i < physical.size()) {
            if (!physical[i].empty() && (physical[i][0] == ' ' || physical[i][0] == '\t')) {
                line += physical[i++].substr(1);
            } else if (quotedPrintable && !line.empty() && line.back() == '=') {
                line.pop_back();
                line += physical[i++];
            } else {
                break;
            }
        }
        if (!line.empty())
            lines.push_back(std::move(line));
    }
    return lines;
}

} // namespace

std::string escapeVCard(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\r' || c == '\n') {
            out += "\\n";
            if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n')
                ++i;
            continue;
        }
        if (isSpecial(c))
            out += '\\';
        out += c;
    }
    return out;
}

std::string escapeMeCard(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        if (isSpecial(c))
            out += '\\';
        out += c;
    }
    return out;
}

std::string unescape(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const char next = value[++i];
        out += (next == 'n' || next == 'N') ? '\n' : next;
    }
    return out;
}

std::vector<std::string_view> splitUnescaped(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
            continue;
        }
        if (text[i] == separator) {
            pieces.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    pieces.push_back(text.substr(std::min(start, text.size())));
    return pieces;
}

bool holdsAnything(const std::vector<Field>& fields) {
    return std::any_of(fields.begin(), fields.end(),
                       [](const Field& field) { return !trimmed(field.value, " \t\r\n").empty(); });
}

std::vector<Field> readMeCard(std::string_view text) {
    static const std::pair<std::string_view, Slot> plain[] = {{"TEL", Phone},   {"URL", Website},
                                                              {"EMAIL", Email}, {"ADR", Address},
                                                              {"NOTE", Note},   {"ORG", Company}};
    CardFields card;
    std::size_t order = 0;
    for (std::string_view part : splitUnescaped(text, ';')) {
        ++order;
        const auto colon = part.find(':');
        if (colon == std::string_view::npos)
            continue;
        // Some writers put a line break between fields.
        const auto key = trimmed(part.substr(0, colon), " \t\r\n");
        const auto value = part.substr(colon + 1);
        if (equalsIgnoringCase(key, "N")) {
            if (card.has(LastName))
                continue;
            auto pieces = splitUnescaped(value, ',');
            card.offer(LastName, unescape(pieces[0]), kNoPreference, order * 2);
            if (pieces.size() >= 2)
                card.offer(FirstName, unescape(pieces[1]), kNoPreference, order * 2 + 1);
            continue;
        }
        // A MECARD marks no preference: the first value stays.
        for (const auto& [name, slot] : plain)
            if (equalsIgnoringCase(key, name))
                card.offer(slot, unescape(value), kNoPreference, order * 2);
    }
    return card.fields();
}

std::vector<Field> readVCard(std::string_view text) {
    static const std::pair<std::string_view, Slot> plain[] = {
        {"TITLE", Position}, {"TEL", Phone}, {"URL", Website}, {"EMAIL", Email}, {"NOTE", Note}};
    const auto lines = logicalLines(text);
    // vCard 2.1 escapes differently; its VERSION line says so.
    bool version21 = false;
    for (const auto& line : lines) {
        auto property = readProperty(line);
        if (equalsIgnoringCase(property.name, "VERSION")) {
            version21 = trimmed(property.value) == "2.1";
            break;
        }
    }
    CardFields card;
    std::optional<std::pair<std::string, std::size_t>> formattedName;
    int depth = 0;
    for (std::size_t order = 0; order < lines.size(); ++order) {
        const auto property = readProperty(lines[order]);
        if (equalsIgnoringCase(property.name, "BEGIN")) {
            ++depth;
            continue;
        }
        if (equalsIgnoringCase(property.name, "END")) {
            if (depth-- == 0)
                break;
            continue;
        }
        if (depth > 0 || property.name.empty())
            continue;
        const std::size_t at = order * 2;
        if (equalsIgnoringCase(property.name, "N")) {
            auto parts = components(decodedValue(property), version21, " ");
            const bool named = !parts[0].empty() || (parts.size() >= 2 && !parts[1].empty());
            if (card.has(LastName) || !named)
                continue;
            card.offer(LastName, std::move(parts[0]), kNoPreference, at);
            if (parts.size() >= 2)
                card.offer(FirstName, std::move(parts[1]), kNoPreference, at + 1);
        } else if (equalsIgnoringCase(property.name, "FN")) {
            if (!formattedName)
                formattedName.emplace(unescapeValue(decodedValue(property), version21), at);
        } else if (equalsIgnoringCase(property.name, "ORG")) {
            std::string company;
            for (auto& unit : components(decodedValue(property), version21, ", "))
                if (!trimmed(unit).empty())
                    company += (company.empty() ? "" : ", ") + std::string(trimmed(unit));
            card.offer(Company, std::move(company), preferenceRank(property), at);
        } else if (equalsIgnoringCase(property.name, "ADR")) {
            // The parts (post-office box, extended, street, city, region, code, country) joined by spaces;
            // only the ends are trimmed.
            const auto parts = components(decodedValue(property), version21, ", ");
            std::string address;
            for (std::size_t i = 0; i < parts.size(); ++i)
                address += (i ? " " : "") + parts[i];
            card.offer(Address, std::string(trimmed(address)), preferenceRank(property), at);
        } else {
            for (const auto& [name, slot] : plain) {
                if (!equalsIgnoringCase(property.name, name))
                    continue;
                std::string value = unescapeValue(decodedValue(property), version21);
                int rank = preferenceRank(property);
                if (slot == Phone) {
                    // vCard 4.0 writes a number as a "tel:" address.
                    if (startsWithIgnoringCase(value, "tel:"))
                        value.erase(0, 4);
                    // A fax or a pager only when the card gives no number to call.
                    if ((hasType(property, "fax") || hasType(property, "pager")) &&
                        !hasType(property, "voice") && !hasType(property, "cell"))
                        rank += 2 * kNoPreference;
                } else if (slot == Email && startsWithIgnoringCase(value, "mailto:")) {
                    value.erase(0, 7);
                }
                card.offer(slot, std::move(value), rank, at);
            }
        }
    }
    // A card of vCard 4.0 (or a group card) may carry only its formatted name.
    if (!card.has(LastName) && formattedName)
        card.offer(LastName, std::move(formattedName->first), kNoPreference, formattedName->second);
    return card.fields();
}

} // namespace cardtext
