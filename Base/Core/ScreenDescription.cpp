/*
 * Keeps one screen description behind a mutex and derives the portrait frame in points from it.
 * Readers get a copy, so a later set does not change what they hold.
 */
#include "Base/Core/ScreenDescription.h"

#include <mutex>

namespace {

std::mutex screenMutex;
HVScreenDescription& screenStorage() {
    static HVScreenDescription screen;
    return screen;
}

} // namespace

gfx::Rect universalFrame(const HVScreenDescription& screen) {
    // The scale test keeps zero out of the divisions: 750 x 1334 native pixels at scale 2 give 375
    // x 667 points.
    if (screen.nativeBounds && screen.scale > 0)
        return {0, 0, screen.nativeBounds->width / screen.scale, screen.nativeBounds->height / screen.scale};
    return {{0, 0}, screen.bounds};
}

gfx::Rect universalFrame() {
    return universalFrame(mainScreen());
}

HVScreenDescription mainScreen() {
    std::lock_guard lock(screenMutex);
    return screenStorage();
}

void setMainScreen(const HVScreenDescription& screen) {
    std::lock_guard lock(screenMutex);
    screenStorage() = screen;
}
