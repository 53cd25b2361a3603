/*
 * Hands out the session's D-Bus connection, or null when the environment names no address or the
 * connection fails.
 */
#include "Platform/Device/SessionBus.h"

#include <cstdlib>

namespace device {

GDBusConnection* sessionBus() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address || !*address)
        return nullptr;
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    g_clear_error(&error);
    return bus;
}

} // namespace device
