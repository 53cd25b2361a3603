// Beacons from the desktop's Bluetooth stack: BlueZ's LE discovery on the first adapter while a location
// manager watches a beacon region, iBeacon frames read from the devices' manufacturer data, their signal
// smoothed into a range, and the region's crossings and the ranged beacons told through the shared beacon
// source on the main loop.
#include "Platform/Device/BeaconFrames.h"
#include "Platform/Device/DesktopBackends.h"
#include "Platform/Device/DesktopServices.h"
#include "Platform/Device/Location.h"
#include "Platform/Device/SystemBus.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/RunLoop.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace device::desktop {

// Named rather than anonymous: the library is compiled in batches of files.
namespace bluez {

constexpr const char* Service = "org.bluez";
constexpr const char* AdapterInterface = "org.bluez.Adapter1";
constexpr const char* DeviceInterface = "org.bluez.Device1";
constexpr const char* ObjectManagerInterface = "org.freedesktop.DBus.ObjectManager";
constexpr const char* PropertiesInterface = "org.freedesktop.DBus.Properties";
constexpr int CallTimeout = 5000; // milliseconds

// The time rules of ranging: the beacons heard are reported once a second; a beacon unheard for longer than
// RangeMemory leaves the report, and the region is left once none of its beacons was heard for RegionExit.
constexpr double RangeInterval = 1;
constexpr double RangeMemory = 5;
constexpr double RegionExit = 30;

// ---- main thread: from advertisements to ranging and region events

class Ranger {
public:
    static Ranger& shared() {
        static Ranger ranger;
        return ranger;
    }

    // Takes one advertisement. It only updates the beacon's record and, if need be, enters the
    // region; the distance is worked out later in tick(), so a burst of advertisements still gives
    // one report a second.
    void heard(const BeaconFrame& frame, int rssi) {
        // Counts before the filter, so beacons of unwatched regions are included.
        ++advertisements;
        auto& source = SimulatedBeaconSource::shared();
        if (!source.isWatched(frame.beacon.proximityUUID))
            return;
        auto& record = beacons_[frame.beacon.id()];
        // An existing record is updated in place, so its smoother carries on from the earlier
        // readings.
        record.beacon = frame.beacon;
        record.measuredPower = frame.measuredPower;
        record.signal.add(rssi);
        record.lastHeard = fnd::Clock::current()->now();
        // The entry is told at the first advertisement, without waiting for the timer.
        if (source.regionState() != RegionState::Inside)
            source.enter();
        // The timer exists only while there are records: the first beacon heard starts it and
        // clear() ends it.
        if (!timer_)
            timer_ = fnd::RunLoop::main().addTimer(RangeInterval, true, [this](fnd::Timer&) { tick(); });
    }

    void adapterGone() {
        // Records and timer go first, so no later tick reports beacons from an adapter that is
        // gone.
        clear();
        auto& source = SimulatedBeaconSource::shared();
        source.failRanging("the Bluetooth adapter went away");
        source.setBluetoothState(BluetoothState::Unsupported);
    }

    void clear() {
        beacons_.clear();
        if (timer_)
            timer_->invalidate();
        timer_.reset();
    }

private:
    // What is remembered of one beacon between ticks; lastHeard is in the seconds of fnd::Clock.
    struct Record {
        Beacon beacon;
        SignalSmoother signal;
        double measuredPower = 0;
        double lastHeard = 0;
    };

    // Builds the once-a-second report and decides whether the region was left. For a beacon last
    // heard at 100, a tick at 104 still reports it, one at 110 leaves it out, and one at 130
    // leaves the region.
    void tick() {
        const double now = fnd::Clock::current()->now();
        auto& source = SimulatedBeaconSource::shared();
        std::vector<Beacon> inRange;
        double newest = -1;
        for (auto& [id, record] : beacons_) {
            // Taken before the filter below, so a beacon too old for the report still counts
            // towards staying in the region.
            newest = std::max(newest, record.lastHeard);
            if (now - record.lastHeard > RangeMemory || !source.isWatched(record.beacon.proximityUUID))
                continue;
            // A copy gets the derived values, while the record keeps the beacon as it was heard.
            Beacon beacon = record.beacon;
            beacon.rssi = static_cast<int>(std::lround(record.signal.value()));
            beacon.accuracy = beaconAccuracy(record.signal.value(), record.measuredPower);
            beacon.proximity = proximityForAccuracy(beacon.accuracy);
            inRange.push_back(std::move(beacon));
        }
        // Nearest first, as ranging reports them.
        std::sort(inRange.begin(), inRange.end(), [](const Beacon& a, const Beacon& b) {
            // A negative accuracy would otherwise sort as the nearest. Accuracies of 2, -1 and 0.5
            // come out as 0.5, 2, -1.
            return (a.accuracy < 0 ? 1e9 : a.accuracy) < (b.accuracy < 0 ? 1e9 : b.accuracy);
        });
        // newest is still -1 when there are no records at all. Clearing here also ends the timer
        // that called this method.
        if (newest < 0 || now - newest >= RegionExit) {
            clear();
            if (source.regionState() == RegionState::Inside)
                source.exit();
            return;
        }
        // The list may be empty: between RangeMemory and RegionExit the region holds but no beacon
        // is in range.
        source.range(std::move(inRange));
    }

    std::map<std::string, Record> beacons_;
    std::shared_ptr<fnd::Timer> timer_;

public:
    std::size_t advertisements = 0;
};

void toMain(std::function<void()> work) {
    fnd::RunLoop::main().post(std::move(work));
}

// ---- bus thread: the adapter, discovery and the devices' advertisements

struct Probe {
    bool adapter = false;
    bool powered = false;
};

// Follows BlueZ's objects and runs discovery when three things agree: a region is watched, an
// adapter is known and it is powered. Its fields have no lock because they belong to the bus
// thread; what the main thread needs is posted there as copies through toMain.
class Scanner {
public:
    static Scanner& shared() {
        static Scanner scanner;
        return scanner;
    }

    // Asks BlueZ for the objects it already has and feeds them through added(), the same path that
    // later signals take. Without a bus or an answer it reports no adapter.
    Probe probe(GDBusConnection* bus) {
        if (!bus)
            return {};
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(
            bus, Service, "/", ObjectManagerInterface, "GetManagedObjects", nullptr,
            G_VARIANT_TYPE("(a{oa{sa{sv}}})"), G_DBUS_CALL_FLAGS_NONE, CallTimeout, nullptr, &error);
        if (!reply) {
            fnd::log("Beacons: no Bluetooth service ({})", error ? error->message : "no answer");
            g_clear_error(&error);
            return {};
        }
        subscribe(bus);
        GVariant* objects = g_variant_get_child_value(reply, 0);
        GVariantIter iter;
        g_variant_iter_init(&iter, objects);
        const gchar* path = nullptr;
        GVariant* interfaces = nullptr;
        // The loop call releases the previous `interfaces` on each round, and the path is borrowed
        // from the reply, so neither is freed here.
        while (g_variant_iter_loop(&iter, "{&o@a{sa{sv}}}", &path, &interfaces))
            added(path, interfaces);
        g_variant_unref(objects);
        g_variant_unref(reply);
        return {!adapter_.empty(), powered_};
    }

    void want(GDBusConnection* bus, bool wanted) {
        // Remembered even when discovery cannot run yet; the signal callbacks call discover()
        // again once the adapter appears or is powered.
        wanted_ = wanted;
        if (bus)
            discover(bus);
    }

    void forget(GDBusConnection* bus) {
        if (bus) {
            for (guint id : subscriptions_)
                g_dbus_connection_signal_unsubscribe(bus, id);
        }
        // Emptying the list is what lets the next probe subscribe again.
        subscriptions_.clear();
        adapter_.clear();
        devices_.clear();
        powered_ = discovering_ = wanted_ = false;
    }

private:
    // The last known halves of an advertisement. BlueZ signals only the properties that changed,
    // so the frame and the signal strength may arrive apart.
    struct Device {
        std::optional<BeaconFrame> frame;
        std::optional<int> rssi;
    };

    // Starts or stops discovery as wanted and as the adapter allows.
    void discover(GDBusConnection* bus) {
        const bool run = wanted_ && powered_ && !adapter_.empty();
        // Makes the method cheap to call after every signal: it acts only when the wanted state
        // differs from the current one.
        if (run == discovering_)
            return;
        if (!run) {
            discovering_ = false;
            // Without an adapter there is no object path to call, so only the flag changes.
            if (!adapter_.empty())
                call(bus, "StopDiscovery", nullptr, nullptr);
            return;
        }
        // Low energy only, and every advertisement rather than the first of each device: ranging follows the
        // signal. BlueZ filters on advertised service UUIDs, which beacon frames do not carry, so the
        // regions' UUIDs are matched on the frames themselves.
        GVariantBuilder filter;
        g_variant_builder_init(&filter, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&filter, "{sv}", "Transport", g_variant_new_string("le"));
        g_variant_builder_add(&filter, "{sv}", "DuplicateData", g_variant_new_boolean(true));
        // The result is not examined: discovery is tried even if the filter was refused.
        // g_variant_new also finishes the builder.
        call(bus, "SetDiscoveryFilter", g_variant_new("(a{sv})", &filter), nullptr);
        GError* error = nullptr;
        // On failure discovering_ stays false, so a later signal or want() tries again. Only a
        // denied permission is told to the application; other errors are just logged.
        if (!call(bus, "StartDiscovery", nullptr, &error)) {
            const bool refused = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED);
            fnd::log("Beacons: discovery did not start ({})", error ? error->message : "no answer");
            g_clear_error(&error);
            if (refused)
                toMain(
                    [] { SimulatedBeaconSource::shared().setBluetoothState(BluetoothState::Unauthorized); });
            return;
        }
        discovering_ = true;
    }

    // A synchronous call on the adapter's object, so adapter_ must be set. The reply's content is
    // dropped; with a null `error` a failure shows only in the result.
    bool call(GDBusConnection* bus, const char* method, GVariant* parameters, GError** error) {
        GVariant* reply =
            g_dbus_connection_call_sync(bus, Service, adapter_.c_str(), AdapterInterface, method, parameters,
                                        nullptr, G_DBUS_CALL_FLAGS_NONE, CallTimeout, nullptr, error);
        if (reply)
            g_variant_unref(reply);
        return reply != nullptr;
    }

    void subscribe(GDBusConnection* bus) {
        // Repeated probes must not subscribe twice, or each advertisement would be handled twice.
        if (!subscriptions_.empty())
            return;
        // No object path is given, so signals from every BlueZ object arrive and the handlers sort
        // them by path and interface. `this` is passed as plain user data and stays valid because
        // the scanner is a static.
        auto on = [&](const char* interface, const char* member, GDBusSignalCallback callback) {
            subscriptions_.push_back(
                g_dbus_connection_signal_subscribe(bus, Service, interface, member, nullptr, nullptr,
                                                   G_DBUS_SIGNAL_FLAGS_NONE, callback, this, nullptr));
        };
        on(
            ObjectManagerInterface, "InterfacesAdded",
            +[](GDBusConnection* bus, const gchar*, const gchar*, const gchar*, const gchar*,
                GVariant* parameters, gpointer self) {
                // The type is checked first because g_variant_get requires a matching format.
                if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(oa{sa{sv}})")))
                    return;
                const gchar* path = nullptr;
                GVariant* interfaces = nullptr;
                g_variant_get(parameters, "(&o@a{sa{sv}})", &path, &interfaces);
                auto* scanner = static_cast<Scanner*>(self);
                scanner->added(path, interfaces);
                g_variant_unref(interfaces);
                // The new object may be the awaited adapter, in which case a scan wanted earlier
                // starts now.
                scanner->discover(bus);
            });
        on(
            ObjectManagerInterface, "InterfacesRemoved",
            +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                GVariant* parameters, gpointer self) {
                if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(oas)")))
                    return;
                const gchar* path = nullptr;
                GVariant* interfaces = nullptr;
                g_variant_get(parameters, "(&o@as)", &path, &interfaces);
                static_cast<Scanner*>(self)->removed(path, interfaces);
                g_variant_unref(interfaces);
            });
        on(
            PropertiesInterface, "PropertiesChanged",
            +[](GDBusConnection* bus, const gchar*, const gchar* path, const gchar*, const gchar*,
                GVariant* parameters, gpointer self) {
                if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)")))
                    return;
                const gchar* interface = nullptr;
                GVariant* changed = nullptr;
                // The path and interface strings are borrowed, `changed` is a reference to
                // release, and the null skips the list of invalidated properties.
                g_variant_get(parameters, "(&s@a{sv}@as)", &interface, &changed, nullptr);
                auto* scanner = static_cast<Scanner*>(self);
                scanner->changed(path, interface, changed);
                g_variant_unref(changed);
                scanner->discover(bus);
            });
    }

    void added(const gchar* path, GVariant* interfaces) {
        GVariant* properties = nullptr;
        if (g_variant_lookup(interfaces, AdapterInterface, "@a{sv}", &properties)) {
            // The first adapter seen is kept and others are ignored. After its removal the name is
            // empty, so the next one to be added takes its place.
            if (adapter_.empty()) {
                adapter_ = path;
                gboolean powered = false;
                g_variant_lookup(properties, "Powered", "b", &powered);
                setPowered(powered);
            }
            g_variant_unref(properties);
        }
        if (g_variant_lookup(interfaces, DeviceInterface, "@a{sv}", &properties)) {
            // A new device's properties have the same form as a change, so both go through one
            // method.
            changed(path, DeviceInterface, properties);
            g_variant_unref(properties);
        }
    }

    void removed(const gchar* path, GVariant* interfaces) {
        // The array is allocated but its strings still belong to `interfaces`, hence g_free on the
        // array alone.
        const gchar** names = g_variant_get_strv(interfaces, nullptr);
        for (const gchar** name = names; *name; ++name) {
            if (std::strcmp(*name, DeviceInterface) == 0)
                devices_.erase(path);
            else if (std::strcmp(*name, AdapterInterface) == 0 && adapter_ == path) {
                adapter_.clear();
                // Clearing both flags lets discovery start afresh on a later adapter; wanted_ is
                // kept, as the regions are still watched.
                powered_ = discovering_ = false;
                toMain([] { Ranger::shared().adapterGone(); });
            }
        }
        g_free(names);
    }

    // Merges one change into what is known of the adapter or the device. A signal carrying only an
    // RSSI of -60 for a device whose frame is known counts as that beacon heard at -60.
    void changed(const gchar* path, const gchar* interface, GVariant* properties) {
        if (std::strcmp(interface, AdapterInterface) == 0) {
            gboolean powered = false;
            // A change without "Powered" must not be read as switched off, so the lookup has to
            // succeed first.
            if (adapter_ == path && g_variant_lookup(properties, "Powered", "b", &powered))
                setPowered(powered);
            return;
        }
        if (std::strcmp(interface, DeviceInterface) != 0)
            return;
        auto& device = devices_[path];
        gint16 rssi = 0;
        const bool heard = g_variant_lookup(properties, "RSSI", "n", &rssi);
        if (heard)
            device.rssi = rssi;
        GVariant* data = g_variant_lookup_value(properties, "ManufacturerData", G_VARIANT_TYPE("a{qv}"));
        if (data) {
            // New manufacturer data replaces the old completely: a device that no longer sends a
            // beacon frame stops being ranged.
            device.frame.reset();
            GVariantIter iter;
            g_variant_iter_init(&iter, data);
            guint16 company = 0;
            GVariant* value = nullptr;
            // Here too the loop call frees the previous value, so `continue` leaks nothing, while
            // leaving the loop early would need an unref. If several entries parse, the last one
            // stays.
            while (g_variant_iter_loop(&iter, "{qv}", &company, &value)) {
                if (!g_variant_is_of_type(value, G_VARIANT_TYPE_BYTESTRING))
                    continue;
                gsize size = 0;
                const auto* bytes =
                    static_cast<const std::uint8_t*>(g_variant_get_fixed_array(value, &size, 1));
                if (auto frame = parseBeaconFrame(company, {bytes, size}))
                    device.frame = std::move(frame);
            }
            g_variant_unref(data);
        }
        // Both halves must be known and at least one must be in this change. The discovering_ test
        // keeps out the remembered values that a first probe lists before any scan. The lambda
        // takes copies, as the device may be erased before the main thread runs it.
        if ((heard || data) && device.frame && device.rssi && discovering_)
            toMain([frame = *device.frame, rssi = *device.rssi] { Ranger::shared().heard(frame, rssi); });
    }

    void setPowered(bool powered) {
        powered_ = powered;
        // BlueZ's scan ends with the power. Clearing the flag makes discover() see a difference
        // when power returns and start again, and spares a stop call to an unpowered adapter.
        if (!powered)
            discovering_ = false;
        toMain([powered] {
            // The records are dropped before the new state is told, so no tick follows with
            // beacons heard before the power went.
            if (!powered)
                Ranger::shared().clear();
            SimulatedBeaconSource::shared().setBluetoothState(powered ? BluetoothState::PoweredOn
                                                                      : BluetoothState::PoweredOff);
        });
    }

    std::string adapter_;
    bool powered_ = false;
    bool wanted_ = false;
    bool discovering_ = false;
    std::map<std::string, Device> devices_;
    std::vector<guint> subscriptions_;
};

// Main thread: whether the adapter was looked for, and what was found.
std::optional<bool> available;

} // namespace bluez

bool beaconsAvailable() {
    if (!isEnabled())
        return false;
    // The answer is kept, a negative one included, until resetBeacons(); later calls do not ask
    // the bus again.
    if (!bluez::available) {
        std::promise<bluez::Probe> found;
        auto answer = found.get_future();
        // Capturing the local promise by reference is sound only because this function waits for
        // the answer before it returns.
        systembus::invoke(
            [&found](GDBusConnection* bus) { found.set_value(bluez::Scanner::shared().probe(bus)); });
        // Blocks the main thread until the bus thread has answered. The power state that the probe
        // posts is therefore handled after attach() below.
        const bluez::Probe probe = answer.get();
        bluez::available = probe.adapter;
        if (probe.adapter)
            SimulatedBeaconSource::shared().attach();
    }
    return *bluez::available;
}

void beaconRegionsChanged() {
    // Nothing is scanned before beaconsAvailable() has found an adapter, so it has to be asked
    // first.
    if (!isEnabled() || !bluez::available.value_or(false))
        return;
    // Read here on the main thread and passed by value, so the bus thread does not touch the
    // beacon source.
    const bool wanted = SimulatedBeaconSource::shared().watchesAnyRegion();
    systembus::invoke([wanted](GDBusConnection* bus) { bluez::Scanner::shared().want(bus, wanted); });
}

std::size_t beaconAdvertisementsHeard() {
    return bluez::Ranger::shared().advertisements;
}

void resetBeacons() {
    // Forgets the cached answer, so the next beaconsAvailable() probes and subscribes anew.
    bluez::available.reset();
    bluez::Ranger::shared().clear();
    bluez::Ranger::shared().advertisements = 0;
    systembus::invokeIfConnected([](GDBusConnection* bus) { bluez::Scanner::shared().forget(bus); });
}

} // namespace device::desktop
