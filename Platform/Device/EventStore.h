// The device's calendar: access to it is asked for first (granted unless the user's setting refuses it, the
// answer arriving on the calendar's own queue), and events are saved into the default calendar, a local
// iCalendar file in the user's data folder that every save rewrites atomically.
#pragma once

#include "Platform/Foundation/Date.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace fnd {
class DispatchQueue;
}

namespace device {

// What an event holds when it is saved.
struct CalendarEvent {
    std::string title;
    fnd::Date start, end;
    std::optional<std::string> location;
    std::string notes;
    // A display alarm at this many seconds from the start (negative: before it); none without.
    std::optional<double> alarmOffset;
};

class EventStore {
public:
    // The user's setting (a boolean of the standard user defaults) that refuses access to the calendar.
    static constexpr const char* AccessRefusedKey = "SarvikCalendarAccessRefused";

    // A store over the default calendar.
    EventStore();
    // A store over the calendar file at that path.
    explicit EventStore(std::string calendarPath);

    // The default calendar: "Calendar/calendar.ics" in the documents folder.
    static std::string defaultCalendarPath();
    const std::string& defaultCalendarForNewEvents() const { return path_; }
    // The serial queue the access answers arrive on, where saves are meant to run.
    static const std::shared_ptr<fnd::DispatchQueue>& queue();

    // Asks for access to events; the completion gets the answer (and an error text when asking failed) on the
    // calendar's queue.
    void requestAccessToEvents(std::function<void(bool granted, std::optional<std::string> error)> completion);
    // Adds the event, with a new unique identifier, to the calendar file: the file is read, the event added
    // and the whole file written again atomically. A file that cannot be read as a calendar is left as it is
    // and nothing is saved. Returns the event's identifier, or none with `error` set.
    std::optional<std::string> saveEvent(const CalendarEvent& event, std::string* error = nullptr);

private:
    std::string path_;
};

} // namespace device
