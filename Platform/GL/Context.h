// An OpenGL ES 1.1 rendering context of the process's display, made current per thread; contexts made from
// another share its textures, buffers and framebuffers (the share group).
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace gl {

class Functions;

class Context {
public:
    // A new context, in the share group of `shareWith` when given; null when the driver refuses (the reason
    // goes to the log). The first context loads the function table.
    static std::shared_ptr<Context> create(const Context* shareWith = nullptr);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // Makes this context the calling thread's current one (without a surface: drawing goes to framebuffer
    // objects). False when the driver refuses (another API's context is current on the thread, say); the
    // thread is then left with no context of ours current, so that no call meant for this one goes elsewhere.
    bool makeCurrent();
    // Leaves the calling thread with no current context.
    static void clearCurrent();
    // The calling thread's current context, when it is one of ours.
    static Context* current();
    bool isCurrent() const { return current() == this; }

    // GL_VERSION, GL_RENDERER and the extension list, read when the context was made.
    const std::string& version() const { return version_; }
    const std::string& renderer() const { return renderer_; }
    bool hasExtension(std::string_view name) const;

    void* handle() const { return context_; }

private:
    explicit Context(void* context) : context_(context) {}

    void* context_;
    std::string version_;
    std::string renderer_;
    std::string extensions_;
};

} // namespace gl
