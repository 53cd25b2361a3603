// A current OpenGL ES context with a small framebuffer and a virtual clock, for the scene kit's tests.
#pragma once

#include "Modules/Map/HVMatrix4.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/GL/Context.h"
#include "Platform/GL/Functions.h"

#include <gtest/gtest.h>

#include <memory>

// Gives each test a current context with the modelview stack active and set to identity, a 16 x 16
// framebuffer with colour but no depth, and a virtual clock that tests move with advance().
class GLSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock_ = std::make_shared<fnd::VirtualClock>();
        fnd::Clock::setCurrent(clock_);
        context_ = gl::Context::create();
        // A failure here ends SetUp at once. GoogleTest then skips the test body but still runs
        // TearDown, so TearDown has to cope with a null context.
        ASSERT_TRUE(context_ && context_->makeCurrent());
        const gl::Functions& gl = gl::functions();
        gl.GenFramebuffersOES(1, &framebuffer_);
        gl.BindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer_);
        gl.GenRenderbuffersOES(1, &colour_);
        gl.BindRenderbufferOES(GL_RENDERBUFFER_OES, colour_);
        gl.RenderbufferStorageOES(GL_RENDERBUFFER_OES, GL_RGBA8_OES, 16, 16);
        gl.FramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES,
                                      colour_);
        gl.MatrixMode(GL_MODELVIEW);
        gl.LoadIdentity();
    }
    void TearDown() override {
        // The names can be deleted only while their context is current, so it is made current
        // first and dropped last.
        if (context_ && context_->makeCurrent()) {
            const gl::Functions& gl = gl::functions();
            gl.DeleteRenderbuffersOES(1, &colour_);
            gl.DeleteFramebuffersOES(1, &framebuffer_);
            gl::Context::clearCurrent();
        }
        fnd::Clock::setCurrent(nullptr);
    }

    // The model-view matrix GL holds now.
    static _HVMatrix4 modelView() {
        _HVMatrix4 m;
        gl::functions().GetFloatv(GL_MODELVIEW_MATRIX, m.m);
        return m;
    }
    void advance(double seconds) { clock_->advance(seconds); }

    std::shared_ptr<fnd::VirtualClock> clock_;
    std::shared_ptr<gl::Context> context_;
    GLuint framebuffer_ = 0, colour_ = 0;
};

// Stops at the first element that differs by more than an absolute bound. The comparison is
// strict, so a tolerance of 0 asks for equal values; large translations may need more than the
// default.
inline ::testing::AssertionResult matricesNear(const _HVMatrix4& a, const _HVMatrix4& b,
                                               float tolerance = 1e-5f) {
    for (int i = 0; i < 16; ++i)
        if (std::fabs(a.m[i] - b.m[i]) > tolerance)
            return ::testing::AssertionFailure() << "element " << i << ": " << a.m[i] << " != " << b.m[i]
                                                 << " (tolerance " << tolerance << ")";
    return ::testing::AssertionSuccess();
}
