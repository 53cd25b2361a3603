// The map screen's geolocation: the button's three modes, the user's place and heading handed to the map
// view, and the change of map when the user walks onto another map of the screen.
#include "Modules/Map/HVMapViewController.h"

#include "Base/Model/HVMap.h"
#include "Base/Model/HVMapLatLonBox.h"
#include "Modules/Map/HVMapGLView.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/UI/Button.h"

namespace {

// Points on a map run from 0 to 1 on both axes, borders included: (1, 0.4) is on the map, (1.01,
// 0.4) is off it.
bool insideUnitSquare(gfx::Point p) {
    return p.x >= 0 && p.x <= 1 && p.y >= 0 && p.y <= 1;
}

} // namespace

const char* HVMapViewController::geolocImageName(std::uint64_t mode) {
    switch (mode) {
    case 1:
        return "location-arrow-full";
    case 2:
        return "geolocOnHeading";
    default:
        return "location-arrow";
    }
}

// Cycles 0, 1, 2 and back to 0: from mode 2, (2 + 1) % 3 gives 0, which stops the updates.
void HVMapViewController::switchGeolocMode() {
    setGeolocMode((geolocMode_ + 1) % 3);
}

void HVMapViewController::setGeolocMode(std::uint64_t mode) {
    // Stored before startGeoloc(), which reads the field to decide whether the heading is needed
    // too.
    geolocMode_ = mode;
    if (mode == 1 || mode == 2)
        startGeoloc();
    else
        stopGeoloc();
    if (auto view = mapGLView())
        view->setGeolocMode(mode);
    placeKioskPin();
    updateGeolocButton();
}

void HVMapViewController::updateGeolocButton() {
    if (!geolocButton_)
        return;
    geolocButton_->setImage(ui::imageNamed(geolocImageName(geolocMode_)), ui::ControlStateNormal);
    geolocButton_->setAccessibilityLabel(geolocImageName(geolocMode_));
}

void HVMapViewController::startGeoloc() {
    // Going from mode 1 to mode 2 comes here with a manager running. It is dropped so that the new
    // one starts with the updates of the new mode.
    if (locationManager_)
        stopGeoloc();
    locationManager_ = device::LocationManager::create();
    locationManager_->setDelegate(std::shared_ptr<device::LocationManagerDelegate>(me(), this));
    locationManager_->startUpdatingLocation();
    if (geolocMode_ == 2 && device::LocationManager::headingAvailable())
        locationManager_->startUpdatingHeading();
}

void HVMapViewController::stopGeoloc() {
    if (!locationManager_)
        return;
    locationManager_->stopUpdatingLocation();
    locationManager_->stopUpdatingHeading();
    locationManager_.reset();
}

void HVMapViewController::didUpdateLocations(device::LocationManager&, const std::vector<device::Location>& locations) {
    if (locations.empty())
        return;
    const device::Location location = locations.back();
    // After whatever the main queue holds: a change of map under way is done first.
    std::shared_ptr<HVMapViewController> self = me();
    fnd::RunLoop::main().post([self, location] {
        // The shown map is read when the task runs, not when the location came in, so the point is
        // worked out on the map shown by then.
        auto box = self->currentMap_ ? self->currentMap_->latLonBox() : nullptr;
        if (!box)
            return;
        auto point = box->pointFromCoord({location.latitude, location.longitude});
        if (!point)
            return;
        // Another map is searched for only when the user is off the shown one. If none holds the
        // user, the outside point still goes to the view.
        if (!insideUnitSquare(*point) && self->changeMapIfInsideAnotherMapWithUserPosition(*point, location))
            return;
        if (auto view = self->mapGLView())
            view->setUserPosition(*point);
        self->placeKioskPin();
    });
}

bool HVMapViewController::changeMapIfInsideAnotherMapWithUserPosition(gfx::Point,
                                                                      const device::Location& location) {
    // The first map in the order of maps_ that holds the user wins. A map without a box cannot be
    // tested and is passed over.
    for (const auto& map : maps_) {
        auto box = map->latLonBox();
        if (!box)
            continue;
        auto point = box->pointFromCoord({location.latitude, location.longitude});
        if (!point || !insideUnitSquare(*point))
            continue;
        // Raised before setCurrentMap(), so that the flag is already up while the map changes.
        doNotResetGeolocMode_ = true;
        setCurrentMap(map);
        return true;
    }
    return false;
}

void HVMapViewController::didUpdateHeading(device::LocationManager&, const device::Heading& heading) {
    if (heading.trueHeading < 0)
        return;
    std::shared_ptr<HVMapViewController> self = me();
    fnd::RunLoop::main().post([self, heading] {
        auto box = self->currentMap_ ? self->currentMap_->latLonBox() : nullptr;
        // The map's own rotation is added: a heading of 90 on a box turned by 15 gives 105.
        // Without a box the heading is passed on as it is.
        const double rotation = box ? box->rotationValue() : 0;
        if (auto view = self->mapGLView())
            view->setUserHeading(heading.trueHeading + rotation);
    });
}

void HVMapViewController::didGeolocPan() {
    setGeolocMode(0);
}

// A rotation ends mode 2 only; in mode 1 the location updates go on.
void HVMapViewController::didGeolocRotation() {
    if (geolocMode_ == 2)
        setGeolocMode(0);
}
