// The system bus as the desktop's device services are reached through it (GeoClue, BlueZ): one thread of its
// own runs GLib's loop for the bus, so that the services' signals arrive whatever the main thread is doing
// (internal header).
#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>

namespace device::systembus {

// A private bus in place of the system bus (tests); empty for the system bus itself. Drops the connection:
// the next piece of work connects again.
void setAddress(std::string address);

// Runs `work` on the bus thread with the connection, or with null when there is no system bus. The thread and
// the connection start with the first call: nothing touches the bus before a service is wanted.
void invoke(std::function<void(GDBusConnection*)> work);
// The same with the connection only if one is open already: for work that tidies up.
void invokeIfConnected(std::function<void(GDBusConnection*)> work);

// Waits until every piece of work invoked so far has run (the bus thread's own follow-ups included only when
// they were invoked before the call returns).
void flush();

} // namespace device::systembus
