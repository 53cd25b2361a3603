/*
 * Adds two computed keys, "receivedSection" and "dayUS", to a received card's stored attributes.
 * Code that reads by key gets them through value(), which passes other keys to the base class.
 */
#include "Base/Model/HVNetworkingMeCard.h"

#include "Base/Core/StringHelpers.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVEventInfo.h"
#include "Base/Model/HVNetworkingModule.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Store/Any.h"
#include "Platform/Foundation/DateFormatter.h"

std::string HVNetworkingMeCard::dayUS(const HVEventInfo& event) const {
    auto received = date();
    if (!received)
        return {};
    return event.dateFormatterDayUS().string(*received);
}

std::string HVNetworkingMeCard::receivedSection() const {
    fnd::Value section = attributeValue("sectionName");
    // Cards without a section name all get the same HVTerminator text, so they fall into one
    // section.
    if (!section.isText() || section.asText().empty())
        return std::string(HVTerminator);
    return std::string(section.asText());
}

store::Any HVNetworkingMeCard::value(std::string_view key) const {
    if (key == "receivedSection")
        return store::Any(fnd::Value(receivedSection()));
    if (key == "dayUS") {
        // The day needs the event's formatter, reached through the networking module; if either
        // link is missing, the value is an empty text, as for a card without a date.
        auto module = networkingModule();
        auto event = module ? module->event() : nullptr;
        return store::Any(fnd::Value(event ? dayUS(*event) : std::string()));
    }
    return _HVNetworkingMeCard::value(key);
}
