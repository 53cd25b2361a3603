/*
 * Decides from the card's fields whether it is complete enough, and joins those fields into one
 * text for a separator the caller picks.
 */
#include "Base/Model/HVNetworkingMyMeCard.h"

bool HVNetworkingMyMeCard::isValid() const {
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
        // The separator goes in only before a second or later non-empty part: "Ann Lee", "" and
        // "Acme" with ", " give "Ann Lee, Acme".
        if (!first)
            text += separator;
        text += part;
        first = false;
    }
    return text;
}
