/*
 * Takes apart the text read from a barcode. read sorts it by the word before its first colon and
 * keeps the remainder; EventLink::parse reads a query of key=value pairs, and readMapTarget,
 * voteLabel and readContactPayload each read a value in a form of its own. The contact fields can
 * go on to duplicateCardRequest, which builds a query for a matching card but doesn't run it. The
 * functions keep no state between calls.
 */
#include "Modules/Networking/BarcodeText.h"

#include "Base/Core/LinkURL.h"
#include "Platform/Foundation/Base64.h"
#include "Platform/Foundation/Utf8.h"
#include "Platform/Store/Predicate.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <map>

namespace barcodetext {

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Empty pieces are kept and there is at least one: "a||b" gives three and an empty text gives one,
// so callers can read parts[0] unchecked.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        auto end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

// A key letter of the contact payload, in any case.
bool isPayloadKey(char c) {
    char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return std::string_view("inpcsaet").find(lower) != std::string_view::npos;
}

const char* payloadAttribute(char key) {
    // An upper-case letter passes isPayloadKey but has no attribute here, so "P=" ends the field
    // before it while its own value is dropped.
    switch (key) {
    case 'p': return "firstName";
    case 'n': return "lastName";
    case 's': return "company";
    case 'c': return "note";
    case 'a': return "address";
    case 'e': return "email";
    case 't': return "phoneNumber";
    default: return nullptr; // "i", and every upper-case letter
    }
}

} // namespace

std::string substringBeforeSeparator(std::string_view text, char separator) {
    auto at = text.find(separator);
    return at == std::string_view::npos ? std::string() : std::string(text.substr(0, at));
}

std::string substringAfterSeparator(std::string_view text, char separator) {
    auto at = text.find(separator);
    return at == std::string_view::npos ? std::string() : std::string(text.substr(at + 1));
}

// Leading spaces and one sign are accepted, and reading stops at the first non-digit: " 12ab"
// gives 12, "ab" gives 0. The running value is capped at 2147483648 after each digit, so it can't
// overflow; negated, that is the smallest 32-bit number, while a positive result is cut to
// 2147483647.
std::int32_t intValue(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    std::int64_t value = 0;
    constexpr std::int64_t limit = std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        value = std::min(value * 10 + (text[i] - '0'), limit);
    if (negative)
        return static_cast<std::int32_t>(-value);
    return static_cast<std::int32_t>(std::min<std::int64_t>(value, std::numeric_limits<std::int32_t>::max()));
}

const char* kindName(Kind kind) {
    switch (kind) {
    case Kind::Web:
        return "web";
    case Kind::Mail:
        return "mail";
    case Kind::Phone:
        return "phone";
    case Kind::SMS:
        return "sms";
    case Kind::MeCard:
        return "mecard";
    case Kind::VCard:
        return "vcard";
    case Kind::Unknown:
        break;
    }
    return "unknown";
}

Reading read(std::string_view text) {
    Reading reading;
    if (text.rfind("www.", 0) == 0) {
        reading.kind = Kind::Web;
        reading.webAddress = "http://" + std::string(text);
        return reading;
    }
    reading.scheme = substringBeforeSeparator(text, ':');
    reading.rest = substringAfterSeparator(text, ':');
    const std::pair<std::string_view, Kind> schemes[] = {
        {"http", Kind::Web},  {"https", Kind::Web},     {"mailto", Kind::Mail}, {"tel", Kind::Phone},
        {"smsto", Kind::SMS}, {"mecard", Kind::MeCard}, {"begin", Kind::VCard}};
    // Only the word before the colon counts: "BEGIN:VCARD" matches "begin". Text without a colon
    // has an empty scheme and matches none.
    for (const auto& [name, kind] : schemes)
        if (equalsIgnoringCase(reading.scheme, name))
            reading.kind = kind;
    if (reading.kind == Kind::Web)
        reading.webAddress = std::string(text);
    return reading;
}

std::optional<EventLink> EventLink::parse(std::string_view query) {
    auto parts = split(query, '&');
    if (parts.size() < 3)
        return std::nullopt;
    EventLink link;
    for (std::string_view part : parts) {
        auto equals = part.find('=');
        std::string key, value;
        if (equals != std::string_view::npos) {
            key = std::string(part.substr(0, equals));
            value = std::string(part.substr(equals + 1));
        }
        // A repeated key keeps its first position and takes the last value. A part without "=" is
        // stored under an empty key.
        auto found = std::find_if(link.pairs_.begin(), link.pairs_.end(),
                                  [&](const auto& pair) { return pair.first == key; });
        if (found != link.pairs_.end())
            found->second = std::move(value);
        else
            link.pairs_.emplace_back(std::move(key), std::move(value));
    }
    // Three parts may still be one key repeated, so the names are checked as well.
    if (!link.has("hvevt") || !link.has("hvmodule") || !link.has("hvdata"))
        return std::nullopt;
    return link;
}

const std::string* EventLink::value(std::string_view key) const {
    for (const auto& [k, v] : pairs_)
        if (k == key)
            return &v;
    return nullptr;
}

const std::string& EventLink::operator[](std::string_view key) const {
    // Static, so that the reference returned for an absent key stays valid.
    static const std::string none;
    const std::string* found = value(key);
    return found ? *found : none;
}

// Rebuilt from the stored pairs, so "hvevt=1&hvmodule=2&hvevt=3&hvdata=4" comes back as
// "hvevt=3&hvmodule=2&hvdata=4".
std::string EventLink::statisticText() const {
    std::string text;
    for (const auto& [key, value] : pairs_)
        text += key + "=" + value + "&";
    if (!text.empty())
        text.pop_back();
    return text;
}

MapTarget readMapTarget(std::string_view data) {
    auto parts = split(data, '|');
    MapTarget target;
    target.mapId = intValue(parts[0]);
    // "12|30|45" gives map 12 with a pin of 30 and 45; "12|30" gives the map alone.
    if (parts.size() == 3)
        target.pin = std::make_pair(intValue(parts[1]), intValue(parts[2]));
    return target;
}

std::optional<std::string> voteLabel(std::string_view data) {
    auto parts = split(data, ';');
    if (parts.size() <= 3 || parts[0] != "vote")
        return std::nullopt;
    std::string label;
    // The label is everything from the fourth part on, joined without the semicolons:
    // "vote;7;8;Yes;No" gives "YesNo".
    for (std::size_t i = 3; i < parts.size(); ++i)
        label += parts[i];
    return label;
}

// The value is percent-decoded, then base64-decoded, and must be UTF-8; a failure at any stage
// gives nullopt. Text that decodes but holds no key gives an empty list instead.
std::optional<std::vector<cardtext::Field>> readContactPayload(std::string_view value) {
    auto base64 = percentDecoded(value);
    if (!base64)
        return std::nullopt;
    auto bytes = fnd::base64Decode(*base64);
    if (!bytes || bytes->empty())
        return std::nullopt;
    std::string text(bytes->begin(), bytes->end());
    if (!fnd::isValidUtf8(text))
        return std::nullopt;

    // Key boundaries: "x=" at the very start, or "&x=" anywhere after the previous boundary.
    struct Boundary {
        std::size_t start, end;
        char key;
    };
    std::vector<Boundary> boundaries;
    std::size_t i = 0;
    if (text.size() >= 2 && isPayloadKey(text[0]) && text[1] == '=') {
        boundaries.push_back({0, 2, text[0]});
        i = 2;
    }
    // An "&" inside a value doesn't split it unless a key letter and "=" follow: "p=A&B&n=C" gives
    // firstName "A&B" and lastName "C".
    while (i + 2 < text.size()) {
        if (text[i] == '&' && isPayloadKey(text[i + 1]) && text[i + 2] == '=') {
            boundaries.push_back({i, i + 3, text[i + 1]});
            i += 3;
        } else {
            ++i;
        }
    }
    std::vector<cardtext::Field> fields;
    for (std::size_t b = 0; b < boundaries.size(); ++b) {
        std::size_t end = b + 1 < boundaries.size() ? boundaries[b + 1].start : text.size();
        if (const char* attribute = payloadAttribute(boundaries[b].key))
            fields.push_back({attribute, text.substr(boundaries[b].end, end - boundaries[b].end)});
    }
    return fields;
}

store::FetchRequest duplicateCardRequest(const std::vector<cardtext::Field>& fields) {
    // One equality per field of the card, with the value it keeps (the last one given): a key given many
    // times would otherwise nest the query a level deeper each time, past what SQLite parses.
    std::vector<std::string> order;
    std::map<std::string, std::string> last;
    // The second member is true only on a first insertion, so order lists each attribute once
    // while last holds its latest value.
    for (const auto& field : fields)
        if (last.insert_or_assign(field.attribute, field.value).second)
            order.push_back(field.attribute);
    std::string format;
    std::vector<store::Any> arguments;
    for (const auto& attribute : order) {
        // Two fields give, for example, "firstName == %@ AND email == %@". The values travel as
        // arguments in the same order, apart from the query text.
        format += (format.empty() ? "" : " AND ") + attribute + " == %@";
        arguments.emplace_back(fnd::Value(last[attribute]));
    }
    store::FetchRequest request{"HVNetworkingMeCard"};
    if (!format.empty())
        request.predicate = store::Predicate::parse(format, arguments);
    return request;
}

// "123:hi" gives "123". Text without a colon, or with nothing before it, is returned whole.
std::string smsNumber(std::string_view rest) {
    std::string number = substringBeforeSeparator(rest, ':');
    return number.empty() ? std::string(rest) : number;
}

std::string smsAddress(std::string_view number) {
    static const char* hex = "0123456789ABCDEF";
    std::string address = "sms:";
    for (char c : number) {
        // Unsigned, because a byte above 127 could be negative as a char and break the table
        // index.
        auto u = static_cast<unsigned char>(c);
        if (std::isdigit(u) || std::string_view("+*# -.()").find(c) != std::string_view::npos) {
            address += c;
        } else {
            // An "&" is 0x26 and becomes "%26".
            address += '%';
            address += hex[u >> 4];
            address += hex[u & 15];
        }
    }
    return address;
}

} // namespace barcodetext
