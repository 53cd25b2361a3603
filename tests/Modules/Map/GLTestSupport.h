// A current OpenGL ES context with a small framebuffer and a virtual clock, for the scene kit's tests.
#pragma once

#include "Modules/Map/HVMatrix4.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/GL/Context.h"
#include "Platform/GL/Functions.h"

#include <gtest/gtest.h>

#include <memory>

class GLSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_clock = std::make_shared<fnd::VirtualClock>();
        fnd::Clock::setCurrent(m_clock);
        m_context = gl::Context::create();
        ASSERT_TRUE(m_context && m_context->makeCurrent());
        const gl::Functions& gl = gl::functions();
        gl.GenFramebuffersOES(1, &m_framebuffer);
        gl.BindFramebufferOES(GL_FRAMEBUFFER_OES, m_framebuffer);
        gl.GenRenderbuffersOES(1, &m_colour);
        gl.BindRenderbufferOES(GL_RENDERBUFFER_OES, m_colour);
        gl.RenderbufferStorageOES(GL_RENDERBUFFER_OES, GL_RGBA8_OES, 16, 16);
        gl.FramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES,
                                      m_colour);
        gl.MatrixMode(GL_MODELVIEW);
        gl.LoadIdentity();
    }
    void TearDown() override {
        if (m_context && m_context->makeCurrent()) {
            const gl::Functions& gl = gl::functions();
            gl.DeleteRenderbuffersOES(1, &m_colour);
            gl.DeleteFramebuffersOES(1, &m_framebuffer);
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
    void advance(double seconds) { m_clock->advance(seconds); }

    std::shared_ptr<fnd::VirtualClock> m_clock;
    std::shared_ptr<gl::Context> m_context;
    GLuint m_framebuffer = 0, m_colour = 0;
};

inline ::testing::AssertionResult matricesNear(const _HVMatrix4& a, const _HVMatrix4& b,
                                               float tolerance = 1e-5f) {
    for (int i = 0; i < 16; ++i)
        if (std::fabs(a.m[i] - b.m[i]) > tolerance)
            return ::testing::AssertionFailure() << "element " << i << ": " << a.m[i] << " != " << b.m[i]
                                                 << " (tolerance " << tolerance << ")";
    return ::testing::AssertionSuccess();
}
