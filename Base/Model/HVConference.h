// A conference of the programme: times, room, documents, link buttons, places on the maps, categories,
// links to exhibitors, products, speakers and entities, and the day, hour and room keys the lists use.
#pragma once

#include "Base/Core/HVError.h"
#include "Base/Model/CatalogueEntity.h"
#include "Base/Model/_HVConference.h"
#include "Platform/Foundation/DateFormatter.h"

#include <map>

class ImportOperation;
class HVConferenceCategory;

// Keys of the dictionaries of HVConference::buttons().
inline constexpr const char* HVConferenceButtonInfoTitleKey = "HVConferenceButtonInfoTitleKey";
inline constexpr const char* HVConferenceButtonInfoURLKey = "HVConferenceButtonInfoURLKey";

class HVConference : public _HVConference {
public:
    bool parseJSON(const fnd::Value& json, ImportOperation* parser,
                   catalogue::Dictionary<HVConferenceCategory>& categories, unsigned version,
                   std::optional<HVError>* error);

    // Also derive the day and hour keys (from the start) and the room key (from the location).
    void setStartDate(const fnd::Value& value);
    void setLocation(const fnd::Value& value);
    bool setValue(std::string_view key, const store::Any& value, std::string* error = nullptr) override;

    // Title and address of each custom button of buttonsString; nothing when it is empty.
    std::optional<std::vector<std::map<std::string, std::string>>> buttons() const;
    // The start as "yyyy-MM-dd" in the event's zone; "" without a start or an event.
    std::string dayUS() const;
    // "dayUS" is computed, so that lists can section by it.
    store::Any value(std::string_view key) const override;

    // The formatter of the hour key (not stored): the event's short time formatter, set by the import.
    const std::shared_ptr<const fnd::DateFormatter>& dateFormatterHour() const { return dateFormatterHour_; }
    void setDateFormatterHour(std::shared_ptr<const fnd::DateFormatter> formatter) {
        dateFormatterHour_ = std::move(formatter);
    }
    // Derives the day, hour and room keys again from the stored start and location, with the formatters of
    // the module's event.
    void recomputeSectionKeys();

    void willSave() override;

private:
    void deriveDayAndHourKeys();
    void deriveRoomKey();
    std::shared_ptr<const fnd::DateFormatter> dateFormatterHour_;
};

// The hour key of a start formatted as `time` by a formatter with these day-period symbols: "AM - 009:00",
// "PM - 012:00", "PM - 101:00" on a 12-hour clock, "14h" on a 24-hour one.
std::string conferenceHourKey(std::string time, std::string_view amSymbol, std::string_view pmSymbol);
