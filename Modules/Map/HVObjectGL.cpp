/*
 * Keeps a drawable's transform and its inverse as a pair of which at most one side is stale, and
 * brackets drawing with a pushed GL matrix. A setter stores one side and marks the other, and the
 * first read of a marked side inverts the stored one. A running animation feeds the matrix at each
 * beginDraw, and every beginDraw needs its endDraw to keep the GL matrix stack balanced.
 */
#include "Modules/Map/HVObjectGL.h"

#include "Modules/Map/HVAnimationGL.h"
#include "Platform/GL/Functions.h"

HVObjectGL::HVObjectGL() : matrix_(HVMatrix4Identity()), invMatrix_(HVMatrix4Identity()) {}

HVObjectGL::~HVObjectGL() = default;

const _HVMatrix4& HVObjectGL::matrix() const {
    if (matrixDirty_) {
        std::uint8_t ok = 0;
        matrix_ = invertMatrix4x4(invMatrix_, &ok);
        matrixDirty_ = false;
    }
    return matrix_;
}

void HVObjectGL::setMatrix(const _HVMatrix4& matrix) {
    matrix_ = matrix;
    // Without this, a mark left by an earlier setInvMatrix would make the next read overwrite the
    // new matrix.
    matrixDirty_ = false;
    invMatrixDirty_ = true;
}

const _HVMatrix4& HVObjectGL::invMatrix() const {
    if (invMatrixDirty_) {
        std::uint8_t ok = 0;
        invMatrix_ = invertMatrix4x4(matrix_, &ok);
        invMatrixDirty_ = false;
    }
    return invMatrix_;
}

void HVObjectGL::setInvMatrix(const _HVMatrix4& invMatrix) {
    invMatrix_ = invMatrix;
    invMatrixDirty_ = false;
    matrixDirty_ = true;
}

void HVObjectGL::animateFromMatrix(const _HVMatrix4& from, const _HVMatrix4& to, double duration) {
    animationGL_ = nullptr;
    auto animation = std::make_shared<HVAnimationGL>(from, to, duration);
    // The object is held weakly: a drawable dropped mid-animation goes away with its animation.
    std::weak_ptr<HVObjectGL> weakSelf = weak_from_this();
    HVObjectGL* self = this;
    // An expired weak pointer later means the object is gone only if a shared_ptr owned it now;
    // otherwise the end action falls back on the raw pointer.
    bool owned = !weakSelf.expired();
    animation->setOnAnimationDidEnd([weakSelf, self, owned, to] {
        std::shared_ptr<HVObjectGL> object = weakSelf.lock();
        HVObjectGL* target = owned ? object.get() : self;
        if (!target)
            return;
        target->setMatrix(to);
        target->animationGL_ = nullptr;
    });
    animationGL_ = std::move(animation);
}

void HVObjectGL::stopAnimation() {
    animationGL_ = nullptr;
}

void HVObjectGL::setAnimationGL(std::shared_ptr<HVAnimationGL> animation) {
    animationGL_ = std::move(animation);
}

void HVObjectGL::beginDraw() {
    if (animationGL_) {
        std::shared_ptr<HVAnimationGL> animation = animationGL_; // the end action drops ours
        setMatrix(animation->matrix());
    }
    const gl::Functions& gl = gl::functions();
    gl.PushMatrix();
    // Reading through matrix() also picks up a transform that was given only as its inverse.
    gl.MultMatrixf(matrix().m);
}

void HVObjectGL::endDraw() {
    gl::functions().PopMatrix();
}

void HVObjectGL::draw() {
    if (hidden_)
        return;
    beginDraw();
    endDraw();
}
