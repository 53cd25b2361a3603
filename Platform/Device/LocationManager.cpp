/*
 * Passes positions, headings and errors from one shared source to the delegates of the managers
 * that want them. A feed posts a task to the main loop; the task collects the managers still
 * alive, and each manager drops what it is not updating for. The source holds managers weakly, so
 * whoever made a manager must keep it. The mutex guards the source's own fields, while a manager's
 * updating flags have no lock and are read on the main loop, so start and stop belong there too.
 */
#include "Platform/Device/LocationManager.h"

#include "Platform/Foundation/RunLoop.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace device {

std::shared_ptr<LocationManager> LocationManager::make() {
    auto manager = std::shared_ptr<LocationManager>(new LocationManager());
    LocationSource::shared().add(manager);
    return manager;
}

LocationManager::~LocationManager() = default;

void LocationManager::startUpdatingLocation() {
    // A second start while already updating returns here, so the last position is not posted
    // again.
    if (std::exchange(updatingLocation_, true))
        return;
    if (auto last = LocationSource::shared().lastLocation()) {
        // Weak, so that the waiting task does not keep a dropped manager alive. If the manager
        // stops before the task runs, deliverLocation discards the position.
        std::weak_ptr<LocationManager> weak = weak_from_this();
        fnd::RunLoop::main().post([weak, location = *last] {
            if (auto manager = weak.lock())
                manager->deliverLocation(location);
        });
    }
}

void LocationManager::stopUpdatingLocation() {
    updatingLocation_ = false;
}

void LocationManager::startUpdatingHeading() {
    if (headingAvailable())
        updatingHeading_ = true;
}

void LocationManager::stopUpdatingHeading() {
    if (headingAvailable())
        updatingHeading_ = false;
}

bool LocationManager::headingAvailable() {
    return LocationSource::shared().headingAvailable();
}

void LocationManager::deliverLocation(const Location& location) {
    if (!updatingLocation_)
        return;
    if (auto listener = delegate())
        listener->didUpdateToLocation(*this, location);
}

void LocationManager::deliverHeading(const Heading& heading) {
    if (!updatingHeading_)
        return;
    if (auto listener = delegate())
        listener->didUpdateHeading(*this, heading);
}

// An error does not say which kind of update it concerns, so either flag lets it through.
void LocationManager::deliverError(const std::string& error) {
    if (!updatingLocation_ && !updatingHeading_)
        return;
    if (auto listener = delegate())
        listener->didFailWithError(*this, error);
}

LocationSource& LocationSource::shared() {
    static LocationSource source;
    return source;
}

void LocationSource::add(const std::shared_ptr<LocationManager>& manager) {
    std::lock_guard lock(mutex_);
    // Entries of destroyed managers are cleared out only here; managers() merely skips them.
    std::erase_if(managers_, [](const auto& weak) { return weak.expired(); });
    managers_.push_back(manager);
}

// Returns strong references gathered under the lock. Callers run the delegates after it is
// released, so a callback may make a manager or feed the source without locking the mutex twice.
std::vector<std::shared_ptr<LocationManager>> LocationSource::managers() {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<LocationManager>> alive;
    for (const auto& weak : managers_)
        if (auto manager = weak.lock())
            alive.push_back(std::move(manager));
    return alive;
}

void LocationSource::feedLocation(const Location& location) {
    {
        std::lock_guard lock(mutex_);
        last_ = location;
    }
    fnd::RunLoop::main().post([this, location] {
        for (const auto& manager : managers())
            manager->deliverLocation(location);
    });
}

// Unlike a position, a heading is not stored: a manager that starts later hears nothing until the
// next feed.
void LocationSource::feedHeading(const Heading& heading) {
    fnd::RunLoop::main().post([this, heading] {
        for (const auto& manager : managers())
            manager->deliverHeading(heading);
    });
}

void LocationSource::feedError(const std::string& error) {
    fnd::RunLoop::main().post([this, error] {
        for (const auto& manager : managers())
            manager->deliverError(error);
    });
}

void LocationSource::setHeadingAvailable(bool available) {
    std::lock_guard lock(mutex_);
    headingAvailable_ = available;
}

bool LocationSource::headingAvailable() const {
    std::lock_guard lock(mutex_);
    return headingAvailable_;
}

std::optional<Location> LocationSource::lastLocation() const {
    std::lock_guard lock(mutex_);
    return last_;
}

void LocationSource::reset() {
    std::lock_guard lock(mutex_);
    last_.reset();
    headingAvailable_ = true;
}

// Parses every number before feeding anything, so a bad third part leaves the position unfed too.
// "48.1, 11.5,90" gives 48.1, 11.5 and 90: a position, then a heading of 90.
bool LocationSource::feedText(std::string_view text) {
    std::vector<double> numbers;
    while (!text.empty()) {
        auto comma = text.find(',');
        std::string_view part = text.substr(0, comma);
        while (!part.empty() && part.front() == ' ')
            part.remove_prefix(1);
        while (!part.empty() && part.back() == ' ')
            part.remove_suffix(1);
        double value = 0;
        auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        // The whole part must be consumed, so "12x" fails. from_chars accepts "nan" and "inf"; a
        // NaN would slip through the range test below, since its comparisons are false.
        if (part.empty() || error != std::errc() || end != part.data() + part.size() || !std::isfinite(value))
            return false;
        numbers.push_back(value);
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    if (numbers.size() < 2 || numbers.size() > 3 || std::abs(numbers[0]) > 90 || std::abs(numbers[1]) > 180)
        return false;
    Location location;
    location.coordinate = {numbers[0], numbers[1]};
    feedLocation(location);
    if (numbers.size() == 3) {
        Heading heading;
        heading.trueHeading = numbers[2];
        heading.magneticHeading = numbers[2];
        feedHeading(heading);
    }
    return true;
}

} // namespace device
