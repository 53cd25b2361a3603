#include "Modules/Map/HVMapCamera.h"

#include "Modules/Map/HVCameraGL.h"
#include "Modules/Map/HVFrustumGL.h"
#include "Platform/UI/View.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

constexpr float kNear = 1, kFar = 3000;
// tan 30 degrees: a vertical field of view of 60 degrees.
const float kTanHalfFov = std::tan(float(M_PI / 6));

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

constexpr float kMinTiltCosine = 0.34202015f; // the viewing axis at most 70 degrees from the vertical
constexpr double kEpsilon = 0.0001;
// How long the camera takes to frame a zone (a route, the pins shown).
constexpr double kZoneDuration = 0.3;

} // namespace

HVMapCamera::HVMapCamera(const ui::View& view)
    : view_(view), eye_(std::make_shared<HVCameraGL>()), frustum_(std::make_unique<HVFrustumGL>()),
      viewMatrix_(HVMatrix4Identity()), projMatrix_(HVMatrix4Identity()), orthoMatrix_(HVMatrix4Identity()),
      invOrthoMatrix_(HVMatrix4Identity()), projViewMatrix_(HVMatrix4Identity()),
      matrix3dTo2d_(HVMatrix4Identity()), matrix2dTo3d_(HVMatrix4Identity()) {}

HVMapCamera::~HVMapCamera() = default;

// Matrices
// ------------------------------------------------------------------------------------------------

void HVMapCamera::updateProjection() {
    const gfx::Rect f = view_.frame();
    const float x0 = float(f.x()), y0 = float(f.y()), w = float(f.width()), h = float(f.height());
    if (w <= 0 || h <= 0)
        return; // nothing to project onto: keep the last matrices
    _HVMatrix4 ortho{};
    ortho.m00 = 2 / w;
    ortho.m11 = -2 / h;
    ortho.m22 = -2 / (0 - -kFar);
    ortho.m30 = -(2 * x0 + w) / w;
    ortho.m31 = (2 * y0 + h) / h;
    ortho.m32 = -(0 + -kFar) / (0 - -kFar);
    ortho.m33 = 1;
    orthoMatrix_ = ortho;
    std::uint8_t ok = 0;
    invOrthoMatrix_ = invertMatrix4x4(ortho, &ok);
    if (mode3D_) {
        // glFrustum(-a t, a t, t, -t, near, far): bottom and top swapped so that y grows downwards.
        const float a = w / h, t = kTanHalfFov;
        _HVMatrix4 p{};
        p.m00 = 2 * kNear / (2 * a * t);
        p.m11 = 2 * kNear / (-t - t);
        p.m22 = -(kFar + kNear) / (kFar - kNear);
        p.m23 = -1;
        p.m32 = -2 * kFar * kNear / (kFar - kNear);
        projMatrix_ = p;
    } else {
        projMatrix_ = orthoMatrix_;
    }
}

void HVMapCamera::setViewMatrix(const _HVMatrix4& viewMatrix) {
    viewMatrix_ = viewMatrix;
    projViewMatrixDirty_ = matrix3dTo2dDirty_ = matrix2dTo3dDirty_ = true;
}

void HVMapCamera::followEye() {
    setViewMatrix(eye_->invMatrix());
}

const _HVMatrix4& HVMapCamera::projViewMatrix() {
    if (projViewMatrixDirty_) {
        projViewMatrix_ = projMatrix_ * viewMatrix_;
        projViewMatrixDirty_ = false;
    }
    return projViewMatrix_;
}

const _HVMatrix4& HVMapCamera::matrix3dTo2d() {
    if (matrix3dTo2dDirty_) {
        matrix3dTo2d_ = invOrthoMatrix_ * projViewMatrix();
        matrix3dTo2dDirty_ = false;
    }
    return matrix3dTo2d_;
}

const _HVMatrix4& HVMapCamera::matrix2dTo3d() {
    if (matrix2dTo3dDirty_) {
        std::uint8_t ok = 0;
        matrix2dTo3d_ = invertMatrix4x4(matrix3dTo2d(), &ok);
        matrix2dTo3dDirty_ = false;
    }
    return matrix2dTo3d_;
}

_HVVector3 HVMapCamera::screenVectorfromWorldVector(const _HVVector3& world) {
    return HVMatrix4TransformPoint(matrix3dTo2d(), world);
}

_HVVector3 HVMapCamera::worldVectorFromScreenVector(const _HVVector3& screen) {
    return HVMatrix4TransformPoint(matrix2dTo3d(), screen);
}

gfx::Point HVMapCamera::worldPointFromScreenPoint(gfx::Point screen, float z) {
    const _HVMatrix4& m = matrix2dTo3d();
    _HVVector3 n = HVMatrix4TransformPoint(m, HVVector3Make(float(screen.x), float(screen.y), 0));
    _HVVector3 f = HVMatrix4TransformPoint(m, HVVector3Make(float(screen.x), float(screen.y), 1));
    float s = (z - n.z) / (f.z - n.z);
    return {double(n.x + s * (f.x - n.x)), double(n.y + s * (f.y - n.y))};
}

// Zoom limits and home
// ------------------------------------------------------------------------------------------------

void HVMapCamera::fitExtent(double width, double height, double maximumScale) {
    maxWidth_ = width;
    maxHeight_ = height;
    const gfx::Rect f = visibleArea();
    double scale = 0;
    bool any = false;
    for (auto [view, extent] : {std::pair{f.width(), maxWidth_}, std::pair{f.height(), maxHeight_}})
        if (extent > 0) {
            scale = any ? std::min(scale, view / extent) : view / extent;
            any = true;
        }
    // A plan without extent cannot be fitted: it is shown at its own scale.
    minimumScale_ = any && scale > 0 ? scale : 1;
    maximumScale_ = maximumScale;
}

gfx::Rect HVMapCamera::visibleArea() const {
    const gfx::Rect area = visibleInsets_.apply(view_.bounds());
    // Insets that leave nothing are not kept to.
    return area.width() > 0 && area.height() > 0 ? area : view_.bounds();
}

double HVMapCamera::fillScale() const {
    const gfx::Rect area = visibleArea();
    double scale = minimumScale_;
    if (maxWidth_ > 0)
        scale = std::max(scale, area.width() / maxWidth_);
    if (maxHeight_ > 0)
        scale = std::max(scale, area.height() / maxHeight_);
    if (maximumScale_ > minimumScale_)
        scale = std::min(scale, maximumScale_);
    return scale;
}

void HVMapCamera::home() {
    eye_->setMatrix(HVMatrix4Identity());
    followEye();
    if (mode3D_) {
        // The eye 1000 units up beyond the plan's far edge, looking back over it, tilted by 2 pi / 7.
        _HVMatrix4 tilt = HVMatrix4Identity();
        tilt.m11 = 0.6234898f;
        tilt.m12 = -0.7818315f;
        tilt.m21 = 0.7818315f;
        tilt.m22 = 0.6234898f;
        eye_->setMatrix(
            HVMatrix4MakeTranslation(float(maxWidth_ * 0.5), float(maxHeight_ * 1.2999999523162842), 1000) *
            tilt);
    } else {
        // The plan fitted into the visible area or filling it, its middle in the area's middle.
        _HVMatrix4 m = HVMatrix4Identity();
        const double scale = framesContent_ ? fillScale() : minimumScale_;
        const float unitsPerPoint = float(1 / scale);
        for (int row = 0; row < 4; ++row) {
            m.m[row] *= unitsPerPoint;
            m.m[4 + row] *= unitsPerPoint;
            m.m[8 + row] *= 3000;
        }
        const gfx::Rect area = visibleArea();
        m.m30 = float(maxWidth_ / 2 - area.midX() / scale);
        m.m31 = float(maxHeight_ / 2 - area.midY() / scale);
        eye_->setMatrix(m);
        fixBounds(false);
    }
    updateProjection();
    followEye();
    frustum_ = std::make_unique<HVFrustumGL>();
}

// Bounds and framing
// ------------------------------------------------------------------------------------------------

gfx::Rect HVMapCamera::mapBounds() {
    followEye();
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

bool HVMapCamera::fixBounds(bool animated) {
    const _HVMatrix4 m0 = eye_->matrix();
    if (mode3D_)
        return false;
    gfx::Rect b = mapBounds();
    const gfx::Rect area = visibleArea();
    const double width = area.width(), height = area.height();
    if (b.width() <= 0 || b.height() <= 0 || width <= 0 || height <= 0)
        return false; // no plan or no view: nothing to keep in view
    bool changed = false;
    const double k = std::min(width / b.width(), height / b.height());
    if (k > 1) {
        const gfx::Point c{area.midX(), area.midY()};
        eye_->setMatrix(aboutPoint(eye_->matrix(), c,
                                   HVMatrix4Scale(HVMatrix4Identity(), float(1 / k), float(1 / k), 1)));
        b = mapBounds();
        minimumScale_ = eye_->scale();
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
        eye_->setMatrix(HVMatrix4Translate(eye_->matrix(), float(dx), float(dy), 0));
        changed = true;
    }
    if (changed && animated)
        eye_->animateFromMatrix(m0, eye_->matrix(), 0.2);
    return changed;
}

void HVMapCamera::frameZone(const gfx::Rect& zone, double margin) {
    if (mode3D_ || maxWidth_ <= 0 || maxHeight_ <= 0)
        return;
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
    const _HVMatrix4 m0 = eye_->matrix();
    const double current = eye_->scale();
    if (!(current > 0) || !(scale > 0))
        return;
    // About the zone's middle as the screen shows it now, turned as the camera is: that point to the
    // area's middle at the new scale.
    followEye();
    const _HVVector3 middle =
        HVMatrix4TransformPoint(viewMatrix_, HVVector3Make(float(zone.midX()), float(zone.midY()), 0));
    const float k = float(current / scale);
    _HVMatrix4 m = HVMatrix4Translate(m0, middle.x, middle.y, 0);
    m = HVMatrix4Translate(m * HVMatrix4Scale(HVMatrix4Identity(), k, k, 1), -float(area.midX()),
                           -float(area.midY()), 0);
    eye_->setMatrix(m);
    fixBounds(false);
    const _HVMatrix4 framed = eye_->matrix();
    eye_->setMatrix(m0);
    eye_->animateFromMatrix(m0, framed, kZoneDuration);
    followEye();
}

// Gestures' moves
// ------------------------------------------------------------------------------------------------

void HVMapCamera::pan(gfx::Point translation, gfx::Point location) {
    const gfx::Point t = translation;
    const _HVMatrix4 m = eye_->matrix();
    if (!mode3D_) {
        eye_->setMatrix(HVMatrix4Translate(m, float(-t.x), float(-t.y), 0));
        return;
    }
    const gfx::Point p = location;
    const gfx::Point p0 = worldPointFromScreenPoint(p, 0);
    const gfx::Point p1 = worldPointFromScreenPoint({p.x + t.x, p.y + t.y}, 0);
    eye_->setMatrix(HVMatrix4MakeTranslation(float(p0.x - p1.x), float(p0.y - p1.y), 0) * m);
}

void HVMapCamera::tilt(double dy) {
    const float angle = float(dy / (view_.bounds().height() * 0.5) * M_PI_2);
    const _HVMatrix4 tilted = eye_->matrix() * rotationX(angle);
    // A step past the limits is dropped as a whole, never clamped.
    if (tilted.m22 >= kMinTiltCosine && tilted.m12 < 0)
        eye_->setMatrix(tilted);
}

void HVMapCamera::pinch(double s, gfx::Point location) {
    const _HVMatrix4 m = eye_->matrix();
    if (mode3D_) {
        const double a = s > 1 ? (1 - s) * 900 : (1 - 1 / s) * -900;
        const _HVMatrix4 moved = HVMatrix4Translate(m, 0, 0, float(a));
        if (moved.m32 >= 100 && moved.m32 <= 1000)
            eye_->setMatrix(moved);
        return;
    }
    // No limit while the fingers move: the fit comes back when the gesture ends.
    eye_->setMatrix(
        aboutPoint(m, location, HVMatrix4Scale(HVMatrix4Identity(), float(1 / s), float(1 / s), 1)));
}

void HVMapCamera::rotate(float a, gfx::Point location) {
    const _HVMatrix4 m = eye_->matrix();
    if (mode3D_) {
        const gfx::Point p = worldPointFromScreenPoint(location, 0);
        const float px = float(p.x), py = float(p.y);
        eye_->setMatrix(HVMatrix4MakeTranslation(px, py, 0) * HVMatrix4MakeRotationZ(-a) *
                        HVMatrix4MakeTranslation(-px, -py, 0) * m);
    } else {
        eye_->setMatrix(aboutPoint(m, location, HVMatrix4MakeRotationZ(-a)));
    }
}

bool HVMapCamera::zoomStep(gfx::Point l) {
    if (mode3D_ || minimumScale_ <= 0 || maximumScale_ <= 0)
        return false; // 3D, or no zoom limits yet
    const double s = eye_->scale();
    // Fully zoomed out: in to the largest zoom; otherwise out to half the fit, which the bounds bring back.
    const double g = std::fabs(s - minimumScale_) < kEpsilon ? s / maximumScale_ : 2 * s / minimumScale_;
    const gfx::Rect f = view_.frame();
    const gfx::Point c{f.width() / 2, f.height() / 2};
    const _HVMatrix4 zoomed =
        aboutPoint(eye_->matrix(), l, HVMatrix4Scale(HVMatrix4Identity(), float(g), float(g), 1));
    eye_->setMatrix(HVMatrix4Translate(zoomed, float(l.x - c.x), float(l.y - c.y), 0));
    return fixBounds(false);
}

// The user's position and heading
// ------------------------------------------------------------------------------------------------

void HVMapCamera::headTo(float a, const _HVVector3& p) {
    if (mode3D_) {
        // Turn about the vertical line through the user so that the camera's heading becomes a.
        _HVMatrix4 turn = HVMatrix4MakeTranslation(p.x, p.y, 0) *
                          HVMatrix4MakeRotationZ(a - eye_->rotationZ()) *
                          HVMatrix4MakeTranslation(-p.x, -p.y, 0);
        eye_->setMatrix(turn * eye_->matrix());
        return;
    }
    // Rebuilt around the marker, which keeps its place on the screen and the zoom.
    const _HVVector3 s = screenVectorfromWorldVector(p);
    const float scale = eye_->scale();
    const _HVMatrix4 r = HVMatrix4MakeRotationZ(a);
    _HVMatrix4 m = HVMatrix4Identity();
    for (int row = 0; row < 4; ++row) {
        m.m[row] = r.m[row] / scale;
        m.m[4 + row] = r.m[4 + row] / scale;
    }
    m.m30 = p.x - s.x * m.m00 - s.y * m.m10;
    m.m31 = p.y - s.x * m.m01 - s.y * m.m11;
    m.m32 = 0;
    m.m33 = 1;
    eye_->setMatrix(m);
}

void HVMapCamera::keepInCentralHalf(const _HVVector3& u) {
    const _HVVector3 screen = screenVectorfromWorldVector(u);
    const gfx::Rect b = view_.bounds();
    const double cx = b.x() + b.width() / 2, cy = b.y() + b.height() / 2;
    if (!(std::fabs(screen.x - cx) > b.width() / 4 || std::fabs(screen.y - cy) > b.height() / 4))
        return;
    const gfx::Point c = worldPointFromScreenPoint({cx, cy}, u.z);
    const _HVMatrix4& m = eye_->matrix();
    const _HVMatrix4 moved = HVMatrix4MakeTranslation(float(u.x - c.x), float(u.y - c.y), 0) * m;
    eye_->animateFromMatrix(m, moved, 0.30000001192092896);
}
