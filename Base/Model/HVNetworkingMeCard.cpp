#include "Base/Model/HVNetworkingMeCard.h"

#include "Base/Model/HVEventInfo.h"
#include "Platform/Foundation/DateFormatter.h"

std::string HVNetworkingMeCard::dayUS(const HVEventInfo& event) const {
    auto received = date();
    if (!received)
        return {};
    return event.dateFormatterDayUS().string(*received);
}
