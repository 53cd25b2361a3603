// The process's one EGL display, on Mesa's surfaceless platform: every GL context renders offscreen into
// framebuffer objects, in a window or headless alike.
#pragma once

#include <string>

namespace gl {

class Display {
public:
    // Opened on first use and kept for the life of the process.
    static Display& shared();

    bool isValid() const { return display_ != nullptr; }
    // Why the display could not be opened; empty when it is valid.
    const std::string& error() const { return error_; }
    // The EGLDisplay and the EGLConfig contexts are made with (null: the driver takes contexts without one).
    void* handle() const { return display_; }
    void* config() const { return config_; }

private:
    Display();
    ~Display() = default;

    void* display_ = nullptr;
    void* config_ = nullptr;
    std::string error_;
};

} // namespace gl
