// The window backend: shows the screen in an SDL2 window and turns mouse, touch and keys into our events.
#pragma once

#include "Platform/UI/Application.h"
#include "Platform/UI/Compositor.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ui {

class SDLHost {
public:
    struct Options {
        Device device = Device::iPhone();
        std::string title = "Sarvik";
    };
    explicit SDLHost(Options options);
    ~SDLHost();
    SDLHost(const SDLHost&) = delete;
    SDLHost& operator=(const SDLHost&) = delete;

    // False when no window could be opened (no display); error() says why.
    bool isValid() const;
    const std::string& error() const;

    // Runs until the window is closed or stop() is called: events, the main run loop's work, frames.
    void run();
    void stop();
    // One pass: handles waiting events, runs what is due and shows a frame if anything changed. Returns
    // false once the window was asked to close.
    bool pump();

    // Called by run() after each pass, before it sleeps until the next event or frame.
    void setAfterPass(std::function<void()> observer);
    // The presses and releases of mouse buttons and keys, and the wheel's notches, handled so far: a watcher
    // of the window knows by them whether the input it sent through the display server has been taken.
    std::uint64_t inputsHandled() const;
    // Whether a gesture's events are still arriving: a mouse button or a finger is down.
    bool isTouching() const;

    // The window's pixels as last shown (for tests), at the screen's scale.
    gfx::ImagePtr readPixels() const;
    Compositor& compositor();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace ui
