// The application delegate's part in beacon ranging: the location manager and the beacon monitor made at
// launch, the location callbacks handed on to the monitor, and the evaluation of the stored triggers.
#include "Base/App/HVAppDelegate.h"

#include "Base/App/HVURLHandler.h"
#include "Base/Core/HVAppConfig.h"
#include "Base/Model/HVBeaconModule.h"
#include "Base/Model/HVBeaconTriggerEvaluator.h"
#include "Base/Network/HVEventManagerServices.h"
#include "Platform/Foundation/Log.h"

namespace {

// The location manager's delegate: every callback goes on, unchanged, to the beacon monitor of the time.
class LocationForwarder : public device::LocationManagerDelegate {
public:
    // Only a weak reference is taken: the application delegate owns this forwarder through
    // locationForwarder_, so a strong one would form a cycle and neither object would be freed.
    explicit LocationForwarder(std::weak_ptr<HVAppDelegate> delegate) : delegate_(std::move(delegate)) {}

    void didChangeAuthorizationStatus(device::LocationManager& manager,
                                      device::AuthorizationStatus status) override {
        // The monitor is looked up again for each callback and held by a local shared pointer
        // while it runs, so it cannot be destroyed midway. Without a monitor the callback is
        // dropped, not queued.
        if (auto monitor = this->monitor())
            monitor->didChangeAuthorizationStatus(manager, status);
    }
    void didStartMonitoringForRegion(device::LocationManager& manager,
                                     const device::BeaconRegion& region) override {
        if (auto monitor = this->monitor())
            monitor->didStartMonitoringForRegion(manager, region);
    }
    void didEnterRegion(device::LocationManager& manager, const device::BeaconRegion& region) override {
        if (auto monitor = this->monitor())
            monitor->didEnterRegion(manager, region);
    }
    void didExitRegion(device::LocationManager& manager, const device::BeaconRegion& region) override {
        if (auto monitor = this->monitor())
            monitor->didExitRegion(manager, region);
    }
    void didDetermineState(device::LocationManager& manager, device::RegionState state,
                           const device::BeaconRegion& region) override {
        if (auto monitor = this->monitor())
            monitor->didDetermineState(manager, state, region);
    }
    void monitoringDidFailForRegion(device::LocationManager& manager, const device::BeaconRegion& region,
                                    const device::LocationError& error) override {
        if (auto monitor = this->monitor())
            monitor->monitoringDidFailForRegion(manager, region, error);
    }
    void didRangeBeacons(device::LocationManager& manager, const std::vector<device::Beacon>& beacons,
                         const device::BeaconRegion& region) override {
        if (auto monitor = this->monitor())
            monitor->didRangeBeacons(manager, beacons, region);
    }
    void rangingBeaconsDidFailForRegion(device::LocationManager& manager, const device::BeaconRegion& region,
                                        const device::LocationError& error) override {
        if (auto monitor = this->monitor())
            monitor->rangingBeaconsDidFailForRegion(manager, region, error);
    }

private:
    // Null in two cases: the application delegate is gone, or initBeacons() has not yet stored its
    // monitor.
    std::shared_ptr<HVBeaconLocationManager> monitor() const {
        auto delegate = delegate_.lock();
        return delegate ? delegate->beaconLocationManager() : nullptr;
    }

    std::weak_ptr<HVAppDelegate> delegate_;
};

} // namespace

void HVAppDelegate::initBeacons() {
    // The configuration must be loaded before this runs, as a null one counts as beacons disabled.
    // Ranging and region monitoring are both required; if either is missing, nothing is created.
    if (!config_ || !config_->beaconsEnabled() || !device::LocationManager::isRangingAvailable() ||
        !device::LocationManager::isMonitoringAvailableForBeaconRegions())
        return;
    // Needs a delegate already owned by a shared pointer. Called from the constructor, this would
    // give an empty reference and the forwarder would drop every callback.
    std::weak_ptr<HVAppDelegate> weak = weak_from_this();
    locationForwarder_ = std::make_shared<LocationForwarder>(weak);
    locationManager_ = device::LocationManager::create();
    locationManager_->setPausesLocationUpdatesAutomatically(false);
    // The monitor is stored only by the next statement, so a callback arriving before that finds
    // none and is dropped.
    locationManager_->setDelegate(locationForwarder_);
    beaconLocationManager_ =
        HVBeaconLocationManager::initWithDelegate(weak, [weak]() -> std::shared_ptr<HVEvent> {
            // The event is read at each call, so the monitor follows a change of event without
            // being rebuilt. The result is null when the delegate or its event manager is gone.
            auto delegate = weak.lock();
            return delegate && delegate->eventManager() ? delegate->eventManager()->event() : nullptr;
        });
}

void HVAppDelegate::didRangeBeacons(HVBeaconLocationManager&, const std::set<std::string>& beacons) {
    // Firings are gathered during the pass and run once the evaluators are stored again: a link may open an
    // event, whose import writes the same stored triggers.
    std::vector<std::pair<std::string, bool>> firings; // (trigger id, true) then (link, false)...
    // Both callbacks capture the local list by reference, so they are valid only during this call.
    // A trigger "7" reported with a link "x" adds ("7", true) and ("x", false).
    HVBeaconTriggerEvaluator::setServices(
        {[&](const std::string& triggerId) { firings.emplace_back(triggerId, true); },
         [&](const std::string& url) { firings.emplace_back(url, false); }});
    HVBeaconModule::evaluateTriggersWithBeacons(beacons);
    // Must come before the return, or the evaluator would keep references to a destroyed list.
    // Clearing before the loop also stops a link's own work from adding to the list being walked.
    HVBeaconTriggerEvaluator::setServices({});
    // Entries run in the order they were reported.
    for (const auto& [text, isFiring] : firings) {
        if (isFiring) {
            // Checked for each entry, because a link handled earlier in the loop may have changed
            // the event manager. With no manager or statistics, the firing is not counted.
            if (eventManager_ && eventManager_->statsManager())
                eventManager_->statsManager()->addStatCode("BEACON", text);
        } else if (auto handler = HVURLHandler::handlerWithURLString(text)) {
            handler->handle();
        } else {
            // A link without a handler is only logged, and the remaining entries still run.
            fnd::log("No handler for the beacon link '{}'.", text);
        }
    }
}
