// The desktop session's D-Bus connection, for the device layer's desktop services (GIO; internal header).
#pragma once

#include <gio/gio.h>

namespace device {

// A new reference to the session bus, or null when the session has none. Never autolaunches a bus: without
// an address GLib would try to start one of its own.
GDBusConnection* sessionBus();

} // namespace device
