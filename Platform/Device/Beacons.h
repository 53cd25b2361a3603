// Beacon regions, ranged beacons and the Bluetooth central's power state. The beacon source tells location
// managers and Bluetooth centrals, on the main loop, what happens: entering and leaving the region, the beacons
// in range, failures, Bluetooth on and off. Tests, steps of the headless runner and a file of the command line
// attach it and feed it (the simulated source); in the window, the desktop's Bluetooth stack attaches and feeds
// it when it has an adapter (DesktopServices.h). Without an attached source, ranging is unavailable, as on a
// device without beacon support.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace device {

class LocationManager;

// All beacons of one proximity UUID.
struct BeaconRegion {
    std::string proximityUUID; // upper-case
    std::string identifier;
    bool notifyEntryStateOnDisplay = false;

    bool operator==(const BeaconRegion& other) const { return identifier == other.identifier; }
};

// How near a ranged beacon is, from its signal strength.
enum class Proximity { Unknown = 0, Immediate = 1, Near = 2, Far = 3 };

struct Beacon {
    std::string proximityUUID; // upper-case
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    // From the radio: the smoothed signal strength (dBm, 0 when unknown), the distance it suggests (metres,
    // negative when unknown) and its proximity.
    int rssi = 0;
    double accuracy = -1;
    Proximity proximity = Proximity::Unknown;

    // "UUID_MAJOR_MINOR", the form trigger expressions name beacons by.
    std::string id() const;
};

enum class RegionState { Unknown = 0, Inside = 1, Outside = 2 };

// The values are the platform's own (4 is powered off).
enum class BluetoothState {
    Unknown = 0,
    Resetting = 1,
    Unsupported = 2,
    Unauthorized = 3,
    PoweredOff = 4,
    PoweredOn = 5
};

class BluetoothCentral;

class BluetoothCentralDelegate {
public:
    virtual ~BluetoothCentralDelegate() = default;
    virtual void centralManagerDidUpdateState(BluetoothCentral& central) = 0;
};

// Watches the Bluetooth power state; the delegate hears the state soon after creation and on every change,
// on the main loop.
class BluetoothCentral : public std::enable_shared_from_this<BluetoothCentral> {
public:
    // `showPowerAlert`: whether the system itself warns when Bluetooth is off (ours never does; kept so that
    // callers say what they want).
    static std::shared_ptr<BluetoothCentral> create(std::weak_ptr<BluetoothCentralDelegate> delegate,
                                                    bool showPowerAlert = false);
    BluetoothState state() const;
    bool showsPowerAlert() const { return showPowerAlert_; }

private:
    friend class SimulatedBeaconSource;
    BluetoothCentral() = default;
    void notify();

    std::weak_ptr<BluetoothCentralDelegate> delegate_;
    bool showPowerAlert_ = false;
};

class SimulatedBeaconSource {
public:
    static SimulatedBeaconSource& shared();

    // Beacon support appears with an attached source.
    void attach() { attached_ = true; }
    bool isAttached() const { return attached_; }
    // Detached, outside of every region, no beacon, Bluetooth on; managers and centrals forgotten.
    void reset();

    // The device's place relative to every region: entering and leaving tell monitoring managers of the
    // crossing and of the new state; "unknown" only of the state.
    void enter();
    void exit();
    void undetermined();
    RegionState regionState() const { return state_; }
    // Whether some location manager monitors or ranges a region, or one of the UUID.
    bool watchesAnyRegion();
    bool isWatched(const std::string& proximityUUID);
    // The beacons in range now, reported to managers ranging in a region of their UUID (in any order,
    // repeated beacons included, as the radio gives them).
    void range(std::vector<Beacon> beacons);
    void failMonitoring(std::string message);
    void failRanging(std::string message);
    void setBluetoothState(BluetoothState state);
    BluetoothState bluetoothState() const { return bluetooth_; }

    // One command, as the headless runner and the command line give it:
    //   "enter" / "exit" / "unknown"           crossing into or out of the region, or an undetermined state
    //   "range [UUID_MAJOR_MINOR ...]"         the beacons in range (none: an empty list)
    //   "fail monitoring" / "fail ranging"     a failure of the region's monitoring or of ranging
    //   "bluetooth on" / "bluetooth off"       the Bluetooth power state
    //   "authorization always|wheninuse|denied|restricted|notdetermined"
    // False (with the reason) for anything else; nothing changes then.
    bool apply(std::string_view command, std::string* error = nullptr);
    // A file of lines "SECONDS COMMAND" (blank lines and "#" comments skipped): the source attaches and each
    // command runs that many seconds of the clock after this call. False (with the line at fault) when a
    // line does not read; nothing is scheduled then.
    bool schedule(std::string_view text, std::string* error = nullptr);

private:
    friend class LocationManager;
    friend class BluetoothCentral;
    // The command as an action to run now or later; nothing (with the reason) when it does not read.
    std::function<void()> parse(std::string_view command, std::string* error);
    void addMonitoring(const std::shared_ptr<LocationManager>& manager);
    void addCentral(const std::shared_ptr<BluetoothCentral>& central);
    std::vector<std::shared_ptr<LocationManager>> managers();
    void crossed(RegionState state, bool announce);

    bool attached_ = false;
    RegionState state_ = RegionState::Unknown;
    BluetoothState bluetooth_ = BluetoothState::PoweredOn;
    std::vector<std::weak_ptr<LocationManager>> managers_;
    std::vector<std::weak_ptr<BluetoothCentral>> centrals_;
};

} // namespace device
