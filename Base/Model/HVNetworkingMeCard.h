// A card received from another attendee.
#pragma once

#include "Base/Model/HVMeCard.h"
#include "Base/Model/_HVNetworkingMeCard.h"

class HVEventInfo;

class HVNetworkingMeCard : public _HVNetworkingMeCard {
public:
    // The day the card was received, "yyyy-MM-dd" in the event's time zone; "" without a date.
    std::string dayUS(const HVEventInfo& event) const;
};
