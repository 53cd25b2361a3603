// The process's one EGL display, on Mesa's surfaceless platform: every GL context renders offscreen into
// framebuffer objects, in a window or headless alike.
#pragma once

#include <string>

namespace gl {

class Display {
public:
    // Opened on first use and kept for the life of the process.
    static Display& shared();

    bool isValid() const { return m_display != nullptr; }
    // Why the display could not be opened; empty when it is valid.
    const std::string& error() const { return m_error; }
    // The EGLDisplay and the EGLConfig contexts are made with (null: the driver takes contexts without one).
    void* handle() const { return m_display; }
    void* config() const { return m_config; }

private:
    Display();
    ~Display() = default;

    void* m_display = nullptr;
    void* m_config = nullptr;
    std::string m_error;
};

} // namespace gl
