/*
 * Keeps a card's section letter in step with its last name and writes the card as vCard 3.0 or
 * MECARD text. Both writers read attributes by key through setText, so a field appears when its
 * attribute holds text, even an empty one, and is left out otherwise. Values are escaped before
 * they are joined to prefixes and separators, which keeps the format's own punctuation unescaped.
 */
#include "Base/Model/HVMeCard.h"

#include "Base/Core/StringHelpers.h"
#include "Base/Model/MeCardText.h"
#include "Platform/Foundation/TextFolding.h"
#include "Platform/Foundation/Value.h"

#include <optional>
#include <utility>
#include <vector>

void HVMeCard::setLastName(const fnd::Value& value) {
    _HVMeCard::setLastName(value);
    if (value.isText() && !value.asText().empty()) {
        // The first character, whole in UTF-8, upper-cased without other folding.
        const auto& text = value.asText();
        // The lead byte tells how many bytes the character takes, tested from the highest range
        // down because each test has only a lower bound. "émile" starts with 0xC3, so length is 2
        // and the section becomes "É"; a plain ASCII letter keeps 1.
        std::size_t length = 1;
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
    if (!value.isText())
        return std::nullopt;
    return std::string(value.asText());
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
    // The N property has five parts, family name first, and the last three stay empty: last "Doe"
    // and first "Ann" give "N:Doe;Ann;;;". One name is enough to write the line.
    if (first || last)
        lines.push_back("N:" + escapeVCardValue(last.value_or("")) + ";" +
                        escapeVCardValue(first.value_or("")) + ";;;");
    // ADR also has fixed parts; the two semicolons in its prefix skip the post office box and the
    // extended address, so the whole text lands in the street part.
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
    for (std::size_t i = 0; i < lines.size(); ++i)
        text += (i ? "\n" : "") + lines[i];
    return text;
}

std::string HVMeCard::meCardRepresentation() const {
    std::string text = "MECARD:";
    auto first = setText(*this, "firstName"), last = setText(*this, "lastName");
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
    // Each field has already added its own ";", so this one makes the closing ";;": a card with
    // only the note "Hi" gives "MECARD:NOTE:Hi;;".
    return text + ";";
}
