// A contact card, the user's own or one received from another attendee, written as vCard 3.0 or MECARD text.
#pragma once

#include "Base/Model/_HVMeCard.h"

#include <string>
#include <string_view>

class HVMeCard : public _HVMeCard {
public:
    // Also keeps sectionName: the first character of a non-empty last name, upper-cased.
    void setLastName(const fnd::Value& value);

    std::string fullName() const;
    // Lines joined by "\n"; each field only when set (an empty text counts as set). Values are escaped
    // (see MeCardText.h), so that no value adds a field or a line; cardtext::readVCard and readMeCard undo it.
    std::string vCardRepresentation() const;
    std::string meCardRepresentation() const;
    // "\", ",", ";" and ":" get a backslash, a line break becomes "\n" (vCard 3.0).
    static std::string escapeVCardValue(std::string_view value);
};
