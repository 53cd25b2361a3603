// What a desktop gives for zooming, turned into the scale a view's zoomBy takes: the notches of a mouse wheel
// (Ctrl held or not), the keys that zoom, and the spread of two fingers on a touchpad, which moves no touch
// on the screen.
#pragma once

#include "Platform/Graphics/Geometry.h"
#include "Platform/UI/Forward.h"

#include <cstdint>
#include <map>
#include <optional>

namespace ui {

// A view that zooms (a map, say): by `scale` (above 1 magnifies) about `location` in its bounds coordinates;
// true when it took the zoom.
class ZoomTarget {
public:
    virtual ~ZoomTarget() = default;
    virtual bool zoomBy(double scale, gfx::Point location) = 0;
};

// Offers a zoom about a point of the window (window coordinates) to the view there and then to its
// superviews, until one that zooms takes it; false when none did.
bool sendZoom(Window& window, double scale, gfx::Point location);

// Each notch away from the user magnifies by this much, each one towards the user shrinks by as much.
inline constexpr double kWheelZoomStep = 1.25;
double wheelZoomScale(double notches);

// The fingers of one touchpad, in its own coordinates (0 to 1 on each axis). Two fingers that move apart or
// together give the ratio of their spread since the last time; fingers that come or go start it again.
class TouchpadPinch {
public:
    void fingerDown(std::int64_t finger, gfx::Point place);
    void fingerMoved(std::int64_t finger, gfx::Point place);
    void fingerUp(std::int64_t finger);
    // The scale since the last call, while exactly two fingers are down and their spread changed.
    std::optional<double> scale();

private:
    std::map<std::int64_t, gfx::Point> fingers_;
    double spread_ = 0;
};

} // namespace ui
