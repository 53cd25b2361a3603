// Reads a calendar file back with libical, as another calendar program would: the events it holds, each
// with its identifier, times, texts and alarm triggers.
#pragma once

#include "Platform/Foundation/AtomicFile.h"

#include <libical/ical.h>

#include <optional>
#include <string>
#include <vector>

struct StoredCalendarEvent {
    std::string uid, summary, location, description;
    double start = 0, end = 0;
    // The triggers of the event's display alarms, in seconds from the start.
    std::vector<int> alarms;
    bool hasLocation = false;
};

// Nothing when the file is missing or is not a calendar.
inline std::optional<std::vector<StoredCalendarEvent>> readCalendarFile(const std::string& path) {
    auto text = fnd::readFile(path);
    if (!text)
        return std::nullopt;
    icalcomponent* calendar = icalparser_parse_string(text->c_str());
    if (!calendar)
        return std::nullopt;
    std::vector<StoredCalendarEvent> events;
    for (icalcomponent* e = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); e;
         e = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT)) {
        StoredCalendarEvent event;
        auto text = [](const char* value) { return value ? std::string(value) : std::string(); };
        event.uid = text(icalcomponent_get_uid(e));
        event.summary = text(icalcomponent_get_summary(e));
        event.hasLocation = icalcomponent_get_first_property(e, ICAL_LOCATION_PROPERTY) != nullptr;
        event.location = text(icalcomponent_get_location(e));
        event.description = text(icalcomponent_get_description(e));
        event.start = static_cast<double>(icaltime_as_timet_with_zone(icalcomponent_get_dtstart(e), nullptr));
        event.end = static_cast<double>(icaltime_as_timet_with_zone(icalcomponent_get_dtend(e), nullptr));
        for (icalcomponent* a = icalcomponent_get_first_component(e, ICAL_VALARM_COMPONENT); a;
             a = icalcomponent_get_next_component(e, ICAL_VALARM_COMPONENT)) {
            icalproperty* action = icalcomponent_get_first_property(a, ICAL_ACTION_PROPERTY);
            icalproperty* trigger = icalcomponent_get_first_property(a, ICAL_TRIGGER_PROPERTY);
            if (action && trigger && icalproperty_get_action(action) == ICAL_ACTION_DISPLAY)
                event.alarms.push_back(icaldurationtype_as_int(icalproperty_get_trigger(trigger).duration));
        }
        events.push_back(std::move(event));
    }
    icalcomponent_free(calendar);
    return events;
}
