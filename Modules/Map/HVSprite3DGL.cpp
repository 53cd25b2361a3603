/*
 * Draws images upright at projected map places. A pass stores one matrix shared by all sprites;
 * each draw then takes the place from the object's matrix, projects it and centres the image
 * there. The projected point is kept for containsPoint, so hit tests answer for the last draw.
 */
#include "Modules/Map/HVSprite3DGL.h"

#include "Modules/Map/HVAnimationGL.h"
#include "Modules/Map/HVImageGL.h"
#include "Platform/GL/Functions.h"

namespace {

_HVMatrix4 passMatrix_ = HVMatrix4Identity();

} // namespace

HVSprite3DGL::HVSprite3DGL() = default;
HVSprite3DGL::~HVSprite3DGL() = default;

void HVSprite3DGL::beginDrawWithMatrix3dTo2d(const _HVMatrix4& matrix3dTo2d) {
    passMatrix_ = matrix3dTo2d;
    HVImageGL::classBeginDraw();
}

void HVSprite3DGL::classEndDraw() {
    HVImageGL::classEndDraw();
}

const _HVMatrix4& HVSprite3DGL::passMatrix() {
    return passMatrix_;
}

_HVVector3 HVSprite3DGL::projectedPlace() const {
    const _HVMatrix4& m = matrix();
    return HVMatrix4TransformPoint(passMatrix_, HVVector3Make(m.m30, m.m31, m.m32));
}

void HVSprite3DGL::beginDraw() {
    if (const auto& animation = animationGL()) {
        const auto running = animation; // its end action drops ours
        // Must come before the projection, so that this frame shows the animated place.
        setMatrix(running->matrix());
    }
    screenPos_ = projectedPlace();
    const gfx::Size size = image_ ? image_->size() : gfx::Size{};
    const gl::Functions& gl = gl::functions();
    gl.PushMatrix();
    gl.LoadIdentity();
    gl.Translatef(screenPos_.x, screenPos_.y, screenPos_.z);
    // A 32 x 20 image at screen point (100, 50) gets its origin at (84, 40).
    gl.Translatef(float(-size.width / 2), float(-size.height / 2), 0);
}

void HVSprite3DGL::endDraw() {
    gl::functions().PopMatrix();
}

void HVSprite3DGL::draw() {
    // A hidden sprite keeps its old screen point, and its animation is not asked for a matrix
    // here.
    if (hidden())
        return;
    beginDraw();
    if (image_)
        image_->draw();
    endDraw();
}

bool HVSprite3DGL::containsPoint(gfx::Point point) const {
    if (hidden())
        return false;
    const gfx::Size size = image_ ? image_->size() : gfx::Size{};
    const gfx::Rect r{screenPos_.x - size.width / 2, screenPos_.y - size.height / 2, size.width, size.height};
    return r.contains(point);
}
