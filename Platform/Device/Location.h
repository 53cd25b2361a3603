// Where the device is: location managers that screens start and stop, fed by the shared location source.
// Tests, a step of the headless runner and the command line give the source positions, headings, a refused
// authorisation or a failure (the simulated source); in the window, the desktop's location service feeds it
// while a manager updates (DesktopServices.h). Managers hear of it on the main loop. Beacon regions and
// ranging come from the beacon source (Beacons.h).
#pragma once

#include "Platform/Device/Beacons.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace device {

// A position on the earth, with when it was taken (wall-clock seconds since 1970).
struct Location {
    double latitude = 0;
    double longitude = 0;
    // Metres; negative when the position is not valid.
    double horizontalAccuracy = 10;
    double timestamp = 0;

    // The great-circle distance to the other position in metres (haversine, mean earth radius).
    double distanceFromLocation(const Location& other) const;
};

// The way the device faces, in degrees from north; negative when unknown.
struct Heading {
    double trueHeading = -1;
    double magneticHeading = -1;
    double timestamp = 0;
};

// Authorized is "always"; AuthorizedWhenInUse only while the application is in front.
enum class AuthorizationStatus {
    NotDetermined = 0,
    Restricted = 1,
    Denied = 2,
    Authorized = 3,
    AuthorizedWhenInUse = 4
};

struct LocationError {
    enum class Code {
        LocationUnknown = 0,
        Denied = 1,
        HeadingFailure = 3,
        RegionMonitoringFailure = 4,
        RangingFailure = 16
    };
    Code code = Code::LocationUnknown;
    std::string message;
};

// Desired accuracies, in metres.
inline constexpr double kLocationAccuracyBest = -1;
inline constexpr double kLocationAccuracyNearestTenMeters = 10;
inline constexpr double kLocationAccuracyHundredMeters = 100;

class LocationManager;

// Callbacks on the main loop; every one is optional.
class LocationManagerDelegate {
public:
    virtual ~LocationManagerDelegate() = default;
    virtual void didChangeAuthorizationStatus(LocationManager& /*manager*/, AuthorizationStatus /*status*/) {}
    // The newest position is the last.
    virtual void didUpdateLocations(LocationManager& /*manager*/,
                                    const std::vector<Location>& /*locations*/) {}
    virtual void didUpdateHeading(LocationManager& /*manager*/, const Heading& /*heading*/) {}
    virtual void didFailWithError(LocationManager& /*manager*/, const LocationError& /*error*/) {}

    // Beacon regions.
    virtual void didStartMonitoringForRegion(LocationManager& /*manager*/, const BeaconRegion& /*region*/) {}
    virtual void didEnterRegion(LocationManager& /*manager*/, const BeaconRegion& /*region*/) {}
    virtual void didExitRegion(LocationManager& /*manager*/, const BeaconRegion& /*region*/) {}
    virtual void didDetermineState(LocationManager& /*manager*/, RegionState /*state*/,
                                   const BeaconRegion& /*region*/) {}
    virtual void monitoringDidFailForRegion(LocationManager& /*manager*/, const BeaconRegion& /*region*/,
                                            const LocationError& /*error*/) {}
    virtual void didRangeBeacons(LocationManager& /*manager*/, const std::vector<Beacon>& /*beacons*/,
                                 const BeaconRegion& /*region*/) {}
    virtual void rangingBeaconsDidFailForRegion(LocationManager& /*manager*/, const BeaconRegion& /*region*/,
                                                const LocationError& /*error*/) {}
};

class LocationManager : public std::enable_shared_from_this<LocationManager> {
public:
    static std::shared_ptr<LocationManager> create();
    ~LocationManager();
    LocationManager(const LocationManager&) = delete;
    LocationManager& operator=(const LocationManager&) = delete;

    // Whether the device's location services are on at all.
    static bool locationServicesEnabled();
    static AuthorizationStatus authorizationStatus();
    static bool headingAvailable();
    // Beacon support: both need an attached simulated beacon source.
    static bool isRangingAvailable();
    static bool isMonitoringAvailableForBeaconRegions();

    void setDelegate(std::weak_ptr<LocationManagerDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<LocationManagerDelegate> delegate() const { return delegate_.lock(); }
    double desiredAccuracy() const { return desiredAccuracy_; }
    void setDesiredAccuracy(double metres) { desiredAccuracy_ = metres; }

    // The newest position the device knows, nothing before the first.
    std::optional<Location> location() const;
    std::optional<Heading> heading() const;

    // While updating, every new position (and the current one, soon after the start) reaches the delegate;
    // a refused authorisation reaches it as a failure.
    void startUpdatingLocation();
    void stopUpdatingLocation();
    bool isUpdatingLocation() const { return updatingLocation_; }
    void startUpdatingHeading();
    void stopUpdatingHeading();
    bool isUpdatingHeading() const { return updatingHeading_; }
    bool pausesLocationUpdatesAutomatically() const { return pausesAutomatically_; }
    void setPausesLocationUpdatesAutomatically(bool pauses) { pausesAutomatically_ = pauses; }

    // Asks for use of the location at all times; an undetermined or in-use-only authorisation is granted
    // (the change reaches the delegates), a refused one stays refused.
    void requestAlwaysAuthorization();

    // Monitoring a region: the delegate hears that it started, then of every crossing (and of the state,
    // at once when the device is inside already). Ranging: the beacons of the region's UUID each time the
    // source reports beacons.
    void startMonitoringForRegion(const BeaconRegion& region);
    void stopMonitoringForRegion(const BeaconRegion& region);
    void startRangingBeaconsInRegion(const BeaconRegion& region);
    void stopRangingBeaconsInRegion(const BeaconRegion& region);
    const std::vector<BeaconRegion>& monitoredRegions() const { return monitored_; }
    const std::vector<BeaconRegion>& rangedRegions() const { return ranged_; }

private:
    friend class SimulatedLocationSource;
    friend class SimulatedBeaconSource;
    LocationManager() = default;

    std::weak_ptr<LocationManagerDelegate> delegate_;
    double desiredAccuracy_ = kLocationAccuracyBest;
    bool updatingLocation_ = false;
    bool updatingHeading_ = false;
    bool pausesAutomatically_ = true;
    std::vector<BeaconRegion> monitored_;
    std::vector<BeaconRegion> ranged_;
};

// The device's positions as tests and the command line give them. Calls come from the main thread; what
// they change reaches the managers on the main loop.
class SimulatedLocationSource {
public:
    static SimulatedLocationSource& shared();

    // Back to the start: services on, authorised, no position, no heading, no manager forgotten.
    void reset();

    void setLocationServicesEnabled(bool enabled);
    bool locationServicesEnabled() const { return servicesEnabled_; }
    // Tells every manager of the change.
    void setAuthorizationStatus(AuthorizationStatus status);
    AuthorizationStatus authorizationStatus() const { return status_; }
    bool headingAvailable() const { return headingAvailable_; }
    void setHeadingAvailable(bool available) { headingAvailable_ = available; }

    // A new position, stamped now, delivered to the managers that update.
    void deliverLocation(double latitude, double longitude, double horizontalAccuracy = 10);
    // A new heading (degrees; the magnetic one equals the true one), delivered to the managers that update.
    void deliverHeading(double trueHeading);
    // A failure delivered to the managers that update their position.
    void fail(LocationError error = {});

    std::optional<Location> location() const { return location_; }
    std::optional<Heading> heading() const { return heading_; }

    // One command, as the command line and the headless runner give it:
    //   "LAT,LON" or "LAT,LON,HEADING"   a position (and a heading)
    //   "denied"                         authorisation refused
    //   "authorized"                     authorisation given again
    //   "off" / "on"                     location services off or on
    //   "fail"                           the managers fail to find a position
    // False (with the reason) for anything else; nothing changes then.
    bool apply(std::string_view command, std::string* error = nullptr);

private:
    friend class LocationManager;
    void add(const std::shared_ptr<LocationManager>& manager);
    void remove(const LocationManager* manager);
    // Tells the desktop's location service whether some manager updates now, and how finely.
    void updateDesktopWish();
    // Posts the current position to the manager once it updates.
    void greet(const std::shared_ptr<LocationManager>& manager);
    std::vector<std::shared_ptr<LocationManager>> liveManagers();

    bool servicesEnabled_ = true;
    AuthorizationStatus status_ = AuthorizationStatus::Authorized;
    bool headingAvailable_ = true;
    std::optional<Location> location_;
    std::optional<Heading> heading_;
    std::vector<std::weak_ptr<LocationManager>> managers_;
};

} // namespace device
