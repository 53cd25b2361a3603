#include "Base/Model/MeCardText.h"

#include <algorithm>
#include <cctype>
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

std::string_view trimmedSpaces(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

// The key before the first ":" and the value after it (both empty without a ":").
std::pair<std::string_view, std::string_view> keyAndValue(std::string_view part) {
    auto colon = part.find(':');
    if (colon == std::string_view::npos)
        return {};
    return {part.substr(0, colon), part.substr(colon + 1)};
}

// "N": the last name, then the first name when there is a second piece.
void addName(std::vector<Field>& fields, std::string_view value, char separator) {
    auto pieces = splitUnescaped(value, separator);
    fields.push_back({"lastName", unescape(pieces[0])});
    if (pieces.size() >= 2)
        fields.push_back({"firstName", unescape(pieces[1])});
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

std::vector<Field> readMeCard(std::string_view text) {
    static const std::pair<std::string_view, const char*> plain[] = {
        {"TEL", "phoneNumber"}, {"URL", "website"}, {"EMAIL", "email"}, {"ADR", "address"}, {"NOTE", "note"}};
    std::vector<Field> fields;
    for (std::string_view part : splitUnescaped(text, ';')) {
        if (fields.size() >= maxCardFields)
            break;
        auto [key, value] = keyAndValue(part);
        if (equalsIgnoringCase(key, "N")) {
            addName(fields, value, ',');
            continue;
        }
        for (const auto& [name, attribute] : plain)
            if (equalsIgnoringCase(key, name))
                fields.push_back({attribute, unescape(value)});
    }
    return fields;
}

std::vector<Field> readVCard(std::string_view text) {
    static const std::pair<std::string_view, const char*> plain[] = {
        {"ORG", "company"}, {"TITLE", "position"}, {"TEL", "phoneNumber"},
        {"URL", "website"}, {"EMAIL", "email"},    {"NOTE", "note"}};
    std::vector<Field> fields;
    std::size_t start = 0;
    while (start <= text.size() && fields.size() < maxCardFields) {
        auto end = text.find('\n', start);
        std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
        start = end == std::string_view::npos ? text.size() + 1 : end + 1;
        // A card written with CR LF line ends reads as the same card written with LF.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        auto [name, value] = keyAndValue(line);
        std::string_view key = name.substr(0, name.find(';'));
        if (equalsIgnoringCase(key, "N")) {
            addName(fields, value, ';');
        } else if (equalsIgnoringCase(key, "ADR")) {
            // The parts of the address (post-office box, extended, street, city, region, code, country)
            // joined by spaces; only the ends are trimmed.
            std::string address;
            bool first = true;
            for (std::string_view piece : splitUnescaped(value, ';')) {
                if (!first)
                    address += ' ';
                first = false;
                address += unescape(piece);
            }
            fields.push_back({"address", std::string(trimmedSpaces(address))});
        } else {
            for (const auto& [property, attribute] : plain)
                if (equalsIgnoringCase(key, property))
                    fields.push_back({attribute, unescape(value)});
        }
    }
    return fields;
}

} // namespace cardtext
