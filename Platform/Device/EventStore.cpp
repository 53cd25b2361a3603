/*
 * Adds events to an iCalendar file through libical. A save checks the event and the library,
 * parses the whole file or begins a new calendar, appends the event and writes the whole text
 * back, returning the new event's uid. The stores share one mutex, held from the read to the
 * write, so two saves in this process cannot drop each other's event. Requests for access are
 * separate from this: they are answered on a shared serial queue from a user default, and saving
 * does not consult that answer.
 */
#include "Platform/Device/EventStore.h"

#include "Platform/Foundation/DynamicLibrary.h"

#include "Platform/Foundation/AtomicFile.h"
#include "Platform/Foundation/Directories.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/Uuid.h"

#include <libical/ical.h>

#include <cmath>
#include <filesystem>
#include <mutex>

// libical, loaded when an event is first saved rather than at the start.
#define SARVIK_ICAL_FUNCTIONS(X)                                                                             \
    X(icalcomponent_add_component)                                                                           \
    X(icalcomponent_add_property)                                                                            \
    X(icalcomponent_as_ical_string_r)                                                                        \
    X(icalcomponent_free)                                                                                    \
    X(icalcomponent_isa)                                                                                     \
    X(icalcomponent_new)                                                                                     \
    X(icalparser_parse_string)                                                                               \
    X(icalproperty_new_action)                                                                               \
    X(icalproperty_new_description)                                                                          \
    X(icalproperty_new_dtend)                                                                                \
    X(icalproperty_new_dtstamp)                                                                              \
    X(icalproperty_new_dtstart)                                                                              \
    X(icalproperty_new_location)                                                                             \
    X(icalproperty_new_prodid)                                                                               \
    X(icalproperty_new_summary)                                                                              \
    X(icalproperty_new_trigger)                                                                              \
    X(icalproperty_new_uid)                                                                                  \
    X(icalproperty_new_version)                                                                              \
    X(icaltime_from_timet_with_zone)                                                                         \
    X(icaltimezone_get_utc_timezone)                                                                         \
    X(icaltriggertype_from_int)

namespace device {

namespace {

// The functions are reached through ical(), so a further libical call needs its name in the list
// above.
SARVIK_DYNAMIC_TABLE(Ical, SARVIK_ICAL_FUNCTIONS)
SARVIK_DYNAMIC_LOADER(Ical, ical, "libical.so.3", SARVIK_ICAL_FUNCTIONS)

// Saves of every store read and write the files one at a time.
std::mutex& saving() {
    // One mutex for all stores rather than one in each, because two stores may be given the same
    // path.
    static std::mutex mutex;
    return mutex;
}

struct ComponentDeleter {
    // Freeing a component also frees the properties and components added to it, so only the
    // outermost one may be held by a Component.
    void operator()(icalcomponent* component) const { ical().icalcomponent_free(component); }
};
using Component = std::unique_ptr<icalcomponent, ComponentDeleter>;

icaltimetype utcTime(fnd::Date date) {
    // Rounding down keeps times before 1970 right: -0.5 becomes -1, where a bare cast would give
    // 0. The 0 argument asks for a date with a time of day, not a whole day.
    return ical().icaltime_from_timet_with_zone(static_cast<time_t>(std::floor(date.seconds)), 0,
                                                ical().icaltimezone_get_utc_timezone());
}

Component newCalendar() {
    Component calendar(ical().icalcomponent_new(ICAL_VCALENDAR_COMPONENT));
    // iCalendar requires both VERSION and PRODID. Adding a property hands it to the component, so
    // none is freed here.
    ical().icalcomponent_add_property(calendar.get(), ical().icalproperty_new_version("2.0"));
    ical().icalcomponent_add_property(calendar.get(),
                                      ical().icalproperty_new_prodid("-//Sarvik//Calendar//EN"));
    return calendar;
}

// Builds the VEVENT without a parent; the caller owns it until it is added to a calendar. Times
// are written in UTC.
Component newEvent(const CalendarEvent& event, const std::string& uid) {
    Component vevent(ical().icalcomponent_new(ICAL_VEVENT_COMPONENT));
    icalcomponent* e = vevent.get();
    ical().icalcomponent_add_property(e, ical().icalproperty_new_uid(uid.c_str()));
    // DTSTAMP is the moment of this save, not a time of the event.
    ical().icalcomponent_add_property(e, ical().icalproperty_new_dtstamp(utcTime(fnd::Date::now())));
    ical().icalcomponent_add_property(e, ical().icalproperty_new_dtstart(utcTime(event.start)));
    ical().icalcomponent_add_property(e, ical().icalproperty_new_dtend(utcTime(event.end)));
    ical().icalcomponent_add_property(e, ical().icalproperty_new_summary(event.title.c_str()));
    // An absent location is left out but an empty one is still written, whereas notes are left out
    // when empty.
    if (event.location)
        ical().icalcomponent_add_property(e, ical().icalproperty_new_location(event.location->c_str()));
    if (!event.notes.empty())
        ical().icalcomponent_add_property(e, ical().icalproperty_new_description(event.notes.c_str()));
    if (event.alarmOffset) {
        icalcomponent* alarm = ical().icalcomponent_new(ICAL_VALARM_COMPONENT);
        ical().icalcomponent_add_property(alarm, ical().icalproperty_new_action(ICAL_ACTION_DISPLAY));
        // A DISPLAY alarm must have a description, so the title serves again.
        ical().icalcomponent_add_property(alarm, ical().icalproperty_new_description(event.title.c_str()));
        // The offset counts in seconds from the event's start and negative values lie before it:
        // -900 rings 15 minutes early. Fractions are rounded to the nearest second, so -899.6 also
        // gives -900.
        icaltriggertype trigger =
            ical().icaltriggertype_from_int(static_cast<int>(std::lround(*event.alarmOffset)));
        ical().icalcomponent_add_property(alarm, ical().icalproperty_new_trigger(trigger));
        // The event owns the alarm from here on, which is why a bare pointer is enough above.
        ical().icalcomponent_add_component(e, alarm);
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
    // Created at the first use and then shared, so the work of all stores put on it runs in order.
    static const std::shared_ptr<fnd::DispatchQueue> calendar = fnd::DispatchQueue::serial("calendar");
    return calendar;
}

void EventStore::requestAccessToEvents(std::function<void(bool, std::optional<std::string>)> completion) {
    // Read now, on the asking thread: the user defaults belong to it.
    const bool refused = fnd::UserDefaults::standard().boolForKey(AccessRefusedKey);
    // The answer comes later on the calendar queue, not on the asking thread, so a completion that
    // needs that thread has to go back itself. The error is always empty, also on a refusal.
    queue()->async([refused, completion = std::move(completion)] {
        if (completion)
            completion(!refused, std::nullopt);
    });
}

// Returns the uid of the saved event, or nothing with the reason in *error; callers who don't want
// the reason pass null.
std::optional<std::string> EventStore::saveEvent(const CalendarEvent& event, std::string* error) {
    auto fail = [&](std::string why) -> std::optional<std::string> {
        if (error)
            *error = std::move(why);
        return std::nullopt;
    };
    // An event may have no length: equal start and end pass.
    if (event.end < event.start)
        return fail("The event ends before it starts");
    // Has to come before the first libical call, since the functions cannot be used if the library
    // did not load.
    if (!ical().error.empty())
        return fail("Cannot open the calendar: " + ical().error);
    std::lock_guard lock(saving());
    Component calendar;
    std::error_code exists;
    if (std::filesystem::exists(path_, exists)) {
        std::string readError;
        auto text = fnd::readFile(path_, &readError);
        if (!text)
            return fail("Cannot read the calendar: " + readError);
        // A file with nothing but white space holds no component to parse, so it is treated as a
        // new calendar instead of being refused.
        if (text->find_first_not_of(" \t\r\n") == std::string::npos)
            calendar = newCalendar();
        else
            calendar.reset(ical().icalparser_parse_string(text->c_str()));
        // A file that does not parse to a single calendar is refused and left as it is, rather
        // than replaced by one holding only the new event.
        if (!calendar || ical().icalcomponent_isa(calendar.get()) != ICAL_VCALENDAR_COMPONENT)
            return fail("The calendar file is not an iCalendar file: " + path_);
    } else {
        calendar = newCalendar();
    }
    const std::string uid = fnd::makeUuidString();
    // release() passes the event to the calendar, which frees it; keeping it in its Component as
    // well would free it twice.
    ical().icalcomponent_add_component(calendar.get(), newEvent(event, uid).release());

    // The _r form returns a buffer that belongs to the caller, hence the copy and the free()
    // below.
    char* written = ical().icalcomponent_as_ical_string_r(calendar.get());
    if (!written)
        return fail("Cannot write the calendar");
    std::string bytes(written);
    free(written);
    std::error_code made;
    // The result is not looked at: if the folder could not be made, the write below fails and
    // gives the reason.
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), made);
    std::string writeError;
    if (!fnd::writeFileAtomically(path_, bytes, &writeError))
        return fail("Cannot save the calendar: " + writeError);
    return uid;
}

} // namespace device
