// The main screen as the application core sees it (size, scale, native pixels), set by the program or tests.
#pragma once

#include "Platform/Graphics/Geometry.h"

#include <optional>

struct HVScreenDescription {
    gfx::Size bounds{375, 667};            // points
    double scale = 2;                      // pixels per point
    std::optional<gfx::Size> nativeBounds; // portrait pixels, where the system offers them
};

// The screen's portrait frame in points: the native bounds divided by the scale where known, else the bounds.
gfx::Rect universalFrame(const HVScreenDescription& screen);
// The same for the main screen.
gfx::Rect universalFrame();

HVScreenDescription mainScreen();
void setMainScreen(const HVScreenDescription& screen);
