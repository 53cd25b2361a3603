// A virtual X display (Xvfb) of the process's own, for what needs a display where there is none: the browser
// engine headless, and tests of the window. It ends with its owner, or with the process however it ends.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

namespace ui {

class VirtualDisplay {
public:
    VirtualDisplay() = default;
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // Starts the server with one screen ("1280x1024x24") on the first free display number; the display's name
    // (":3"), or nothing with why in `why`.
    std::optional<std::string> start(const std::string& screen, std::string& why);
    // The two halves of start, for a caller that waits on another thread: launch starts the server (from the
    // thread it is to end with: the main one), waitUntilReady waits for it to take clients (any thread).
    bool launch(const std::string& screen, std::string& why);
    std::optional<std::string> waitUntilReady(std::string& why);
    void stop();

private:
    pid_t pid_ = -1;
    // The server writes its display number here once it takes clients.
    int numberPipe_ = -1;
};

} // namespace ui
