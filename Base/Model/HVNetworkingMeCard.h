// A card received from another attendee.
#pragma once

#include "Base/Model/HVMeCard.h"
#include "Base/Model/_HVNetworkingMeCard.h"

class HVEventInfo;

class HVNetworkingMeCard : public _HVNetworkingMeCard {
public:
    // The day the card was received, "yyyy-MM-dd" in the event's time zone; "" without a date.
    std::string dayUS(const HVEventInfo& event) const;
    // The section of the list by name: sectionName, or the empty-value marker (HVTerminator) for a card
    // without a last name, so that such cards share one section.
    std::string receivedSection() const;
    // Also "dayUS", in the time zone of the card's module's event (the list's sections by day), and
    // "receivedSection".
    store::Any value(std::string_view key) const override;
};
