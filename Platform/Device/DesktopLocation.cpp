// The GeoClue 2 client: a client object of the service's manager, started while a location manager updates,
// whose location updates reach the managers through the shared location source on the main loop.
#include "Platform/Device/DesktopBackends.h"
#include "Platform/Device/DesktopServices.h"
#include "Platform/Device/Location.h"
#include "Platform/Device/SystemBus.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/RunLoop.h"

#include <atomic>
#include <cstring>
#include <string>

namespace device::desktop {

// Named rather than anonymous: the library is compiled in batches of files.
namespace geoclue {

constexpr const char* Service = "org.freedesktop.GeoClue2";
constexpr const char* ManagerPath = "/org/freedesktop/GeoClue2/Manager";
constexpr const char* ManagerInterface = "org.freedesktop.GeoClue2.Manager";
constexpr const char* ClientInterface = "org.freedesktop.GeoClue2.Client";
constexpr const char* LocationInterface = "org.freedesktop.GeoClue2.Location";
constexpr const char* PropertiesInterface = "org.freedesktop.DBus.Properties";
// The limit holds for each synchronous call by itself, not for a whole start, which makes several
// calls in a row on the bus thread.
constexpr int CallTimeout = 5000; // milliseconds

// While this is false, setLocationWanted returns before it queues anything for the bus thread. It
// is atomic so that the flag can be set and read from different threads.
std::atomic<bool> enabled{false};

// GeoClue's accuracy levels.
enum Level : guint32 { None = 0, City = 4, Neighborhood = 5, Street = 6, Exact = 8 };

// Turns the wanted accuracy in metres into the level asked of GeoClue; a negative wish counts as
// the finest. The bounds belong to the finer level: 10 gives Exact, 50 gives Street, 1000 gives
// Neighborhood and 3000 gives City. None is not returned, as it stands for no location at all.
guint32 levelFor(double metres) {
    if (metres < 0 || metres <= 10)
        return Exact;
    if (metres <= 100)
        return Street;
    if (metres <= 1000)
        return Neighborhood;
    return City;
}

// A null error matches neither code, so a failure without details does not count as a denial.
bool isDenial(const GError* error) {
    return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_AUTH_FAILED);
}

// What the client learnt, told on the main loop.
enum class Outcome { Running, Denied, ServicesOff, Absent };

// Called on the bus thread; the shared source is touched only inside the posted block, which holds
// its own copy of the outcome.
void tell(Outcome outcome) {
    fnd::RunLoop::main().post([outcome] {
        auto& source = SimulatedLocationSource::shared();
        switch (outcome) {
        case Outcome::Running:
            source.setLocationServicesEnabled(true);
            // A grant that is already there stays as it is, so AuthorizedWhenInUse is not widened
            // to Authorized by a client that starts.
            if (source.authorizationStatus() != AuthorizationStatus::Authorized &&
                source.authorizationStatus() != AuthorizationStatus::AuthorizedWhenInUse)
                source.setAuthorizationStatus(AuthorizationStatus::Authorized);
            break;
        case Outcome::Denied:
            // The status changes before the failure is told, so whoever handles the failure
            // already reads Denied.
            source.setAuthorizationStatus(AuthorizationStatus::Denied);
            source.fail({LocationError::Code::Denied, "the desktop refused the use of the location"});
            break;
        case Outcome::ServicesOff:
        // Both cases leave the authorization status alone and fail with the same code; only the
        // message tells them apart.
        case Outcome::Absent:
            source.setLocationServicesEnabled(false);
            source.fail({LocationError::Code::Denied, outcome == Outcome::Absent
                                                          ? "there is no location service on this desktop"
                                                          : "location services are off"});
            break;
        }
    });
}

// Returns the value taken out of its variant box, as a reference the caller must release, or null
// when the call fails. The reason for a failure is dropped, so callers can only treat the property
// as unknown.
GVariant* property(GDBusConnection* bus, const char* path, const char* interface, const char* name) {
    GVariant* reply = g_dbus_connection_call_sync(
        bus, Service, path, PropertiesInterface, "Get", g_variant_new("(ss)", interface, name),
        G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, CallTimeout, nullptr, nullptr);
    if (!reply)
        return nullptr;
    GVariant* value = nullptr;
    // Unpacking "v" gives a new reference to the inner value, which is why the reply can be
    // released before the value is returned.
    g_variant_get(reply, "(v)", &value);
    g_variant_unref(reply);
    return value;
}

// Sets a property of the client interface only. A floating value passed in is taken over by the
// call's parameters, so callers don't release it. The reply carries nothing of use: that it came
// is the success, and otherwise the error is filled in.
bool setProperty(GDBusConnection* bus, const char* path, const char* name, GVariant* value, GError** error) {
    GVariant* reply = g_dbus_connection_call_sync(
        bus, Service, path, PropertiesInterface, "Set", g_variant_new("(ssv)", ClientInterface, name, value),
        nullptr, G_DBUS_CALL_FLAGS_NONE, CallTimeout, nullptr, error);
    if (reply)
        g_variant_unref(reply);
    return reply != nullptr;
}

// The client as the bus thread keeps it.
class Client {
public:
    static Client& shared() {
        // The signal handlers hold this object's bare address, so it has to outlive the
        // subscriptions; a static does.
        static Client client;
        return client;
    }

    // On the bus thread.
    void want(GDBusConnection* bus, bool wanted, guint32 level) {
        // Without a connection there is nothing to stop, so only a wish to start is answered, with
        // Absent.
        if (!bus) {
            if (wanted)
                tell(Outcome::Absent);
            return;
        }
        if (!wanted) {
            stop(bus);
            return;
        }
        // A repeated wish at the same level costs no bus call. A new level falls through to a stop
        // and a start: a client running at Street (6) that is now wanted within 5 metres is
        // started again at Exact (8).
        if (running_ && level == level_)
            return;
        stop(bus);
        start(bus, level);
    }

    // On the bus thread, when the connection is about to go.
    void forget(GDBusConnection* bus) {
        if (bus)
            unsubscribe(bus);
        // An empty path makes the next start ask for a new client and subscribe again; the old
        // path means nothing on another connection.
        path_.clear();
        // A new client may reuse an object path, and its first position would be skipped if the
        // old one were remembered.
        delivered_.clear();
        running_ = false;
    }

private:
    // Gets a client if there is none yet, checks that locations are available, sets the client up,
    // starts it and hands on a position it already has. running_ turns true only after Start was
    // answered; a refused or unanswered step before that ends in failed().
    void start(GDBusConnection* bus, guint32 level) {
        GError* error = nullptr;
        if (path_.empty()) {
            GVariant* reply = g_dbus_connection_call_sync(
                bus, Service, ManagerPath, ManagerInterface, "GetClient", nullptr, G_VARIANT_TYPE("(o)"),
                G_DBUS_CALL_FLAGS_NONE, CallTimeout, nullptr, &error);
            if (!reply)
                return failed(error);
            const gchar* path = nullptr;
            // "&o" only borrows the string from the reply, so it is copied into path_ before the
            // reply is released.
            g_variant_get(reply, "(&o)", &path);
            path_ = path;
            g_variant_unref(reply);
            // Subscribing before Start means that no update sent right after it is missed. As it
            // happens only when a path is fetched, a restart at another level does not subscribe
            // twice.
            subscribe(bus);
        }
        // If the level cannot be read, the start goes on and the later calls decide.
        if (GVariant* available = property(bus, ManagerPath, ManagerInterface, "AvailableAccuracyLevel")) {
            const guint32 availableLevel = g_variant_get_uint32(available);
            g_variant_unref(available);
            // running_ is still false here, so a later wish goes through the whole check again.
            if (availableLevel == None) {
                tell(Outcome::ServicesOff);
                return;
            }
        }
        // The chain stops at the first failure, so the error is filled at most once, as GError
        // requires. GeoClue wants the DesktopId before Start, and a DistanceThreshold of 0 asks
        // for updates however small the move.
        if (!setProperty(bus, path_.c_str(), "DesktopId", g_variant_new_string("sarvik"), &error) ||
            !setProperty(bus, path_.c_str(), "RequestedAccuracyLevel", g_variant_new_uint32(level), &error) ||
            !setProperty(bus, path_.c_str(), "DistanceThreshold", g_variant_new_uint32(0), &error))
            return failed(error);
        GVariant* reply =
            g_dbus_connection_call_sync(bus, Service, path_.c_str(), ClientInterface, "Start", nullptr,
                                        nullptr, G_DBUS_CALL_FLAGS_NONE, CallTimeout, nullptr, &error);
        if (!reply)
            return failed(error);
        g_variant_unref(reply);
        running_ = true;
        level_ = level;
        // Posted ahead of the position below, so the source is enabled before the first location
        // is handed to it.
        tell(Outcome::Running);
        // A client that already has a position tells it at once.
        if (GVariant* location = property(bus, path_.c_str(), ClientInterface, "Location")) {
            const gchar* path = g_variant_get_string(location, nullptr);
            // GeoClue gives the path "/" while the client has no location yet. The string belongs
            // to the variant, which is therefore released only after deliver() has used it.
            if (path && std::strcmp(path, "/") != 0)
                deliver(bus, path);
            g_variant_unref(location);
        }
    }

    void stop(GDBusConnection* bus) {
        // running_ is true only with a path in path_, so this check also keeps Stop from being
        // sent to an empty path.
        if (!running_)
            return;
        // Cleared before the call and whatever its answer, so updates that still arrive are
        // dropped. The path and the subscriptions stay for the next start.
        running_ = false;
        GVariant* reply =
            g_dbus_connection_call_sync(bus, Service, path_.c_str(), ClientInterface, "Stop", nullptr,
                                        nullptr, G_DBUS_CALL_FLAGS_NONE, CallTimeout, nullptr, nullptr);
        if (reply)
            g_variant_unref(reply);
    }

    // Takes over the error and frees it. Whatever is not a denial counts as Absent, a timeout or a
    // missing error included.
    void failed(GError* error) {
        const Outcome outcome = isDenial(error) ? Outcome::Denied : Outcome::Absent;
        if (outcome == Outcome::Absent)
            fnd::log("Location: no desktop location service ({})", error ? error->message : "no answer");
        g_clear_error(&error);
        running_ = false;
        tell(outcome);
    }

    void subscribe(GDBusConnection* bus) {
        // Only signals from this client's own object path are asked for. The plus sign turns the
        // lambda, which captures nothing, into the plain function pointer GDBus takes, so the
        // object travels as user data.
        updated_ = g_dbus_connection_signal_subscribe(
            bus, Service, ClientInterface, "LocationUpdated", path_.c_str(), nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE,
            +[](GDBusConnection* bus, const gchar*, const gchar*, const gchar*, const gchar*,
                GVariant* parameters, gpointer self) {
                const gchar* newPath = nullptr;
                // Unpacking with a format that does not fit the value is a programming error in
                // GLib, so the type is checked first.
                if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(oo)")))
                    return;
                // The signal carries the old path and the new one; the null skips the old. The new
                // one is borrowed from the parameters and valid only during the handler.
                g_variant_get(parameters, "(&o&o)", nullptr, &newPath);
                if (static_cast<Client*>(self)->running_)
                    static_cast<Client*>(self)->deliver(bus, newPath);
            },
            this, nullptr);
        // The desktop may take the permission back, or switch location services off, while the client runs.
        changed_ = g_dbus_connection_signal_subscribe(
            bus, Service, PropertiesInterface, "PropertiesChanged", nullptr, nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE,
            +[](GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar*,
                GVariant* parameters,
                gpointer self) { static_cast<Client*>(self)->propertiesChanged(path, parameters); },
            this, nullptr);
    }

    void unsubscribe(GDBusConnection* bus) {
        // GDBus does not hand out 0 as a subscription id, so 0 stands for no subscription and a
        // second call does nothing.
        if (updated_)
            g_dbus_connection_signal_unsubscribe(bus, updated_);
        if (changed_)
            g_dbus_connection_signal_unsubscribe(bus, changed_);
        updated_ = changed_ = 0;
    }

    // The subscription names no object path, so changes of other objects of the service arrive
    // too. The interface, and for a client also the path, sort them out here.
    void propertiesChanged(const gchar* path, GVariant* parameters) {
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)")))
            return;
        const gchar* interface = nullptr;
        GVariant* changed = nullptr;
        // The interface name is borrowed, while the dictionary comes as a new reference that has
        // to be released at the end; the list of invalidated names is skipped.
        g_variant_get(parameters, "(&s@a{sv}@as)", &interface, &changed, nullptr);
        if (std::strcmp(interface, ClientInterface) == 0 && path_ == path) {
            // "b" writes a gboolean, which is as wide as an int, so a C++ bool would be overrun
            // here.
            gboolean active = true;
            if (g_variant_lookup(changed, "Active", "b", &active) && !active && running_) {
                running_ = false;
                tell(Outcome::Denied);
            }
        } else if (std::strcmp(interface, ManagerInterface) == 0) {
            guint32 level = 0;
            // The level starts at 0, which equals None, so the lookup has to succeed before the
            // comparison means anything. A signal about another property is thereby ignored.
            if (g_variant_lookup(changed, "AvailableAccuracyLevel", "u", &level) && level == None && running_)
                tell(Outcome::ServicesOff);
        }
        g_variant_unref(changed);
    }

    // Reads the location object the service points at and hands its values to the main loop, once: the
    // position a started client already has may also come as its first update.
    void deliver(GDBusConnection* bus, const gchar* path) {
        if (delivered_ == path)
            return;
        // Remembered before the read, so a location that cannot be read or is incomplete is not
        // tried again; the next update with another path is.
        delivered_ = path;
        GVariant* reply = g_dbus_connection_call_sync(
            bus, Service, path, PropertiesInterface, "GetAll", g_variant_new("(s)", LocationInterface),
            G_VARIANT_TYPE("(a{sv})"), G_DBUS_CALL_FLAGS_NONE, CallTimeout, nullptr, nullptr);
        if (!reply)
            return;
        GVariant* values = g_variant_get_child_value(reply, 0);
        // A failed lookup leaves its variable untouched, so -1 goes on to mean unknown for
        // accuracy and heading.
        double latitude = 0, longitude = 0, accuracy = -1, heading = -1;
        // Both coordinates must be present, or the starting zeros would pass for a real position
        // at 0, 0.
        const bool whole = g_variant_lookup(values, "Latitude", "d", &latitude) &&
                           g_variant_lookup(values, "Longitude", "d", &longitude);
        g_variant_lookup(values, "Accuracy", "d", &accuracy);
        g_variant_lookup(values, "Heading", "d", &heading);
        g_variant_unref(values);
        g_variant_unref(reply);
        // The range test is written as a negated "inside" so that NaN, for which each comparison
        // is false, is turned away too.
        if (!whole || !(latitude >= -90 && latitude <= 90 && longitude >= -180 && longitude <= 180))
            return;
        // Only plain numbers are captured, since the variants they came from are already released.
        fnd::RunLoop::main().post([latitude, longitude, accuracy, heading] {
            auto& source = SimulatedLocationSource::shared();
            source.deliverLocation(latitude, longitude, accuracy >= 0 ? accuracy : -1);
            // GeoClue gives a heading only while the device moves (from GPS); -1 says it has none.
            if (heading >= 0 && heading < 360)
                source.deliverHeading(heading);
        });
    }

    // Empty while there is no client; it decides whether start() fetches one and subscribes.
    std::string path_;
    std::string delivered_;
    bool running_ = false;
    // Compared only while running_ is true, so its starting value has no effect.
    guint32 level_ = Exact;
    guint updated_ = 0;
    guint changed_ = 0;
};

} // namespace geoclue

void setEnabled(bool on) {
    geoclue::enabled = on;
}

bool isEnabled() {
    return geoclue::enabled;
}

void setLocationWanted(bool wanted, double accuracy) {
    if (!geoclue::enabled)
        return;
    // The level is worked out on the calling thread; the client itself is touched only by the
    // block on the bus thread, which needs no lock for it.
    const guint32 level = geoclue::levelFor(accuracy);
    systembus::invoke(
        [wanted, level](GDBusConnection* bus) { geoclue::Client::shared().want(bus, wanted, level); });
}

void resetLocation() {
    systembus::invokeIfConnected([](GDBusConnection* bus) { geoclue::Client::shared().forget(bus); });
}

void waitForBus() {
    systembus::flush();
}

void useBus(std::string address) {
    // The old client and the beacons are forgotten before the address changes, because their
    // subscriptions belong to the old connection. The closing flush makes the caller wait until
    // this has been done.
    resetLocation();
    resetBeacons();
    systembus::setAddress(std::move(address));
    systembus::flush();
}

} // namespace device::desktop
