// Positions and headings of the device for the screens: a manager that a screen starts and stops, and the
// source that feeds every running manager. This machine has no location hardware: the source is simulated,
// fed by tests, the headless driver's "location" and "heading" steps and the command line. Updates reach
// the managers' delegates on the main loop.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace device {

struct Coordinate {
    double latitude = 0;
    double longitude = 0;
};

struct Location {
    Coordinate coordinate;
    // Metres; negative: unknown.
    double horizontalAccuracy = 0;
};

struct Heading {
    // Degrees from true north, clockwise; negative: not valid.
    double trueHeading = -1;
    double magneticHeading = -1;
};

class LocationManager;

class LocationManagerDelegate {
public:
    virtual ~LocationManagerDelegate() = default;
    // The newest position.
    virtual void didUpdateToLocation(LocationManager& manager, const Location& location) {
        (void)manager;
        (void)location;
    }
    virtual void didUpdateHeading(LocationManager& manager, const Heading& heading) {
        (void)manager;
        (void)heading;
    }
    virtual void didFailWithError(LocationManager& manager, const std::string& error) {
        (void)manager;
        (void)error;
    }
};

class LocationManager : public std::enable_shared_from_this<LocationManager> {
public:
    static std::shared_ptr<LocationManager> make();
    ~LocationManager();

    void setDelegate(std::weak_ptr<LocationManagerDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<LocationManagerDelegate> delegate() const { return delegate_.lock(); }

    // A started manager hears of the last known position at once (on the next turn of the main loop), then
    // of every new one.
    void startUpdatingLocation();
    void stopUpdatingLocation();
    // Only where the device has a heading; elsewhere they do nothing.
    void startUpdatingHeading();
    void stopUpdatingHeading();
    bool isUpdatingLocation() const { return updatingLocation_; }
    bool isUpdatingHeading() const { return updatingHeading_; }
    static bool headingAvailable();

private:
    LocationManager() = default;
    friend class LocationSource;
    void deliverLocation(const Location& location);
    void deliverHeading(const Heading& heading);
    void deliverError(const std::string& error);

    std::weak_ptr<LocationManagerDelegate> delegate_;
    bool updatingLocation_ = false;
    bool updatingHeading_ = false;
};

// The simulated source of the device's place. Safe from any thread; deliveries run on the main loop.
class LocationSource {
public:
    static LocationSource& shared();

    void feedLocation(const Location& location);
    void feedHeading(const Heading& heading);
    void feedError(const std::string& error);
    // Whether the device has a heading sensor (it does by default).
    void setHeadingAvailable(bool available);
    bool headingAvailable() const;
    std::optional<Location> lastLocation() const;
    // Forgets the last place and heading (tests).
    void reset();

    // "LAT,LON" or "LAT,LON,HEADING" (degrees, a dot for decimals), as the command line and the driver give
    // it; false for anything else, nothing fed.
    bool feedText(std::string_view text);

private:
    friend class LocationManager;
    void add(const std::shared_ptr<LocationManager>& manager);
    std::vector<std::shared_ptr<LocationManager>> managers();

    mutable std::mutex mutex_;
    std::vector<std::weak_ptr<LocationManager>> managers_;
    std::optional<Location> last_;
    bool headingAvailable_ = true;
};

} // namespace device
