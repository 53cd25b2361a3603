/*
 * Keeps the process's one table of GL entry points, along with the call recorder, the debug check
 * on calls and the extension-list search. Loading needs a current context, because it reads the
 * extension list through a pointer it has just fetched, then uses that list to decide which
 * optional groups keep their pointers.
 */
#include "Platform/GL/Functions.h"

#include "Platform/GL/Context.h"
#include "Platform/GL/EglLibrary.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace gl {

thread_local CallRecorder* CallRecorder::s_current = nullptr;

// Recorders nest: each remembers the one it displaces and puts it back when destroyed. They must
// therefore be destroyed on the thread that made them, in reverse order of creation.
CallRecorder::CallRecorder() : previous_(s_current) {
    s_current = this;
}

CallRecorder::~CallRecorder() {
    s_current = previous_;
}

std::size_t CallRecorder::count(std::string_view name) const {
    // Comparing a string_view with a const char* compares the characters, not the addresses.
    return std::size_t(
        std::count_if(calls_.begin(), calls_.end(), [&](const char* call) { return name == call; }));
}

std::string CallRecorder::text() const {
    std::string out;
    for (const char* call : calls_) {
        if (!out.empty())
            out += ' ';
        out += call;
    }
    return out;
}

#ifndef NDEBUG
void checkCall(const char* name, const void* entryPoint) {
    // A missing entry point is tested first, so that is the fault named when there is no current
    // context either.
    const char* fault = !entryPoint           ? "before its entry point was loaded"
                        : !Context::current() ? "without a current OpenGL ES context"
                                              : nullptr;
    if (!fault) [[likely]]
        return;
    std::fprintf(stderr, "%s called %s\n", name, fault);
    // abort need not flush open streams, so the message is pushed out first.
    std::fflush(stderr);
    std::abort();
}
#endif

namespace {

Functions& table() {
    static Functions functions;
    return functions;
}

} // namespace

bool extensionListHas(std::string_view list, std::string_view name) {
    // Only whole words count. Searching "GL_OES_foo_bar GL_OES_foo" for "GL_OES_foo", the hit at 0
    // is followed by '_' and rejected; the next, at 15, ends the list and matches.
    for (std::size_t at = list.find(name); at != std::string_view::npos; at = list.find(name, at + 1)) {
        const std::size_t end = at + name.size();
        if ((at == 0 || list[at - 1] == ' ') && (end == list.size() || list[end] == ' '))
            return true;
    }
    return false;
}

const Functions& functions() {
    return table();
}

void Functions::load() {
    // Later contexts return here and use the pointers fetched under the first one.
    if (loaded_)
        return;
// For GetString this fills pGetString with the address of "glGetString".
#define SARVIK_GL_LOAD(result, name, params, args)                                                           \
    p##name = reinterpret_cast<decltype(p##name)>(egl().eglGetProcAddress("gl" #name));
    SARVIK_GL_ALL(SARVIK_GL_LOAD)
#undef SARVIK_GL_LOAD
    const char* text = reinterpret_cast<const char*>(pGetString ? pGetString(GL_EXTENSIONS) : nullptr);
    // Without a list, the optional groups below all count as absent.
    const std::string_view list = text ? text : "";
    // The list decides, not the pointers: eglGetProcAddress may return an address even for a
    // function the driver does not support.
    extensions_.framebufferObject = extensionListHas(list, "GL_OES_framebuffer_object");
    extensions_.vertexArrayObject = extensionListHas(list, "GL_OES_vertex_array_object");
    extensions_.discardFramebuffer = extensionListHas(list, "GL_EXT_discard_framebuffer");
    extensions_.appleMultisample = extensionListHas(list, "GL_APPLE_framebuffer_multisample");
    // Absent parts get no pointers, so that a call to one fails plainly instead of reaching a stub.
#define SARVIK_GL_DROP(result, name, params, args) p##name = nullptr;
    if (!extensions_.framebufferObject) {
        SARVIK_GL_OES_FRAMEBUFFER_OBJECT(SARVIK_GL_DROP)
    }
    if (!extensions_.vertexArrayObject) {
        SARVIK_GL_OES_VERTEX_ARRAY_OBJECT(SARVIK_GL_DROP)
    }
    if (!extensions_.discardFramebuffer) {
        SARVIK_GL_EXT_DISCARD_FRAMEBUFFER(SARVIK_GL_DROP)
    }
    if (!extensions_.appleMultisample) {
        SARVIK_GL_APPLE_FRAMEBUFFER_MULTISAMPLE(SARVIK_GL_DROP)
    }
#undef SARVIK_GL_DROP
    loaded_ = true;
}

} // namespace gl
