// OpenGL ES 1.1 contexts on Mesa's surfaceless display: version, extensions, share groups across threads,
// offscreen drawing read back, and the call recorder.
#include "Platform/GL/Context.h"
#include "Platform/GL/Display.h"
#include "Platform/GL/Functions.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

// A framebuffer of w x h RGBA8 pixels bound on the current context.
struct Framebuffer {
    GLuint framebuffer = 0, colour = 0;
    Framebuffer(int w, int h) {
        const gl::Functions& gl = gl::functions();
        gl.GenFramebuffersOES(1, &framebuffer);
        gl.BindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer);
        gl.GenRenderbuffersOES(1, &colour);
        gl.BindRenderbufferOES(GL_RENDERBUFFER_OES, colour);
        gl.RenderbufferStorageOES(GL_RENDERBUFFER_OES, GL_RGBA8_OES, w, h);
        gl.FramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES,
                                      colour);
        gl.Viewport(0, 0, w, h);
    }
    ~Framebuffer() {
        const gl::Functions& gl = gl::functions();
        gl.DeleteRenderbuffersOES(1, &colour);
        gl.DeleteFramebuffersOES(1, &framebuffer);
    }
};

TEST(GLContext, SurfacelessContextIsOpenGLES11WithTheExtensionsTheMapUses) {
    ASSERT_TRUE(gl::Display::shared().isValid()) << gl::Display::shared().error();
    auto context = gl::Context::create();
    ASSERT_TRUE(context);
    EXPECT_EQ(context->version().rfind("OpenGL ES-CM 1.1", 0), 0u) << context->version();
    EXPECT_TRUE(context->hasExtension("GL_OES_framebuffer_object"));
    EXPECT_FALSE(context->hasExtension("GL_OES_framebuffer"));
    const gl::Extensions& extensions = gl::functions().extensions();
    EXPECT_TRUE(extensions.framebufferObject);
    EXPECT_TRUE(extensions.vertexArrayObject);
    EXPECT_TRUE(extensions.discardFramebuffer);
    // Mesa's ES1 has no multisampled framebuffers: their entry points are left out, not stubs.
    EXPECT_EQ(extensions.appleMultisample, context->hasExtension("GL_APPLE_framebuffer_multisample"));
    if (!extensions.appleMultisample) {
        EXPECT_EQ(gl::functions().pResolveMultisampleFramebufferAPPLE, nullptr);
    }
    // Making a context does not leave it current.
    EXPECT_EQ(gl::Context::current(), nullptr);
}

TEST(GLContext, ClearedFramebufferReadsBack) {
    auto context = gl::Context::create();
    ASSERT_TRUE(context && context->makeCurrent());
    EXPECT_TRUE(context->isCurrent());
    const gl::Functions& gl = gl::functions();
    {
        Framebuffer fb(8, 4);
        EXPECT_EQ(gl.CheckFramebufferStatusOES(GL_FRAMEBUFFER_OES), GLenum(GL_FRAMEBUFFER_COMPLETE_OES));
        gl.ClearColor(1, 0, 0, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        std::vector<unsigned char> pixels(8 * 4 * 4);
        gl.ReadPixels(0, 0, 8, 4, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        EXPECT_EQ(pixels[0], 255);
        EXPECT_EQ(pixels[1], 0);
        EXPECT_EQ(pixels[3], 255);
        EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
    }
    gl::Context::clearCurrent();
    EXPECT_EQ(gl::Context::current(), nullptr);
}

TEST(GLContext, ShareGroupSeesTexturesMadeOnAnotherThread) {
    auto main = gl::Context::create();
    ASSERT_TRUE(main);
    auto worker = gl::Context::create(main.get());
    ASSERT_TRUE(worker);
    GLuint texture = 0;
    std::thread([&] {
        ASSERT_TRUE(worker->makeCurrent());
        const gl::Functions& gl = gl::functions();
        gl.GenTextures(1, &texture);
        gl.BindTexture(GL_TEXTURE_2D, texture);
        const unsigned char pixel[4] = {1, 2, 3, 4};
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        gl.Finish();
        gl::Context::clearCurrent();
    }).join();
    ASSERT_NE(texture, 0u);
    ASSERT_TRUE(main->makeCurrent());
    EXPECT_TRUE(gl::functions().IsTexture(texture));
    gl::functions().DeleteTextures(1, &texture);
    EXPECT_FALSE(gl::functions().IsTexture(texture));
    gl::Context::clearCurrent();
}

TEST(GLContext, RecorderCountsCallsOfItsThreadWhileTheyReachTheDriver) {
    auto context = gl::Context::create();
    ASSERT_TRUE(context && context->makeCurrent());
    const gl::Functions& gl = gl::functions();
    auto fb = std::make_unique<Framebuffer>(2, 2);
    {
        gl::CallRecorder recorder;
        gl.ClearColor(0, 1, 0, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        auto other = gl::Context::create(context.get());
        ASSERT_TRUE(other);
        std::thread([&] { // another thread's calls are not this recorder's
            if (other->makeCurrent()) {
                gl.GetError();
                gl::Context::clearCurrent();
            }
        })
            .join();
        EXPECT_EQ(recorder.count("glClear"), 2u);
        EXPECT_EQ(recorder.text(), "glClearColor glClear glClear");
        unsigned char pixel[4] = {};
        gl.ReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        EXPECT_EQ(pixel[1], 255); // the calls went on to Mesa
    }
    EXPECT_EQ(gl::CallRecorder::current(), nullptr);
    fb.reset(); // its names go while the context is current
    gl::Context::clearCurrent();
}

#ifndef NDEBUG
// A call with no context current (nothing made current, or a context the driver refused) would reach nothing
// or another library's context: a debug build stops at the first one and names it.
TEST(GLContextDeathTest, ACallWithoutACurrentContextStopsTheProgramNamingIt) {
    auto context = gl::Context::create();
    ASSERT_TRUE(context);
    gl::Context::clearCurrent();
    EXPECT_DEATH(gl::functions().Clear(GL_COLOR_BUFFER_BIT),
                 "glClear called without a current OpenGL ES context");
    EXPECT_DEATH(std::thread([] { gl::functions().GenTextures(1, nullptr); }).join(),
                 "glGenTextures called without a current OpenGL ES context");
}
#endif

} // namespace
