/*
 * Makes surfaceless OpenGL ES contexts and remembers, per thread, which Context is current.
 * Creation borrows the calling thread: the new context becomes current, the shared function table
 * is loaded if need be, the driver's strings are copied, and the earlier context is put back. The
 * remembered pointer is compared with EGL's own answer before it is relied on, because other code
 * on the thread may call EGL directly.
 */
#include "Platform/GL/Context.h"

#include "Platform/Foundation/Log.h"
#include "Platform/GL/Display.h"
#include "Platform/GL/EglLibrary.h"
#include "Platform/GL/Functions.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <mutex>

namespace gl {

namespace {

// Not an owner: the destructor clears it, but only on the thread that destroys the context.
thread_local Context* t_current = nullptr;

// Contexts may be created on several threads at once, and Functions::load checks and sets its
// loaded flag without a lock of its own.
std::mutex& loadMutex() {
    static std::mutex mutex;
    return mutex;
}

} // namespace

std::shared_ptr<Context> Context::create(const Context* shareWith) {
    Display& display = Display::shared();
    if (!display.isValid()) {
        fnd::log("OpenGL ES context not made: {}", display.error());
        return nullptr;
    }
    const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 1, EGL_NONE};
    EGLContext handle = egl().eglCreateContext(display.handle(), display.config(),
                                               shareWith ? shareWith->context_ : EGL_NO_CONTEXT, attributes);
    if (handle == EGL_NO_CONTEXT) {
        fnd::log("OpenGL ES context not made (0x{:x})", egl().eglGetError());
        return nullptr;
    }
    // From here the shared_ptr owns the handle, so the early return below also destroys the EGL
    // context.
    std::shared_ptr<Context> context(new Context(handle));

    // Read the strings (and load the table once) with the new context current, then put back what was.
    EGLContext previous = egl().eglGetCurrentContext();
    // Kept beside EGL's handle because the previous context may belong to other code, with no
    // Context object to find it by.
    Context* previousOurs = t_current;
    auto restore = [&] {
        if (previous != EGL_NO_CONTEXT) {
            egl().eglMakeCurrent(display.handle(), EGL_NO_SURFACE, EGL_NO_SURFACE, previous);
            t_current = previousOurs;
        } else {
            clearCurrent();
        }
    };
    if (!context->makeCurrent()) {
        restore();
        return nullptr;
    }
    {
        std::lock_guard lock(loadMutex());
        // functions() hands out a const reference, but the table itself is not a const object, so
        // casting the const away to fill it is allowed.
        Functions& table = const_cast<Functions&>(functions());
        table.load();
    }
    const Functions& gl = functions();
    auto text = [&](GLenum name) {
        const GLubyte* value = gl.pGetString(name);
        return value ? std::string(reinterpret_cast<const char*>(value)) : std::string();
    };
    context->version_ = text(GL_VERSION);
    context->renderer_ = text(GL_RENDERER);
    context->extensions_ = text(GL_EXTENSIONS);
    restore();
    return context;
}

Context::~Context() {
    // EGL puts off destroying a context that is still current, so it is released from this thread
    // first.
    if (t_current == this)
        clearCurrent();
    egl().eglDestroyContext(Display::shared().handle(), context_);
}

bool Context::makeCurrent() {
    // Both tests are needed: t_current alone could be out of date if other code has switched
    // contexts through EGL.
    if (t_current == this && egl().eglGetCurrentContext() == context_)
        return true;
    if (!egl().eglMakeCurrent(Display::shared().handle(), EGL_NO_SURFACE, EGL_NO_SURFACE, context_)) {
        fnd::log("OpenGL ES context not made current (0x{:x})", egl().eglGetError());
        // What was current stays so: calls meant for this context must not reach it.
        clearCurrent();
        return false;
    }
    t_current = this;
    return true;
}

void Context::clearCurrent() {
    // Without EGL no context was ever made current.
    if (egl().error.empty())
        egl().eglMakeCurrent(Display::shared().handle(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    t_current = nullptr;
}

Context* Context::current() {
    // If another library has made its own context current, the handles differ: our pointer is
    // forgotten and the caller gets null.
    if (t_current && egl().eglGetCurrentContext() != t_current->context_)
        t_current = nullptr;
    return t_current;
}

bool Context::hasExtension(std::string_view name) const {
    return extensionListHas(extensions_, name);
}

} // namespace gl
