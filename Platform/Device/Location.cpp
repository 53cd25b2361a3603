/*
 * Hands positions, headings and failures, given as short text commands or direct calls, to the
 * location managers. One shared source holds the current state and weak references to the
 * managers, which read their answers from it. Delegates are called from tasks posted to the main
 * loop; each task looks its manager up again, so one destroyed in between hears nothing. Starting,
 * stopping or destroying a manager also renews what the desktop backend is told: whether a
 * position is wanted, and how fine.
 */
#include "Platform/Device/Location.h"

#include "Platform/Device/DesktopBackends.h"

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/RunLoop.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

namespace device {

namespace {

constexpr double EarthRadius = 6'371'008.8; // metres, the mean radius

double radians(double degrees) {
    return degrees * (std::numbers::pi / 180.0);
}

// Comma-separated numbers; nothing when one does not read.
std::optional<std::vector<double>> numbers(std::string_view text) {
    std::vector<double> values;
    while (true) {
        auto comma = text.find(',');
        // Without a further comma find() gives npos, and the part is then the whole rest of the
        // text.
        std::string_view part = text.substr(0, comma);
        while (!part.empty() && part.front() == ' ')
            part.remove_prefix(1);
        while (!part.empty() && part.back() == ' ')
            part.remove_suffix(1);
        double value = 0;
        auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        // The number must fill its whole part, so "12x" fails, and so do "1,,2" and "1,2," with
        // their empty parts, while "1, 2" reads as 1 and 2. from_chars() also accepts "inf" and
        // "nan", which isfinite() turns away.
        if (part.empty() || error != std::errc() || end != part.data() + part.size() || !std::isfinite(value))
            return std::nullopt;
        values.push_back(value);
        if (comma == std::string_view::npos)
            return values;
        text.remove_prefix(comma + 1);
    }
}

// The result is always false, so a caller can set the text and refuse in one return statement;
// `error` may be null.
bool refuseLocation(std::string* error, std::string message) {
    if (error)
        *error = std::move(message);
    return false;
}

} // namespace

// The haversine formula on a sphere, in metres. Two points on one meridian, one degree apart, give
// a = sin²(0.5°) ≈ 0.0000762 and a distance of about 111,195 m.
double Location::distanceFromLocation(const Location& other) const {
    const double dLat = radians(other.latitude - latitude);
    const double dLon = radians(other.longitude - longitude);
    const double a = std::sin(dLat / 2) * std::sin(dLat / 2) + std::cos(radians(latitude)) *
                                                                   std::cos(radians(other.latitude)) *
                                                                   std::sin(dLon / 2) * std::sin(dLon / 2);
    // For points on opposite sides of the globe rounding may lift a just above 1; the max keeps
    // the square root from becoming NaN.
    return 2 * EarthRadius * std::atan2(std::sqrt(a), std::sqrt(std::max(0.0, 1 - a)));
}

// ---- managers

std::shared_ptr<LocationManager> LocationManager::create() {
    std::shared_ptr<LocationManager> manager(new LocationManager());
    // The source keeps only a weak reference, so the manager lives as long as the caller holds it.
    SimulatedLocationSource::shared().add(manager);
    return manager;
}

LocationManager::~LocationManager() {
    auto& source = SimulatedLocationSource::shared();
    source.remove(this);
    // By now this manager is off the source's list, so the wish is worked out from the others
    // alone.
    if (updatingLocation_)
        source.updateDesktopWish();
}

bool LocationManager::locationServicesEnabled() {
    return SimulatedLocationSource::shared().locationServicesEnabled();
}

AuthorizationStatus LocationManager::authorizationStatus() {
    return SimulatedLocationSource::shared().authorizationStatus();
}

bool LocationManager::headingAvailable() {
    return SimulatedLocationSource::shared().headingAvailable();
}

std::optional<Location> LocationManager::location() const {
    return SimulatedLocationSource::shared().location();
}

std::optional<Heading> LocationManager::heading() const {
    return SimulatedLocationSource::shared().heading();
}

void LocationManager::startUpdatingLocation() {
    if (updatingLocation_)
        return;
    // Set before the two calls below: updateDesktopWish() counts only managers with this flag, and
    // the task posted by greet() gives up without it.
    updatingLocation_ = true;
    auto& source = SimulatedLocationSource::shared();
    source.greet(shared_from_this());
    source.updateDesktopWish();
}

void LocationManager::stopUpdatingLocation() {
    if (!updatingLocation_)
        return;
    updatingLocation_ = false;
    SimulatedLocationSource::shared().updateDesktopWish();
}

void LocationManager::startUpdatingHeading() {
    // Nothing is sent at once, unlike for positions: the delegate first hears of a heading at the
    // next deliverHeading(). The desktop wish does not depend on this flag.
    updatingHeading_ = true;
}

void LocationManager::stopUpdatingHeading() {
    updatingHeading_ = false;
}

// ---- the simulated source

SimulatedLocationSource& SimulatedLocationSource::shared() {
    static SimulatedLocationSource source;
    return source;
}

void SimulatedLocationSource::reset() {
    // The fields are set directly, so no delegate is told of a changed status, and the managers
    // stay on the list.
    servicesEnabled_ = true;
    status_ = AuthorizationStatus::Authorized;
    headingAvailable_ = true;
    location_.reset();
    heading_.reset();
}

void SimulatedLocationSource::add(const std::shared_ptr<LocationManager>& manager) {
    std::erase_if(managers_, [](const auto& weak) { return weak.expired(); });
    managers_.push_back(manager);
}

void SimulatedLocationSource::remove(const LocationManager* manager) {
    // A manager calling this from its destructor can no longer be locked, so it goes out with the
    // expired ones rather than by the comparison.
    std::erase_if(managers_, [manager](const auto& weak) {
        auto live = weak.lock();
        return !live || live.get() == manager;
    });
}

std::vector<std::shared_ptr<LocationManager>> SimulatedLocationSource::liveManagers() {
    // Strong pointers keep the managers alive while a caller walks them, and the copy leaves the
    // source's own list free to change meanwhile.
    std::vector<std::shared_ptr<LocationManager>> live;
    for (const auto& weak : managers_)
        if (auto manager = weak.lock())
            live.push_back(manager);
    return live;
}

// Combines the updating managers into one wish, with the smallest desired accuracy winning: 100
// and 10 give 10, and a negative value counts as 0. With none updating, the wish is false and the
// accuracy stays at 1e9.
void SimulatedLocationSource::updateDesktopWish() {
    bool wanted = false;
    double finest = 1e9;
    for (const auto& manager : liveManagers())
        if (manager->isUpdatingLocation()) {
            wanted = true;
            finest = std::min(finest, std::max(0.0, manager->desiredAccuracy()));
        }
    desktop::setLocationWanted(wanted, finest);
}

// Tells a manager that has just started what is already known, so that its delegate need not wait
// for the next delivery. With no refusal and no position stored, nothing is sent.
void SimulatedLocationSource::greet(const std::shared_ptr<LocationManager>& manager) {
    std::weak_ptr<LocationManager> weak = manager;
    fnd::RunLoop::main().post([this, weak] {
        auto manager = weak.lock();
        if (!manager || !manager->isUpdatingLocation())
            return;
        auto delegate = manager->delegate();
        if (!delegate)
            return;
        // Refusal is tested before the position, because deliverLocation() stores a position even
        // while use is refused.
        if (!servicesEnabled_ || status_ == AuthorizationStatus::Denied ||
            status_ == AuthorizationStatus::Restricted)
            delegate->didFailWithError(*manager, {LocationError::Code::Denied, "location use refused"});
        else if (location_)
            delegate->didUpdateLocations(*manager, {*location_});
    });
}

void SimulatedLocationSource::setLocationServicesEnabled(bool enabled) {
    servicesEnabled_ = enabled;
}

void SimulatedLocationSource::setAuthorizationStatus(AuthorizationStatus status) {
    // Setting the same status again must not call the delegates a second time.
    if (status == status_)
        return;
    status_ = status;
    for (const auto& manager : liveManagers()) {
        std::weak_ptr<LocationManager> weak = manager;
        // A change of status goes to every live manager with a delegate, whether it is updating or
        // not. The status is captured by value, so two quick changes arrive as two calls, each
        // with its own status.
        fnd::RunLoop::main().post([weak, status] {
            auto manager = weak.lock();
            if (auto delegate = manager ? manager->delegate() : nullptr)
                delegate->didChangeAuthorizationStatus(*manager, status);
        });
    }
}

void SimulatedLocationSource::deliverLocation(double latitude, double longitude, double horizontalAccuracy) {
    // Stored before the check below, so that greet() has a position to send to a manager started
    // after access was granted.
    location_ = Location{latitude, longitude, horizontalAccuracy, fnd::Clock::current()->wallTime()};
    // A refused device learns nothing of where it is.
    if (!servicesEnabled_ ||
        (status_ != AuthorizationStatus::Authorized && status_ != AuthorizationStatus::AuthorizedWhenInUse))
        return;
    const Location location = *location_;
    for (const auto& manager : liveManagers()) {
        std::weak_ptr<LocationManager> weak = manager;
        fnd::RunLoop::main().post([weak, location] {
            auto manager = weak.lock();
            // Asked again when the task runs, since the manager may have been stopped after the
            // task was posted.
            if (!manager || !manager->isUpdatingLocation())
                return;
            if (auto delegate = manager->delegate())
                delegate->didUpdateLocations(*manager, {location});
        });
    }
}

void SimulatedLocationSource::deliverHeading(double trueHeading) {
    heading_ = Heading{trueHeading, trueHeading, fnd::Clock::current()->wallTime()};
    if (!headingAvailable_)
        return;
    // Each task carries its own copy, so a later delivery does not alter one still waiting.
    const Heading heading = *heading_;
    for (const auto& manager : liveManagers()) {
        std::weak_ptr<LocationManager> weak = manager;
        fnd::RunLoop::main().post([weak, heading] {
            auto manager = weak.lock();
            if (!manager || !manager->isUpdatingHeading())
                return;
            if (auto delegate = manager->delegate())
                delegate->didUpdateHeading(*manager, heading);
        });
    }
}

// Reaches only the managers updating their location and leaves the stored state alone, so the next
// position is delivered as usual.
void SimulatedLocationSource::fail(LocationError error) {
    for (const auto& manager : liveManagers()) {
        std::weak_ptr<LocationManager> weak = manager;
        fnd::RunLoop::main().post([weak, error] {
            auto manager = weak.lock();
            if (!manager || !manager->isUpdatingLocation())
                return;
            if (auto delegate = manager->delegate())
                delegate->didFailWithError(*manager, error);
        });
    }
}

// Carries out one command and answers whether it was understood. The words must match exactly, in
// lower case and without spaces around them; everything else is tried as numbers. "off" sets the
// services flag, while "52.5,13.4,90" delivers the position 52.5, 13.4 and then the heading 90.
bool SimulatedLocationSource::apply(std::string_view command, std::string* error) {
    if (command == "denied") {
        setAuthorizationStatus(AuthorizationStatus::Denied);
        return true;
    }
    if (command == "authorized") {
        setAuthorizationStatus(AuthorizationStatus::Authorized);
        return true;
    }
    if (command == "off" || command == "on") {
        setLocationServicesEnabled(command == "on");
        return true;
    }
    if (command == "fail") {
        fail({LocationError::Code::LocationUnknown, "no position could be found"});
        return true;
    }
    auto values = numbers(command);
    if (!values || values->size() < 2 || values->size() > 3)
        return refuseLocation(error,
                      "a location is LAT,LON or LAT,LON,HEADING, or one of denied, authorized, off, on, "
                      "fail");
    const double latitude = (*values)[0], longitude = (*values)[1];
    // The limits themselves are allowed. "91,0" is refused here, before anything has been stored
    // or sent.
    if (latitude < -90 || latitude > 90 || longitude < -180 || longitude > 180)
        return refuseLocation(error, "the latitude is between -90 and 90, the longitude between -180 and 180");
    deliverLocation(latitude, longitude);
    if (values->size() == 3)
        deliverHeading((*values)[2]);
    return true;
}

} // namespace device
