// The beacon monitor: watches the region of the configured proximity UUID, ranges its beacons while the
// device is inside, and tells its delegate each time the set of beacons in range changes. It keeps the set
// across launches, warns once when Bluetooth is off, and clears the open event's trigger counters when the
// device leaves the region. Every callback comes on the main loop.
#pragma once

#include "Platform/Device/Location.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

class HVBeaconLocationManager;
class HVEvent;

class HVBeaconLocationManagerDelegate {
public:
    virtual ~HVBeaconLocationManagerDelegate() = default;
    virtual void didRangeBeacons(HVBeaconLocationManager& manager, const std::set<std::string>& beacons) = 0;
};

// The location manager's callbacks reach it through the application delegate, which forwards them unchanged.
class HVBeaconLocationManager : public device::LocationManagerDelegate,
                                public device::BluetoothCentralDelegate,
                                public std::enable_shared_from_this<HVBeaconLocationManager> {
public:
    static constexpr const char* didShowBeaconOffAlertKey = "HVBeaconLocationManagerDidShowBeaconOffAlertKey";

    // Starts from the set saved last. `openEvent` gives the event now open (null when none), whose trigger
    // counters a reset clears.
    static std::shared_ptr<HVBeaconLocationManager>
    initWithDelegate(std::weak_ptr<HVBeaconLocationManagerDelegate> delegate,
                     std::function<std::shared_ptr<HVEvent>()> openEvent);

    // Both do nothing without a location manager.
    void startMonitoringWithLocationManager(const std::shared_ptr<device::LocationManager>& manager);
    void stopMonitoringWithLocationManager(const std::shared_ptr<device::LocationManager>& manager);
    // Keeps the set for the next launch.
    void save();
    // Forgets the set and the open event's trigger counters (nothing without an open event with beacons);
    // the delegate hears nothing.
    void reset();

    std::set<std::string> beaconIds() const;
    const std::optional<device::BeaconRegion>& region() const { return region_; }
    const std::shared_ptr<device::BluetoothCentral>& bluetoothManager() const { return bluetoothManager_; }
    // The region's identifier: the application's display name with the UUID, unique within the application.
    static std::string regionIdentifier(const std::string& displayName, const std::string& proximityUUID);

    // The location manager's callbacks, forwarded by the application.
    void didChangeAuthorizationStatus(device::LocationManager& manager,
                                      device::AuthorizationStatus status) override;
    void didStartMonitoringForRegion(device::LocationManager& manager,
                                     const device::BeaconRegion& region) override;
    void didEnterRegion(device::LocationManager& manager, const device::BeaconRegion& region) override;
    void didExitRegion(device::LocationManager& manager, const device::BeaconRegion& region) override;
    void didDetermineState(device::LocationManager& manager, device::RegionState state,
                           const device::BeaconRegion& region) override;
    void monitoringDidFailForRegion(device::LocationManager& manager, const device::BeaconRegion& region,
                                    const device::LocationError& error) override;
    void didRangeBeacons(device::LocationManager& manager, const std::vector<device::Beacon>& beacons,
                         const device::BeaconRegion& region) override;
    void rangingBeaconsDidFailForRegion(device::LocationManager& manager, const device::BeaconRegion& region,
                                        const device::LocationError& error) override;
    // device::BluetoothCentralDelegate
    void centralManagerDidUpdateState(device::BluetoothCentral& central) override;

private:
    HVBeaconLocationManager() = default;
    void setBeaconIds(std::set<std::string> beacons);

    std::weak_ptr<HVBeaconLocationManagerDelegate> delegate_;
    std::function<std::shared_ptr<HVEvent>()> openEvent_;
    std::optional<device::BeaconRegion> region_;
    mutable std::mutex beaconIdsMutex_;
    std::set<std::string> beaconIds_;
    std::shared_ptr<device::BluetoothCentral> bluetoothManager_;
};
