#include "Modules/Map/HVObjectGL.h"

#include "Modules/Map/HVAnimationGL.h"
#include "Platform/GL/Functions.h"

HVObjectGL::HVObjectGL() : m_matrix(HVMatrix4Identity()), m_invMatrix(HVMatrix4Identity()) {}

HVObjectGL::~HVObjectGL() = default;

const _HVMatrix4& HVObjectGL::matrix() const {
    if (m_matrixDirty) {
        std::uint8_t ok = 0;
        m_matrix = invertMatrix4x4(m_invMatrix, &ok);
        m_matrixDirty = false;
    }
    return m_matrix;
}

void HVObjectGL::setMatrix(const _HVMatrix4& matrix) {
    m_matrix = matrix;
    m_matrixDirty = false;
    m_invMatrixDirty = true;
}

const _HVMatrix4& HVObjectGL::invMatrix() const {
    if (m_invMatrixDirty) {
        std::uint8_t ok = 0;
        m_invMatrix = invertMatrix4x4(m_matrix, &ok);
        m_invMatrixDirty = false;
    }
    return m_invMatrix;
}

void HVObjectGL::setInvMatrix(const _HVMatrix4& invMatrix) {
    m_invMatrix = invMatrix;
    m_invMatrixDirty = false;
    m_matrixDirty = true;
}

void HVObjectGL::animateFromMatrix(const _HVMatrix4& from, const _HVMatrix4& to, double duration) {
    m_animationGL = nullptr;
    auto animation = std::make_shared<HVAnimationGL>(from, to, duration);
    // The object is held weakly: a drawable dropped mid-animation goes away with its animation.
    std::weak_ptr<HVObjectGL> weakSelf = weak_from_this();
    HVObjectGL* self = this;
    bool owned = !weakSelf.expired();
    animation->setOnAnimationDidEnd([weakSelf, self, owned, to] {
        std::shared_ptr<HVObjectGL> object = weakSelf.lock();
        HVObjectGL* target = owned ? object.get() : self;
        if (!target)
            return;
        target->setMatrix(to);
        target->m_animationGL = nullptr;
    });
    m_animationGL = std::move(animation);
}

void HVObjectGL::stopAnimation() {
    m_animationGL = nullptr;
}

void HVObjectGL::setAnimationGL(std::shared_ptr<HVAnimationGL> animation) {
    m_animationGL = std::move(animation);
}

void HVObjectGL::beginDraw() {
    if (m_animationGL) {
        std::shared_ptr<HVAnimationGL> animation = m_animationGL; // the end action drops ours
        setMatrix(animation->matrix());
    }
    const gl::Functions& gl = gl::functions();
    gl.PushMatrix();
    gl.MultMatrixf(matrix().m);
}

void HVObjectGL::endDraw() {
    gl::functions().PopMatrix();
}

void HVObjectGL::draw() {
    if (m_hidden)
        return;
    beginDraw();
    endDraw();
}
