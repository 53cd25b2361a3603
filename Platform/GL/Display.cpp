/*
 * Opens the surfaceless EGL display in steps that build on each other: library, platform
 * extension, display, initialisation, API, configuration. A step that fails records its reason and
 * returns, and display_ is assigned only at the end, so a half-opened display never counts as
 * valid. Failures after initialisation also terminate the display.
 */
#include "Platform/GL/Display.h"

#include "Platform/GL/EglLibrary.h"
#include "Platform/GL/Functions.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <fmt/format.h>


namespace gl {

Display& Display::shared() {
    static Display* display = new Display(); // drivers keep threads and state past static destruction
    return *display;
}

namespace {

// eglQueryString returns null on failure, which counts here as the extension being absent.
bool hasWord(const char* list, const char* word) {
    return list && extensionListHas(list, word);
}

} // namespace

Display::Display() {
    const Egl& egl = gl::egl();
    if (!egl.error.empty()) {
        error_ = egl.error;
        return;
    }
    // Asked with EGL_NO_DISPLAY, EGL lists the extensions of the library itself, which can be read
    // before a display exists.
    const char* clientExtensions = egl.eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!hasWord(clientExtensions, "EGL_MESA_platform_surfaceless")) {
        error_ = "EGL has no surfaceless platform";
        return;
    }
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(egl.eglGetProcAddress("eglGetPlatformDisplayEXT"));
    EGLDisplay display = getPlatformDisplay
                             ? getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr)
                             : EGL_NO_DISPLAY;
    EGLint major = 0, minor = 0;
    // The test for no display comes first, so eglInitialize is not called on a display that was
    // never obtained.
    if (display == EGL_NO_DISPLAY || !egl.eglInitialize(display, &major, &minor)) {
        error_ = fmt::format("EGL display not initialised (0x{:x})", egl.eglGetError());
        return;
    }
    const char* extensions = egl.eglQueryString(display, EGL_EXTENSIONS);
    if (!hasWord(extensions, "EGL_KHR_surfaceless_context") || !egl.eglBindAPI(EGL_OPENGL_ES_API)) {
        error_ = "EGL cannot make OpenGL ES contexts current without a surface";
        egl.eglTerminate(display);
        return;
    }
    // EGL treats the colour sizes as minimums: a configuration offers at least 8 bits for each
    // channel.
    const EGLint attributes[] = {EGL_RENDERABLE_TYPE,
                                 EGL_OPENGL_ES_BIT,
                                 EGL_RED_SIZE,
                                 8,
                                 EGL_GREEN_SIZE,
                                 8,
                                 EGL_BLUE_SIZE,
                                 8,
                                 EGL_ALPHA_SIZE,
                                 8,
                                 EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // eglChooseConfig can succeed and still match nothing, so the count is tested as well. Without
    // a match, the display is usable only if contexts can be made with no configuration.
    if (!egl.eglChooseConfig(display, attributes, &config, 1, &count) || count == 0) {
        if (!hasWord(extensions, "EGL_KHR_no_config_context")) {
            error_ = "EGL has no configuration for OpenGL ES 1";
            egl.eglTerminate(display);
            return;
        }
        // Null is the value EGL takes for "no configuration" when Context::create passes it on.
        config = nullptr;
    }
    display_ = display;
    config_ = config;
}

} // namespace gl
