// A virtual X server of the test's own for the life of one test: Xvfb picks a free display itself.
#pragma once

#include "Platform/UI/VirtualDisplay.h"

#include <string>

namespace testsupport {

class XvfbServer {
public:
    // An empty display() when Xvfb is not installed or did not start.
    explicit XvfbServer(const std::string& screen = "1280x1024x24") {
        std::string why;
        display_ = server_.start(screen, why).value_or("");
    }

    const std::string& display() const { return display_; }

private:
    ui::VirtualDisplay server_;
    std::string display_;
};

} // namespace testsupport
