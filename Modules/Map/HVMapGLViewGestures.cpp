// The map view's gestures: pan, tilt, pinch, rotation and double tap routed to the camera's moves, picking in
// the scene by tap, and the bounds and zones the camera keeps and frames.
#include "Modules/Map/HVMapGLView.h"

#include "Base/Model/HVMap.h"
#include "Base/Model/HVMapBooth.h"
#include "Modules/Map/HVCameraGL.h"
#include "Modules/Map/HVMapCamera.h"
#include "Modules/Map/HVMapBoothGL.h"
#include "Modules/Map/HVMapPOIGL.h"
#include "Modules/Map/HVMapPinGL.h"
#include "Modules/Map/HVMapWaypointIndicatorGL.h"
#include "Platform/GL/Context.h"
#include "Platform/UI/GestureRecognizer.h"

#include <algorithm>
#include <cmath>

namespace {

// Began is not counted, so even in a follow mode a gesture's first event takes the ordinary route
// below, where the recognizer is set back to zero.
bool changedOrEnded(ui::GestureState state) {
    return state == ui::GestureState::Changed || state == ui::GestureState::Ended;
}

} // namespace

void HVMapGLView::handlePan(ui::GestureRecognizer& recognizer) {
    auto& pan = static_cast<ui::PanGestureRecognizer&>(recognizer);
    const ui::GestureState state = pan.state();
    // While the user's position is followed, a pan only tells the screen once it has gone far enough.
    if (onGeolocPan && geolocMode_ != 0 && changedOrEnded(state)) {
        // The translation is not reset on this branch, so it adds up over the gesture until one
        // axis alone passes 75: (60, 60) does not count, (80, 0) does.
        const gfx::Point t = pan.translation();
        if (std::fabs(float(t.x)) > 75.0f || std::fabs(float(t.y)) > 75.0f)
            onGeolocPan();
        return;
    }
    // Tilting is chosen only at Began, so once a finger lifts the rest of the gesture pans and
    // cannot go back to tilting.
    if (state == ui::GestureState::Ended || state == ui::GestureState::Cancelled ||
        pan.numberOfTouches() != 2)
        tiltMode_ = false;
    if (state == ui::GestureState::Ended) {
        // Only a flag is raised here; this handler does not move the camera back itself.
        fixBoundsAnimated_ = true;
        return;
    }
    camera_.eye()->stopAnimation();
    const gfx::Point t = pan.translation();
    // Zeroing after the read turns the running total into steps: a finger at 10 and then at 25
    // points moves the camera by 10 and then by 15.
    pan.setTranslation({0, 0});
    // Tilt needs a pinch and a rotation that have not started, because those gestures also use two
    // fingers.
    if (camera_.mode3D() && state == ui::GestureState::Began &&
        rotation_->state() == ui::GestureState::Possible && pinch_->state() == ui::GestureState::Possible &&
        pan.numberOfTouches() == 2) {
        const gfx::Point a = pan.locationOfTouch(0), b = pan.locationOfTouch(1);
        const double dy = std::fabs(a.y - b.y);
        // Touches at (100, 200) and (180, 215) give dy 15, below both 30 and the 80 across, so the
        // map tilts. At (100, 200) and (110, 215) the 15 exceeds the 10 across, so it pans.
        if (dy < 30 && dy < std::fabs(a.x - b.x)) // two fingers side by side
            tiltMode_ = true;
    }
    if (camera_.mode3D() && tiltMode_)
        camera_.tilt(t.y);
    else
        camera_.pan(t, pan.location());
}

void HVMapGLView::handlePinch(ui::GestureRecognizer& recognizer) {
    auto& pinch = static_cast<ui::PinchGestureRecognizer&>(recognizer);
    if (pinch.state() == ui::GestureState::Ended) {
        fixBoundsAnimated_ = true;
        return;
    }
    camera_.eye()->stopAnimation();
    const double s = pinch.scale();
    // Reset to 1, not 0, since scales multiply: a total of 1.2 and then 1.5 reaches the camera as
    // 1.2 and 1.25. It comes before the check below, so a skipped event does not pile up into the
    // next one.
    pinch.setScale(1);
    if (pinch.numberOfTouches() != 2 || s <= 0)
        return;
    camera_.pinch(s, pinch.location());
}

bool HVMapGLView::zoomBy(double scale, gfx::Point location) {
    if (!map_)
        return false;
    camera_.eye()->stopAnimation();
    camera_.pinch(scale, location);
    // There is no Ended event to wait for here, so the bounds flag is raised along with the zoom
    // itself.
    fixBoundsAnimated_ = true;
    return true;
}

void HVMapGLView::handleRotation(ui::GestureRecognizer& recognizer) {
    auto& rotation = static_cast<ui::RotationGestureRecognizer&>(recognizer);
    const ui::GestureState state = rotation.state();
    // While the map turns with the heading, a rotation only tells the screen once it has gone far enough.
    if (onGeolocRotation && geolocMode_ == 2 && changedOrEnded(state)) {
        // The threshold is 30 degrees either way, counted over the whole gesture because the angle
        // is not reset on this branch. In mode 1 a rotation still turns the camera, while a pan is
        // diverted in both modes.
        if (std::fabs(float(rotation.rotation())) > float(M_PI / 6))
            onGeolocRotation();
        return;
    }
    if (state == ui::GestureState::Ended) {
        fixBoundsAnimated_ = true;
        return;
    }
    camera_.eye()->stopAnimation();
    const float a = float(rotation.rotation());
    const gfx::Point l = rotation.location();
    rotation.setRotation(0);
    // In the flat view a rotation counts only with two fingers down. Otherwise the angle is
    // dropped, having already been zeroed.
    if (camera_.mode3D() || rotation.numberOfTouches() == 2)
        camera_.rotate(a, l);
}

void HVMapGLView::handleDoubleTap(ui::GestureRecognizer& recognizer) {
    if (camera_.zoomStep(recognizer.location()))
        needsRedraw_ = true;
}

void HVMapGLView::handleTap(ui::GestureRecognizer& recognizer) {
    needsRedraw_ = true;
    autozoomOnPathFinding_ = true;
    // The old selection goes before anything is picked, so at most the one object hit below ends
    // up selected by this method. It also goes when no context is available, and then no callback
    // is told.
    for (const auto& booth : scene_.boothsGL())
        booth->setSelected(false);
    for (const auto& poi : scene_.poisGL())
        poi->setSelected(false);
    const gfx::Point l = recognizer.location();
    // Without a context nothing was drawn to be hit.
    if (!makeCurrent())
        return;

    // Sprites first: flags that do something, pins and points of interest.
    HVSprite3DGL::beginDrawWithMatrix3dTo2d(camera_.matrix3dTo2d());
    // The sprites' hit tests from here to classEndDraw work with the camera's matrix set just
    // above.
    enum class Kind { POI, Pin, Flag };
    struct Hit {
        Kind kind;
        HVSprite3DGL* sprite;
    };
    std::vector<Hit> hits;
    // A flag without a touch block lets the tap through to whatever lies under it.
    auto hitFlag = [&](const std::shared_ptr<HVMapWaypointIndicatorGL>& flag) {
        return flag && flag->onTouchBlock && flag->containsPoint(l);
    };
    if (camera_.mode3D()) {
        for (HVObjectGL* poi : scene_.poisGLOnScreen())
            if (static_cast<HVMapPOIGL*>(poi)->containsPoint(l))
                hits.push_back({Kind::POI, static_cast<HVSprite3DGL*>(static_cast<HVMapPOIGL*>(poi))});
        for (HVObjectGL* pin : scene_.pinsGLOnScreen())
            if (static_cast<HVMapPinGL*>(pin)->containsPoint(l))
                hits.push_back({Kind::Pin, static_cast<HVMapPinGL*>(pin)});
        for (const auto* flag : {&scene_.startWaypointIndicatorGL(), &scene_.destWaypointIndicatorGL()})
            if (hitFlag(*flag))
                hits.push_back({Kind::Flag, flag->get()});
        // The nearest wins; at equal depth a flag beats a pin and a pin beats a point of interest.
        std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
            // Ascending z puts the nearest sprite last. The sort is stable, so the order of the
            // pushes above settles ties: a point of interest at 0.4, a pin at 0.7 and a flag at
            // 0.7 stay in that order and the flag is kept.
            return a.sprite->screenPos().z < b.sprite->screenPos().z;
        });
        if (!hits.empty())
            hits.erase(hits.begin(), hits.end() - 1);
    } else {
        // The flat view ignores depth: the search stops at the first hit, and the start flag is
        // tried before the destination's. Pins and then points of interest are tried from the back
        // of their lists.
        for (const auto* flag : {&scene_.startWaypointIndicatorGL(), &scene_.destWaypointIndicatorGL()})
            if (hits.empty() && hitFlag(*flag))
                hits.push_back({Kind::Flag, flag->get()});
        for (auto it = scene_.pinsGLOnScreen().rbegin(); hits.empty() && it != scene_.pinsGLOnScreen().rend(); ++it)
            if (static_cast<HVMapPinGL*>(*it)->containsPoint(l))
                hits.push_back({Kind::Pin, static_cast<HVMapPinGL*>(*it)});
        for (auto it = scene_.poisGLOnScreen().rbegin(); hits.empty() && it != scene_.poisGLOnScreen().rend(); ++it)
            if (static_cast<HVMapPOIGL*>(*it)->containsPoint(l))
                hits.push_back({Kind::POI, static_cast<HVMapPOIGL*>(*it)});
    }
    HVSprite3DGL::classEndDraw();
    if (!hits.empty()) {
        // Both branches leave at most one hit, so the front is the winner.
        HVSprite3DGL* sprite = hits.front().sprite;
        const std::shared_ptr<HVObjectGL> held = sprite->shared_from_this(); // a block may drop the scene
        switch (hits.front().kind) {
        case Kind::Flag: {
            // The block is copied because it may replace the flag's own onTouchBlock while it is
            // still running.
            const std::function<void()> block = static_cast<HVMapWaypointIndicatorGL*>(sprite)->onTouchBlock;
            block();
            break;
        }
        case Kind::Pin:
            if (onSelectPinGL)
                onSelectPinGL(std::static_pointer_cast<HVMapPinGL>(held));
            break;
        case Kind::POI: {
            auto poi = std::static_pointer_cast<HVMapPOIGL>(held);
            // Selected before the callback, which therefore already sees the new state.
            poi->setSelected(true);
            if (onSelectPOIGL)
                onSelectPOIGL(poi);
            break;
        }
        }
        return;
    }

    // Then booths, by their outline at the height of their tops; exhibitor locations are not picked.
    if (!scene_.boothsGLOnScreen().empty()) {
        // The tap is projected at wall height because in a tilted view the floor point under the
        // finger can belong to a booth behind the one whose top was touched.
        const gfx::Point p = camera_.worldPointFromScreenPoint(l, float(wallHeight_));
        for (HVObjectGL* object : scene_.boothsGLOnScreen()) {
            auto* booth = static_cast<HVMapBoothGL*>(object);
            if (booth->booth() && booth->booth()->containsPoint(p)) {
                // Shared ownership keeps the booth alive if the callback drops the scene.
                auto hit = std::static_pointer_cast<HVMapBoothGL>(booth->shared_from_this());
                hit->setSelected(true);
                if (onSelectBoothGL)
                    onSelectBoothGL(hit);
                return;
            }
        }
    }
    if (onClearSelection)
        onClearSelection();
}

bool HVMapGLView::shouldRecognizeSimultaneously(ui::GestureRecognizer& recognizer,
                                                ui::GestureRecognizer& other) {
    const bool pan = &recognizer == pan_.get(), pinch = &recognizer == pinch_.get(),
               rotation = &recognizer == rotation_.get();
    const bool otherPan = &other == pan_.get(), otherPinch = &other == pinch_.get(),
               otherRotation = &other == rotation_.get();
    // A tilt, or a map turning with the heading, admits no second gesture. Further down, pinch and
    // rotation accept only each other in mode 1, and outside the follow modes pan, pinch and
    // rotation combine freely.
    if (tiltMode_ || geolocMode_ == 2)
        return false;
    if (geolocMode_ == 1 && pinch)
        return otherRotation;
    if (geolocMode_ == 1 && rotation)
        return otherPinch;
    if (pan)
        return otherPinch || otherRotation;
    if (pinch)
        return otherPan || otherRotation;
    if (rotation)
        return otherPan || otherPinch;
    return false;
}

// Bounds
// ------------------------------------------------------------------------------------------------

void HVMapGLView::fixBoundsAnimated(bool animated) {
    if (camera_.fixBounds(animated))
        needsRedraw_ = true;
}

// The zone may have no size, as when it holds a single pin; the margin then gives the camera
// something to frame.
void HVMapGLView::redrawZone(const gfx::Rect& zone, double margin) {
    if (!camera_.framesContent())
        return; // the camera stays at the fit; the caller's frame comes with the change that named the zone
    if (map_)
        camera_.frameZone(zone, margin);
    redraw();
}
