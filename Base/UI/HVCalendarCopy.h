// Copying an appointment (a session, an agenda event) into the device's calendar: the sheet that asks for an
// alarm ten minutes before or none, and the copy itself, asked for on the calendar's queue and answered by an
// alert on the main thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

namespace device {
struct CalendarEvent;
}
namespace ui {
class View;
}

// The alarm of every copy: ten minutes before the start.
constexpr double HVCalendarAlarmOffset = -600;

// Shows the sheet "menu_action_calendar" in the view; `chosen` gets whether the alarm was asked for, for any
// button but the cancel one.
void showCalendarSheet(ui::View& view, std::function<void(bool withAlarm)> chosen);

// Asks for access to the calendar and, once granted without an error, saves the copy (read on the main thread
// before the call) and shows "schl_calendar_alarm_success" or "schl_calendar_alarm_failed" on the main thread.
// A refused access, or `alive` false by then (the screen went), saves and shows nothing.
void copyToCalendar(const device::CalendarEvent& copy, std::shared_ptr<std::atomic<bool>> alive);
