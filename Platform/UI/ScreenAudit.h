// Looks over what the windows show for what a visitor cannot read: texts cut off, texts too faint against
// what is drawn behind them, localisation keys shown as they stand, and named pictures that did not load.
#pragma once

#include "Platform/Graphics/Color.h"

#include <string>
#include <vector>

namespace ui {

class Compositor;

struct ScreenFinding {
    std::string screen;  // the class of the screen showing the view (the front-most for a picture)
    std::string view;    // the view's class and where it lies on the screen
    std::string text;    // the text, or the picture's name
    std::string problem; // "cut off", "contrast 1.4:1", "localisation key", ...
    // One line: screen, view, text and problem.
    std::string describe() const;
};

// Paints a frame without the labels' texts to see what lies behind them, then the frame again as it was;
// takes the picture names that did not load since the previous audit.
std::vector<ScreenFinding> auditScreen(Compositor& compositor);

// The contrast ratio of two colours as accessibility guidelines measure it (1 to 21), alpha ignored.
double contrastRatio(gfx::Color a, gfx::Color b);

// The least contrast a text needs against what is drawn behind it.
inline constexpr double MinimumTextContrast = 3.0;

} // namespace ui
