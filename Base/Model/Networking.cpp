// The networking module import and the contact cards.
#include "Base/Core/StringHelpers.h"
#include "Base/Model/HVEventInfo.h"
#include "Base/Model/HVMappedModule.h"
#include "Base/Model/HVMeCard.h"
#include "Base/Model/HVNetworkingItem.h"
#include "Base/Model/HVNetworkingMeCard.h"
#include "Base/Model/HVNetworkingModule.h"
#include "Base/Model/HVNetworkingMyMeCard.h"
#include "Base/Model/JSONVersioning.h"
#include "Base/Model/MeCardText.h"
#include "Base/Model/ObjectMapping.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/DateFormatter.h"
#include "Platform/Foundation/TextFolding.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Store/Context.h"

#include <vector>

// Imports the networking module with its list of items, and turns contact cards into text. The
// import checks its required data before it deletes the stored items, then creates three built-in
// items and appends those of the JSON. The card methods read attributes through one helper that
// tells unset from empty, escape the values and frame them as vCard or MECARD text. The remaining
// methods validate a card, join its parts for display and format its date.
bool HVNetworkingModule::parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                                   std::optional<HVError>* error) {
    if (!parseModuleBase(*this, json, parser, version, error) ||
        !mapJSON(json, *this, nullptr, version, error))
        return false;
    const auto& connect = json["connect"];
    // The connection types are required, unlike the items. Failing here, before the deletion
    // below, leaves the stored items in place.
    if (!connect.isArray())
        return failParsing(entityName(), json, error);
    setConnectionTypes(connect);

    // The list is rebuilt on each import, so the built-in items do not pile up; without an items
    // array only those three remain.
    for (const auto& item : items())
        context()->deleteObject(item);
    struct BuiltIn {
        const char* type;
        const char* title;
    };
    static const BuiltIn builtIns[] = {
        {"businesscard", "net_business_card"}, {"encounters", "net_encounters"}, {"msge", "net_messages"}};
    std::int32_t order = 0;
    for (const auto& builtIn : builtIns) {
        auto item = HVNetworkingItem::insertInManagedObjectContext(*context());
        item->setType(fnd::Value(builtIn.type));
        item->setTitle(fnd::Value(fnd::localizedString(builtIn.title)));
        item->setOrderValue(order++);
        addItemsObject(item);
    }
    if (const auto& list = json["items"]; list.isArray())
        for (const auto& element : list.asArray()) {
            // A skipped element takes no order number: an object, a text and an object get 3 and 4
            // for the two objects, after the built-in items at 0 to 2.
            if (!element.isDictionary())
                continue;
            auto item = HVNetworkingItem::insertInManagedObjectContext(*context());
            if (!item->parseJSON(element, parser, version, error)) {
                context()->deleteObject(item);
                return false;
            }
            // Set after the mapping, so the position in the list wins over any order the mapping
            // may have written.
            item->setOrderValue(order++);
            addItemsObject(item);
        }
    return true;
}

bool HVNetworkingItem::parseJSON(const fnd::Value& json, ImportOperation*, unsigned version,
                                 std::optional<HVError>* error) {
    if (!json.isDictionary())
        return failParsing(entityName(), json, error);
    return mapJSON(json, *this, nullptr, version, error);
}

// ---- Cards

void HVMeCard::setLastName(const fnd::Value& value) {
    _HVMeCard::setLastName(value);
    if (value.isText() && !value.asText().empty()) {
        // The first character, whole in UTF-8, upper-cased without other folding.
        const auto& text = value.asText();
        std::size_t length = 1;
        // The lead byte gives the length of the UTF-8 sequence: "É" is C3 89, and C3 lies between
        // C0 and E0, so two bytes are taken. Cutting after one byte would leave an invalid text as
        // section name.
        auto lead = static_cast<unsigned char>(text[0]);
        if (lead >= 0xF0)
            length = 4;
        else if (lead >= 0xE0)
            length = 3;
        else if (lead >= 0xC0)
            length = 2;
        setPrimitiveSectionName(fnd::Value(fnd::upperCase(text.substr(0, length))));
    }
}

namespace {

// The text of an attribute when it is set (an empty text is set).
std::optional<std::string> setText(const store::Object& card, std::string_view key) {
    auto value = card.attributeValue(key);
    // Anything but a text counts as unset and its field is left out of the card, while an empty
    // text still writes the field with no value.
    if (!value.isText())
        return std::nullopt;
    return value.asText();
}

} // namespace

std::string HVMeCard::fullName() const {
    return stringWithString1(firstName(), lastName(), " ");
}

std::string HVMeCard::escapeVCardValue(std::string_view value) {
    return cardtext::escapeVCard(value);
}

std::string HVMeCard::vCardRepresentation() const {
    std::vector<std::string> lines{"BEGIN:VCARD", "VERSION:3.0"};
    auto first = setText(*this, "firstName"), last = setText(*this, "lastName");
    // One name is enough for the line, and the missing one becomes an empty component. Last name
    // "Doe" and first name "Ann" give "N:Doe;Ann;;;", the end being the three unused name
    // components.
    if (first || last)
        lines.push_back("N:" + escapeVCardValue(last.value_or("")) + ";" +
                        escapeVCardValue(first.value_or("")) + ";;;");
    // The separators in these prefixes are structure and must not pass through the escaping. The
    // two semicolons of the address skip the post office box and the extended address, so the
    // whole text lands in the street component.
    const std::pair<const char*, const char*> fields[] = {
        {"company", "ORG:"},
        {"position", "TITLE:"},
        {"address", "ADR:;;"},
        {"email", "EMAIL;TYPE=PREF,INTERNET:"},
        {"phoneNumber", "TEL;TYPE=PREF,VOICE:"},
        {"website", "URL:"},
        {"note", "NOTE:"},
    };
    for (const auto& [key, prefix] : fields)
        if (auto value = setText(*this, key))
            lines.push_back(prefix + escapeVCardValue(*value));
    lines.push_back("END:VCARD");
    std::string text;
    // The line break goes between lines only, so the text ends with "END:VCARD" itself.
    for (std::size_t i = 0; i < lines.size(); ++i)
        text += (i ? "\n" : "") + lines[i];
    return text;
}

std::string HVMeCard::meCardRepresentation() const {
    std::string text = "MECARD:";
    auto first = setText(*this, "firstName"), last = setText(*this, "lastName");
    // Each name is escaped before the comma joins them, so a comma inside a name cannot be taken
    // for the separator.
    if (first || last)
        text += "N:" +
                stringWithString1(cardtext::escapeMeCard(last.value_or("")),
                                  cardtext::escapeMeCard(first.value_or("")), ",") +
                ";";
    const std::pair<const char*, const char*> fields[] = {{"phoneNumber", "TEL:"},
                                                          {"email", "EMAIL:"},
                                                          {"website", "URL:"},
                                                          {"note", "NOTE:"},
                                                          {"address", "ADR:"}};
    for (const auto& [key, prefix] : fields)
        if (auto value = setText(*this, key))
            text += prefix + cardtext::escapeMeCard(*value) + ";";
    // Each field has closed itself with a semicolon; this further one ends the card. A card with
    // only the phone number 123 gives "MECARD:TEL:123;;".
    return text + ";";
}

std::string HVNetworkingMeCard::dayUS(const HVEventInfo& event) const {
    // A card without a date gives an empty text.
    auto received = date();
    if (!received)
        return {};
    return event.dateFormatterDayUS().string(*received);
}

bool HVNetworkingMyMeCard::isValid() const {
    // Both names are needed, plus a phone number or an e-mail address; only presence is tested,
    // not the format.
    return !firstName().empty() && !lastName().empty() && (!phoneNumber().empty() || !email().empty());
}

std::string HVNetworkingMyMeCard::componentsJoinedByString(std::string_view separator) const {
    const std::string parts[] = {fullName(), position(), company(), phoneNumber(),
                                 email(),    website(),  address()};
    std::string text;
    bool first = true;
    for (const auto& part : parts) {
        if (part.empty())
            continue;
        // The flag drops only once a part has been written, so empty parts leave neither a leading
        // nor a doubled separator: "A", "" and "B" with ", " give "A, B".
        if (!first)
            text += separator;
        text += part;
        first = false;
    }
    return text;
}
