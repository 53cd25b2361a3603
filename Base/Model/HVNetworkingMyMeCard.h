// The user's own card, filled by the card form.
#pragma once

#include "Base/Model/HVMeCard.h"
#include "Base/Model/_HVNetworkingMyMeCard.h"

#include <string>
#include <string_view>

class HVNetworkingMyMeCard : public _HVNetworkingMyMeCard {
public:
    // Both names and a phone number or an e-mail address.
    bool isValid() const;
    // Full name, position, company, phone, e-mail, website and address, the empty ones left out.
    std::string componentsJoinedByString(std::string_view separator) const;
};
