// The map view's gestures: camera moves by pan, tilt, pinch, rotation and double tap, picking by tap, and the
// bounds that keep a 2D plan in view.
#include "Modules/Map/HVMapGLView.h"

#include "Base/Model/HVMap.h"
#include "Base/Model/HVMapBooth.h"
#include "Modules/Map/HVCameraGL.h"
#include "Modules/Map/HVMapBoothGL.h"
#include "Modules/Map/HVMapPOIGL.h"
#include "Modules/Map/HVMapPinGL.h"
#include "Modules/Map/HVMapWaypointIndicatorGL.h"
#include "Platform/GL/Context.h"
#include "Platform/UI/GestureRecognizer.h"

#include <algorithm>
#include <cmath>

namespace {

// The rotation about x by the angle (radians).
_HVMatrix4 rotationX(float angle) {
    _HVMatrix4 r = HVMatrix4Identity();
    r.m11 = std::cos(angle);
    r.m12 = std::sin(angle);
    r.m21 = -std::sin(angle);
    r.m22 = std::cos(angle);
    return r;
}

// m * T(p) * X * T(-p): X applied about the screen point p in the camera's own frame.
_HVMatrix4 aboutPoint(const _HVMatrix4& m, gfx::Point p, const _HVMatrix4& x) {
    const float px = float(p.x), py = float(p.y);
    return HVMatrix4Translate(HVMatrix4Translate(m, px, py, 0) * x, -px, -py, 0);
}

bool changedOrEnded(ui::GestureState state) {
    return state == ui::GestureState::Changed || state == ui::GestureState::Ended;
}

constexpr float kMinTiltCosine = 0.34202015f; // the viewing axis at most 70 degrees from the vertical
constexpr double kEpsilon = 0.0001;
// How long the camera takes to frame a zone (a route, the pins shown).
constexpr double kZoneDuration = 0.3;

} // namespace

void HVMapGLView::handlePan(ui::GestureRecognizer& recognizer) {
    auto& pan = static_cast<ui::PanGestureRecognizer&>(recognizer);
    const ui::GestureState state = pan.state();
    // While the user's position is followed, a pan only tells the screen once it has gone far enough.
    if (onGeolocPan && geolocMode_ != 0 && changedOrEnded(state)) {
        const gfx::Point t = pan.translation();
        if (std::fabs(float(t.x)) > 75.0f || std::fabs(float(t.y)) > 75.0f)
            onGeolocPan();
        return;
    }
    if (state == ui::GestureState::Ended || state == ui::GestureState::Cancelled ||
        pan.numberOfTouches() != 2)
        tiltMode_ = false;
    if (state == ui::GestureState::Ended) {
        fixBoundsAnimated_ = true;
        return;
    }
    camera_->stopAnimation();
    const gfx::Point t = pan.translation();
    pan.setTranslation({0, 0});
    const _HVMatrix4 m = camera_->matrix();
    if (!mode3D_) {
        camera_->setMatrix(HVMatrix4Translate(m, float(-t.x), float(-t.y), 0));
        return;
    }
    if (state == ui::GestureState::Began && rotation_->state() == ui::GestureState::Possible &&
        pinch_->state() == ui::GestureState::Possible && pan.numberOfTouches() == 2) {
        const gfx::Point a = pan.locationOfTouch(0), b = pan.locationOfTouch(1);
        const double dy = std::fabs(a.y - b.y);
        if (dy < 30 && dy < std::fabs(a.x - b.x)) // two fingers side by side
            tiltMode_ = true;
    }
    if (tiltMode_) {
        const float angle = float(t.y / (bounds().height() * 0.5) * M_PI_2);
        const _HVMatrix4 tilted = m * rotationX(angle);
        // A step past the limits is dropped as a whole, never clamped.
        if (tilted.m22 >= kMinTiltCosine && tilted.m12 < 0)
            camera_->setMatrix(tilted);
        return;
    }
    const gfx::Point p = pan.location();
    const gfx::Point p0 = worldPointFromScreenPoint(p, 0);
    const gfx::Point p1 = worldPointFromScreenPoint({p.x + t.x, p.y + t.y}, 0);
    camera_->setMatrix(HVMatrix4MakeTranslation(float(p0.x - p1.x), float(p0.y - p1.y), 0) * m);
}

void HVMapGLView::handlePinch(ui::GestureRecognizer& recognizer) {
    auto& pinch = static_cast<ui::PinchGestureRecognizer&>(recognizer);
    if (pinch.state() == ui::GestureState::Ended) {
        fixBoundsAnimated_ = true;
        return;
    }
    camera_->stopAnimation();
    const double s = pinch.scale();
    pinch.setScale(1);
    if (pinch.numberOfTouches() != 2 || s <= 0)
        return;
    const _HVMatrix4 m = camera_->matrix();
    if (mode3D_) {
        const double a = s > 1 ? (1 - s) * 900 : (1 - 1 / s) * -900;
        const _HVMatrix4 moved = HVMatrix4Translate(m, 0, 0, float(a));
        if (moved.m32 >= 100 && moved.m32 <= 1000)
            camera_->setMatrix(moved);
        return;
    }
    // No limit while the fingers move: the fit comes back when the gesture ends.
    camera_->setMatrix(
        aboutPoint(m, pinch.location(), HVMatrix4Scale(HVMatrix4Identity(), float(1 / s), float(1 / s), 1)));
}

void HVMapGLView::handleRotation(ui::GestureRecognizer& recognizer) {
    auto& rotation = static_cast<ui::RotationGestureRecognizer&>(recognizer);
    const ui::GestureState state = rotation.state();
    // While the map turns with the heading, a rotation only tells the screen once it has gone far enough.
    if (onGeolocRotation && geolocMode_ == 2 && changedOrEnded(state)) {
        if (std::fabs(float(rotation.rotation())) > float(M_PI / 6))
            onGeolocRotation();
        return;
    }
    if (state == ui::GestureState::Ended) {
        fixBoundsAnimated_ = true;
        return;
    }
    camera_->stopAnimation();
    const float a = float(rotation.rotation());
    const gfx::Point l = rotation.location();
    rotation.setRotation(0);
    const _HVMatrix4 m = camera_->matrix();
    if (mode3D_) {
        const gfx::Point p = worldPointFromScreenPoint(l, 0);
        const float px = float(p.x), py = float(p.y);
        camera_->setMatrix(HVMatrix4MakeTranslation(px, py, 0) * HVMatrix4MakeRotationZ(-a) *
                           HVMatrix4MakeTranslation(-px, -py, 0) * m);
    } else if (rotation.numberOfTouches() == 2) {
        camera_->setMatrix(aboutPoint(m, l, HVMatrix4MakeRotationZ(-a)));
    }
}

void HVMapGLView::handleDoubleTap(ui::GestureRecognizer& recognizer) {
    if (mode3D_ || minimumScale_ <= 0 || maximumScale_ <= 0)
        return; // 3D, or no zoom limits yet
    const double s = camera_->scale();
    // Fully zoomed out: in to the largest zoom; otherwise out to half the fit, which the bounds bring back.
    const double g = std::fabs(s - minimumScale_) < kEpsilon ? s / maximumScale_ : 2 * s / minimumScale_;
    const gfx::Point l = recognizer.location();
    const gfx::Point c{frame().width() / 2, frame().height() / 2};
    const _HVMatrix4 zoomed =
        aboutPoint(camera_->matrix(), l, HVMatrix4Scale(HVMatrix4Identity(), float(g), float(g), 1));
    camera_->setMatrix(HVMatrix4Translate(zoomed, float(l.x - c.x), float(l.y - c.y), 0));
    fixBoundsAnimated(false);
}

void HVMapGLView::handleTap(ui::GestureRecognizer& recognizer) {
    needsRedraw_ = true;
    autozoomOnPathFinding_ = true;
    for (const auto& booth : boothsGL_)
        booth->setSelected(false);
    for (const auto& poi : poisGL_)
        poi->setSelected(false);
    const gfx::Point l = recognizer.location();
    // Without a context nothing was drawn to be hit.
    if (!makeCurrent())
        return;

    // Sprites first: flags that do something, pins and points of interest.
    HVSprite3DGL::beginDrawWithMatrix3dTo2d(matrix3dTo2d());
    enum class Kind { POI, Pin, Flag };
    struct Hit {
        Kind kind;
        HVSprite3DGL* sprite;
    };
    std::vector<Hit> hits;
    auto hitFlag = [&](const std::shared_ptr<HVMapWaypointIndicatorGL>& flag) {
        return flag && flag->onTouchBlock && flag->containsPoint(l);
    };
    if (mode3D_) {
        for (HVObjectGL* poi : poisGLOnScreen_)
            if (static_cast<HVMapPOIGL*>(poi)->containsPoint(l))
                hits.push_back({Kind::POI, static_cast<HVSprite3DGL*>(static_cast<HVMapPOIGL*>(poi))});
        for (HVObjectGL* pin : pinsGLOnScreen_)
            if (static_cast<HVMapPinGL*>(pin)->containsPoint(l))
                hits.push_back({Kind::Pin, static_cast<HVMapPinGL*>(pin)});
        for (const auto* flag : {&startWaypointIndicatorGL_, &destWaypointIndicatorGL_})
            if (hitFlag(*flag))
                hits.push_back({Kind::Flag, flag->get()});
        // The nearest wins; at equal depth a flag beats a pin and a pin beats a point of interest.
        std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
            return a.sprite->screenPos().z < b.sprite->screenPos().z;
        });
        if (!hits.empty())
            hits.erase(hits.begin(), hits.end() - 1);
    } else {
        for (const auto* flag : {&startWaypointIndicatorGL_, &destWaypointIndicatorGL_})
            if (hits.empty() && hitFlag(*flag))
                hits.push_back({Kind::Flag, flag->get()});
        for (auto it = pinsGLOnScreen_.rbegin(); hits.empty() && it != pinsGLOnScreen_.rend(); ++it)
            if (static_cast<HVMapPinGL*>(*it)->containsPoint(l))
                hits.push_back({Kind::Pin, static_cast<HVMapPinGL*>(*it)});
        for (auto it = poisGLOnScreen_.rbegin(); hits.empty() && it != poisGLOnScreen_.rend(); ++it)
            if (static_cast<HVMapPOIGL*>(*it)->containsPoint(l))
                hits.push_back({Kind::POI, static_cast<HVMapPOIGL*>(*it)});
    }
    HVSprite3DGL::classEndDraw();
    if (!hits.empty()) {
        HVSprite3DGL* sprite = hits.front().sprite;
        const std::shared_ptr<HVObjectGL> held = sprite->shared_from_this(); // a block may drop the scene
        switch (hits.front().kind) {
        case Kind::Flag: {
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
            poi->setSelected(true);
            if (onSelectPOIGL)
                onSelectPOIGL(poi);
            break;
        }
        }
        return;
    }

    // Then booths, by their outline at the height of their tops; exhibitor locations are not picked.
    if (!boothsGLOnScreen_.empty()) {
        const gfx::Point p = worldPointFromScreenPoint(l, float(wallHeight_));
        for (HVObjectGL* object : boothsGLOnScreen_) {
            auto* booth = static_cast<HVMapBoothGL*>(object);
            if (booth->booth() && booth->booth()->containsPoint(p)) {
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

gfx::Rect HVMapGLView::mapBounds() {
    setViewMatrix(camera_->invMatrix());
    const float w = float(maxWidth_), h = float(maxHeight_);
    float xs[4], ys[4];
    const _HVVector3 corners[4] = {HVVector3Make(0, 0, 0), HVVector3Make(w, 0, 0), HVVector3Make(0, h, 0),
                                   HVVector3Make(w, h, 0)};
    for (int i = 0; i < 4; ++i) {
        const _HVVector3 p = HVMatrix4TransformPoint(viewMatrix_, corners[i]);
        xs[i] = p.x;
        ys[i] = p.y;
    }
    std::sort(std::begin(xs), std::end(xs));
    std::sort(std::begin(ys), std::end(ys));
    return {xs[0], ys[0], double(xs[3]) - xs[0], double(ys[3]) - ys[0]};
}

void HVMapGLView::fixBoundsAnimated(bool animated) {
    const _HVMatrix4 m0 = camera_->matrix();
    if (mode3D_)
        return;
    gfx::Rect b = mapBounds();
    const gfx::Rect area = visibleArea();
    const double width = area.width(), height = area.height();
    if (b.width() <= 0 || b.height() <= 0 || width <= 0 || height <= 0)
        return; // no plan or no view: nothing to keep in view
    bool changed = false;
    const double k = std::min(width / b.width(), height / b.height());
    if (k > 1) {
        const gfx::Point c{area.midX(), area.midY()};
        camera_->setMatrix(aboutPoint(camera_->matrix(), c,
                                      HVMatrix4Scale(HVMatrix4Identity(), float(1 / k), float(1 / k), 1)));
        b = mapBounds();
        minimumScale_ = camera_->scale();
        changed = true;
    }
    // Along one axis: the offset that centres a plan shorter than the view or pulls a gapped edge back.
    auto shift = [](double origin, double extent, double view) -> double {
        if (extent < view)
            return origin - (view - extent) / 2;
        if (origin > kEpsilon)
            return origin;
        if (origin + extent < view - kEpsilon)
            return origin + extent - view;
        return 0;
    };
    const double dx = shift(b.x() - area.x(), b.width(), width),
                 dy = shift(b.y() - area.y(), b.height(), height);
    if (std::fabs(dx) > kEpsilon || std::fabs(dy) > kEpsilon) {
        camera_->setMatrix(HVMatrix4Translate(camera_->matrix(), float(dx), float(dy), 0));
        changed = true;
    }
    if (!changed)
        return;
    if (animated)
        camera_->animateFromMatrix(m0, camera_->matrix(), 0.2);
    needsRedraw_ = true;
}

void HVMapGLView::redrawZone(const gfx::Rect& zone, double margin) {
    if (!framesContent_)
        return; // the camera stays at the fit; the caller's frame comes with the change that named the zone
    if (mode3D_ || !map_ || maxWidth_ <= 0 || maxHeight_ <= 0) {
        redraw();
        return;
    }
    const gfx::Rect area = visibleArea();
    // The largest scale at which the zone and its margin fit, within the zoom limits and at most twice the
    // filling scale: a zone of no size (one pin) still shows the booths around it.
    double scale = 2 * fillScale();
    if (maximumScale_ > 0)
        scale = std::min(scale, maximumScale_);
    if (zone.width() > 0)
        scale = std::min(scale, std::max(area.width() - 2 * margin, 1.0) / zone.width());
    if (zone.height() > 0)
        scale = std::min(scale, std::max(area.height() - 2 * margin, 1.0) / zone.height());
    scale = std::max(scale, minimumScale_);
    const _HVMatrix4 m0 = camera_->matrix();
    const double current = camera_->scale();
    if (!(current > 0) || !(scale > 0)) {
        redraw();
        return;
    }
    // About the zone's middle as the screen shows it now, turned as the camera is: that point to the
    // area's middle at the new scale.
    setViewMatrix(camera_->invMatrix());
    const _HVVector3 middle =
        HVMatrix4TransformPoint(viewMatrix_, HVVector3Make(float(zone.midX()), float(zone.midY()), 0));
    const float k = float(current / scale);
    _HVMatrix4 m = HVMatrix4Translate(m0, middle.x, middle.y, 0);
    m = HVMatrix4Translate(m * HVMatrix4Scale(HVMatrix4Identity(), k, k, 1), -float(area.midX()),
                           -float(area.midY()), 0);
    camera_->setMatrix(m);
    fixBoundsAnimated(false);
    const _HVMatrix4 framed = camera_->matrix();
    camera_->setMatrix(m0);
    camera_->animateFromMatrix(m0, framed, kZoneDuration);
    setViewMatrix(camera_->invMatrix());
    redraw();
}
