/*
 * Turns the system's region and ranging callbacks into one set of beacon ids and reports that set
 * when it changes. Starting builds the region from the configuration and asks for monitoring; the
 * region state that comes back switches ranging on or off; each ranging result is then compared
 * with the stored set. The set is loaded when the object is made and written back by save() and
 * reset(), not by ranging itself. The mutex guards that set alone, so the region and the Bluetooth
 * manager rely on being used from one thread.
 */
#include "Base/App/HVBeaconLocationManager.h"

#include "Base/Core/HVAppConfig.h"
#include "Base/Model/HVBeaconModule.h"
#include "Base/Model/HVEvent.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UI/AlertView.h"

#include <cctype>

namespace {

// A set is sorted, so the same ids give the same text whatever order they were found in: {"b",
// "a"} gives "a, b". An empty set gives an empty string.
std::string joined(const std::set<std::string>& ids) {
    std::string out;
    for (const auto& id : ids)
        out += (out.empty() ? "" : ", ") + id;
    return out;
}

std::string upper(std::string text) {
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char can hold for non-ASCII bytes.
    for (auto& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

std::shared_ptr<HVBeaconLocationManager>
HVBeaconLocationManager::initWithDelegate(std::weak_ptr<HVBeaconLocationManagerDelegate> delegate,
                                          std::function<std::shared_ptr<HVEvent>()> openEvent) {
    // The constructor is private, so make_shared cannot reach it. The object must live in a
    // shared_ptr, because starting to monitor hands out weak_from_this().
    std::shared_ptr<HVBeaconLocationManager> manager(new HVBeaconLocationManager());
    manager->delegate_ = std::move(delegate);
    manager->openEvent_ = std::move(openEvent);
    // Written without the lock, as no other code can hold the new object yet.
    manager->beaconIds_ = HVBeaconModule::decodeBeacons();
    return manager;
}

std::string HVBeaconLocationManager::regionIdentifier(const std::string& displayName,
                                                      const std::string& proximityUUID) {
    // Upper-casing makes the identifier independent of how the UUID was typed: "Demo" with "ab-1"
    // or "AB-1" gives "Demo.beacons.AB-1" both times.
    return displayName + ".beacons." + upper(proximityUUID);
}

// Returns a copy, so the caller can go through it without holding the lock while another set is
// stored.
std::set<std::string> HVBeaconLocationManager::beaconIds() const {
    std::lock_guard lock(beaconIdsMutex_);
    return beaconIds_;
}

void HVBeaconLocationManager::setBeaconIds(std::set<std::string> beacons) {
    std::lock_guard lock(beaconIdsMutex_);
    beaconIds_ = std::move(beacons);
}

void HVBeaconLocationManager::startMonitoringWithLocationManager(
    const std::shared_ptr<device::LocationManager>& manager) {
    if (!manager)
        return;
    // Made before the UUID is checked, so Bluetooth state is watched even when no region is
    // configured.
    bluetoothManager_ = device::BluetoothCentral::create(weak_from_this(), false);
    // The answer to the request is not awaited: monitoring is asked for below whatever the status
    // is now.
    if (device::LocationManager::authorizationStatus() != device::AuthorizationStatus::Authorized)
        manager->requestAlwaysAuthorization();
    auto config = HVAppConfig::current();
    const auto uuid = config ? config->beaconsProximityUUID() : std::nullopt;
    if (!uuid || uuid->empty()) {
        fnd::log("No beacon proximity UUID is configured.");
        return;
    }
    // The configuration cannot be null here, since a UUID was read from it. The region is kept in
    // a member so that stopping can name the same one later.
    region_ =
        device::BeaconRegion{upper(*uuid), regionIdentifier(config->name().value_or("Sarvik"), *uuid), true};
    manager->startMonitoringForRegion(*region_);
    manager->startUpdatingLocation();
}

// Without a region, because none was configured or monitoring was not started, only the location
// updates are stopped. The region is kept afterwards, so region() still returns it.
void HVBeaconLocationManager::stopMonitoringWithLocationManager(
    const std::shared_ptr<device::LocationManager>& manager) {
    if (!manager)
        return;
    manager->stopUpdatingLocation();
    if (region_) {
        manager->stopMonitoringForRegion(*region_);
        manager->stopRangingBeaconsInRegion(*region_);
    }
}

void HVBeaconLocationManager::save() {
    HVBeaconModule::encodeBeacons(beaconIds());
}

// The set is emptied before save(), which writes whatever the set holds at that moment. Beacons
// ranged after a reset count as a change again, even if they are the same as before, and are
// reported to the delegate.
void HVBeaconLocationManager::reset() {
    auto event = openEvent_ ? openEvent_() : nullptr;
    auto module =
        event ? std::dynamic_pointer_cast<HVBeaconModule>(event->moduleWithName("beacon")) : nullptr;
    if (!module)
        return;
    module->resetTriggersDictionary();
    setBeaconIds({});
    save();
}

// ---- location callbacks

void HVBeaconLocationManager::didChangeAuthorizationStatus(device::LocationManager&,
                                                           device::AuthorizationStatus status) {
    using Status = device::AuthorizationStatus;
    const char* text = status == Status::NotDetermined ? "not determined"
                       : status == Status::Restricted  ? "restricted"
                       : status == Status::Denied      ? "denied"
                       : status == Status::Authorized  ? "authorized always"
                                                       : "authorized when in use";
    fnd::log("Location manager authorization status: {}.", text);
}

void HVBeaconLocationManager::didStartMonitoringForRegion(device::LocationManager&,
                                                          const device::BeaconRegion& region) {
    fnd::log("Did start monitoring for region '{}'.", region.identifier);
}

// Entering and leaving are only logged. Ranging follows the state given to didDetermineState, so a
// change to when ranging starts belongs there.
void HVBeaconLocationManager::didEnterRegion(device::LocationManager&, const device::BeaconRegion& region) {
    fnd::log("Did enter region '{}'.", region.identifier);
}

void HVBeaconLocationManager::didExitRegion(device::LocationManager&, const device::BeaconRegion& region) {
    fnd::log("Did exit region '{}'.", region.identifier);
}

void HVBeaconLocationManager::didDetermineState(device::LocationManager& manager, device::RegionState state,
                                                const device::BeaconRegion& region) {
    // Only a definite Outside clears the set and the triggers. Unknown stops the ranging but keeps
    // both, so a passing uncertainty does not count as leaving.
    switch (state) {
    case device::RegionState::Inside:
        manager.startRangingBeaconsInRegion(region);
        break;
    case device::RegionState::Outside:
        reset();
        manager.stopRangingBeaconsInRegion(region);
        break;
    case device::RegionState::Unknown:
        manager.stopRangingBeaconsInRegion(region);
        break;
    }
}

void HVBeaconLocationManager::monitoringDidFailForRegion(device::LocationManager&,
                                                         const device::BeaconRegion& region,
                                                         const device::LocationError& error) {
    fnd::log("Did fail monitoring for region '{}' with error: {}", region.identifier, error.message);
}

void HVBeaconLocationManager::didRangeBeacons(device::LocationManager&,
                                              const std::vector<device::Beacon>& beacons,
                                              const device::BeaconRegion&) {
    // The set drops duplicate ids and ignores order, so only a real change gets past the
    // comparison. With {A} stored, ranging A twice reports nothing, A and B reports {A, B}, and no
    // beacons at all reports an empty set.
    std::set<std::string> ids;
    for (const auto& beacon : beacons)
        ids.insert(beacon.id());
    if (ids == beaconIds())
        return;
    // Stored before the delegate is told, so a delegate that calls beaconIds() sees the new set.
    // The set is updated even when the delegate is gone.
    setBeaconIds(ids);
    if (ids.empty())
        fnd::log("There is no beacon in range.");
    else
        fnd::log("Beacon(s) in range: {}.", joined(ids));
    if (auto delegate = delegate_.lock())
        delegate->didRangeBeacons(*this, ids);
}

void HVBeaconLocationManager::rangingBeaconsDidFailForRegion(device::LocationManager&,
                                                             const device::BeaconRegion& region,
                                                             const device::LocationError& error) {
    fnd::log("Ranging beacons did fail for region '{}' with error: {}", region.identifier, error.message);
}

// ---- Bluetooth

void HVBeaconLocationManager::centralManagerDidUpdateState(device::BluetoothCentral& central) {
    // Only PoweredOff leads to the alert; the other states, such as one not yet known, are passed
    // over.
    if (central.state() != device::BluetoothState::PoweredOff)
        return;
    auto& defaults = fnd::UserDefaults::standard();
    defaults.synchronize();
    if (defaults.boolForKey(didShowBeaconOffAlertKey))
        return;
    // The flag is stored before the alert is shown, so another state update does not show a second
    // one. It lives in the user defaults and so holds for later launches too.
    defaults.setBool(true, didShowBeaconOffAlertKey);
    defaults.synchronize();
    ui::AlertView::make(fnd::localizedString("global_beacons"),
                        fnd::localizedString("beacons_bluetooth_off_ios"), fnd::localizedString("global_ok"))
        ->show();
}
