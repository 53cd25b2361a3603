#include "Platform/Device/EventStore.h"

#include "Platform/Foundation/AtomicFile.h"
#include "Platform/Foundation/Directories.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/Uuid.h"

#include <libical/ical.h>

#include <cmath>
#include <filesystem>
#include <mutex>

namespace device {

namespace {

// Saves of every store read and write the files one at a time.
std::mutex& saving() {
    static std::mutex mutex;
    return mutex;
}

struct ComponentDeleter {
    void operator()(icalcomponent* component) const { icalcomponent_free(component); }
};
using Component = std::unique_ptr<icalcomponent, ComponentDeleter>;

icaltimetype utcTime(fnd::Date date) {
    return icaltime_from_timet_with_zone(static_cast<time_t>(std::floor(date.seconds)), 0,
                                         icaltimezone_get_utc_timezone());
}

Component newCalendar() {
    Component calendar(icalcomponent_new(ICAL_VCALENDAR_COMPONENT));
    icalcomponent_add_property(calendar.get(), icalproperty_new_version("2.0"));
    icalcomponent_add_property(calendar.get(), icalproperty_new_prodid("-//Sarvik//Calendar//EN"));
    return calendar;
}

Component newEvent(const CalendarEvent& event, const std::string& uid) {
    Component vevent(icalcomponent_new(ICAL_VEVENT_COMPONENT));
    icalcomponent* e = vevent.get();
    icalcomponent_add_property(e, icalproperty_new_uid(uid.c_str()));
    icalcomponent_add_property(e, icalproperty_new_dtstamp(utcTime(fnd::Date::now())));
    icalcomponent_add_property(e, icalproperty_new_dtstart(utcTime(event.start)));
    icalcomponent_add_property(e, icalproperty_new_dtend(utcTime(event.end)));
    icalcomponent_add_property(e, icalproperty_new_summary(event.title.c_str()));
    if (event.location)
        icalcomponent_add_property(e, icalproperty_new_location(event.location->c_str()));
    if (!event.notes.empty())
        icalcomponent_add_property(e, icalproperty_new_description(event.notes.c_str()));
    if (event.alarmOffset) {
        icalcomponent* alarm = icalcomponent_new(ICAL_VALARM_COMPONENT);
        icalcomponent_add_property(alarm, icalproperty_new_action(ICAL_ACTION_DISPLAY));
        icalcomponent_add_property(alarm, icalproperty_new_description(event.title.c_str()));
        icaltriggertype trigger = icaltriggertype_from_int(static_cast<int>(std::lround(*event.alarmOffset)));
        icalcomponent_add_property(alarm, icalproperty_new_trigger(trigger));
        icalcomponent_add_component(e, alarm);
    }
    return vevent;
}

} // namespace

EventStore::EventStore() : EventStore(defaultCalendarPath()) {}

EventStore::EventStore(std::string calendarPath) : path_(std::move(calendarPath)) {}

std::string EventStore::defaultCalendarPath() {
    return (std::filesystem::path(fnd::documentsDirectory()) / "Calendar" / "calendar.ics").string();
}

const std::shared_ptr<fnd::DispatchQueue>& EventStore::queue() {
    static const std::shared_ptr<fnd::DispatchQueue> calendar = fnd::DispatchQueue::serial("calendar");
    return calendar;
}

void EventStore::requestAccessToEvents(std::function<void(bool, std::optional<std::string>)> completion) {
    // Read now, on the asking thread: the user defaults belong to it.
    const bool refused = fnd::UserDefaults::standard().boolForKey(AccessRefusedKey);
    queue()->async([refused, completion = std::move(completion)] {
        if (completion)
            completion(!refused, std::nullopt);
    });
}

std::optional<std::string> EventStore::saveEvent(const CalendarEvent& event, std::string* error) {
    auto fail = [&](std::string why) -> std::optional<std::string> {
        if (error)
            *error = std::move(why);
        return std::nullopt;
    };
    if (event.end < event.start)
        return fail("The event ends before it starts");
    std::lock_guard lock(saving());
    Component calendar;
    std::error_code exists;
    if (std::filesystem::exists(path_, exists)) {
        std::string readError;
        auto text = fnd::readFile(path_, &readError);
        if (!text)
            return fail("Cannot read the calendar: " + readError);
        if (text->find_first_not_of(" \t\r\n") == std::string::npos)
            calendar = newCalendar();
        else
            calendar.reset(icalparser_parse_string(text->c_str()));
        if (!calendar || icalcomponent_isa(calendar.get()) != ICAL_VCALENDAR_COMPONENT)
            return fail("The calendar file is not an iCalendar file: " + path_);
    } else {
        calendar = newCalendar();
    }
    const std::string uid = fnd::makeUuidString();
    icalcomponent_add_component(calendar.get(), newEvent(event, uid).release());

    char* written = icalcomponent_as_ical_string_r(calendar.get());
    if (!written)
        return fail("Cannot write the calendar");
    std::string bytes(written);
    free(written);
    std::error_code made;
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), made);
    std::string writeError;
    if (!fnd::writeFileAtomically(path_, bytes, &writeError))
        return fail("Cannot save the calendar: " + writeError);
    return uid;
}

} // namespace device
