// What the barcode reader makes of a decoded text, before it acts on it: the kind of text by its scheme, the
// event's own links with their keys, the event's contact payload, and the addresses a text may open. Plain
// functions of the text, so that any text can be thrown at them (tools/fuzz).
#pragma once

#include "Base/Model/MeCardText.h"
#include "Platform/Store/FetchRequest.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace barcodetext {

enum class Kind { Unknown, Web, Mail, Phone, SMS, MeCard, VCard };
// "web", "mail", "phone", "sms", "mecard", "vcard" or "unknown", for the log.
const char* kindName(Kind kind);

struct Reading {
    Kind kind = Kind::Unknown;
    // The scheme as written (empty without a ":"), and the text after the first ":".
    std::string scheme;
    std::string rest;
    // The address of a web text: the text itself, or "http://" and the text for one that begins with "www.".
    std::string webAddress;
};

// Schemes compare without regard to case; "www." (exact case) at the start makes a web text.
Reading read(std::string_view text);

// The text before and after the first occurrence of the separator (both empty when it does not occur).
std::string substringBeforeSeparator(std::string_view text, char separator);
std::string substringAfterSeparator(std::string_view text, char separator);
// The leading integer of the text as a 32-bit number (spaces before it skipped, a sign taken, saturated;
// 0 when it has none).
std::int32_t intValue(std::string_view text);

// The keys and values of an event link's query, in the order of their first appearance; a later equal key
// replaces the value in place. Values are not percent-decoded.
class EventLink {
public:
    // The query (after the first "?") of a link that splits into at least three "&" parts and holds "hvevt",
    // "hvmodule" and "hvdata"; nothing otherwise.
    static std::optional<EventLink> parse(std::string_view query);

    const std::string* value(std::string_view key) const;
    bool has(std::string_view key) const { return value(key) != nullptr; }
    // The value of a key that the link must hold.
    const std::string& operator[](std::string_view key) const;
    const std::vector<std::pair<std::string, std::string>>& pairs() const { return pairs_; }
    // key=value&key=value..., in order.
    std::string statisticText() const;

private:
    std::vector<std::pair<std::string, std::string>> pairs_;
};

// A map link's "hvdata": the map's identifier, and the pin's place when there are exactly three "|" parts.
struct MapTarget {
    std::int32_t mapId = 0;
    std::optional<std::pair<std::int32_t, std::int32_t>> pin;
};
MapTarget readMapTarget(std::string_view data);

// A vote's "hvdata": valid with "vote" as its first ";" part and more than three parts; the label is the
// fourth part and the ones after it, joined with nothing between them.
std::optional<std::string> voteLabel(std::string_view data);

// The fields of the event's contact payload (the value of "v": percent-encoded Base64 of UTF-8 key=value
// pairs joined by "&"), in the order the text gives them; nothing when it does not decode to UTF-8 text.
std::optional<std::vector<cardtext::Field>> readContactPayload(std::string_view value);

// The count of stored received cards equal to the one the fields give: one equality per card field given, in
// the order the text first gives it, each with the field's last value (the values are arguments, never part
// of the format).
store::FetchRequest duplicateCardRequest(const std::vector<cardtext::Field>& fields);

// The number an "smsto:" text names: the rest up to its next ":", or the whole rest when that part is empty.
std::string smsNumber(std::string_view rest);
// "sms:" and the number, every character a phone number does not have percent-encoded, so that a scanned
// text adds no parameter to the address.
std::string smsAddress(std::string_view number);

} // namespace barcodetext
