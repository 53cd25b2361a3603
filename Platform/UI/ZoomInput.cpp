/*
 * Carries zoom gestures to the views: sendZoom walks from the view under the point up to the first
 * ancestor that takes the zoom, while TouchpadPinch turns finger places into ratios against a
 * remembered spread.
 */
#include "Platform/UI/ZoomInput.h"
#include "Platform/UI/Window.h"

#include <cmath>

namespace ui {

bool sendZoom(Window& window, double scale, gfx::Point location) {
    // Written negated so that NaN is refused along with zero and negative scales.
    if (!(scale > 0))
        return false;
    for (ViewPtr view = window.hitTest(location, nullptr); view; view = view->superview())
        if (auto* target = dynamic_cast<ZoomTarget*>(view.get()))
            if (target->zoomBy(scale, view->convertPointFrom(location, nullptr)))
                return true;
    return false;
}

double wheelZoomScale(double notches) {
    // Two notches give 1.5625 and minus one gives 0.8, so opposite turns cancel out.
    return std::pow(kWheelZoomStep, notches);
}

void TouchpadPinch::fingerDown(std::int64_t finger, gfx::Point place) {
    fingers_[finger] = place;
    spread_ = 0;
}

void TouchpadPinch::fingerMoved(std::int64_t finger, gfx::Point place) {
    if (auto found = fingers_.find(finger); found != fingers_.end())
        found->second = place;
}

void TouchpadPinch::fingerUp(std::int64_t finger) {
    fingers_.erase(finger);
    spread_ = 0;
}

std::optional<double> TouchpadPinch::scale() {
    if (fingers_.size() != 2)
        return std::nullopt;
    const gfx::Point a = fingers_.begin()->second, b = std::next(fingers_.begin())->second;
    const double spread = std::hypot(a.x - b.x, a.y - b.y);
    if (!(spread_ > 0) || !(spread > 0)) {
        spread_ = spread;
        return std::nullopt;
    }
    // Two fingers that scroll together keep their spread: their jitter zooms nothing, and a slow pinch adds
    // up until it counts.
    const double ratio = spread / spread_;
    // The old spread stays as the base: from 0.200, 0.201 gives nothing, then 0.204 returns 1.02.
    if (std::fabs(ratio - 1) < 1e-2)
        return std::nullopt;
    spread_ = spread;
    return ratio;
}

} // namespace ui
