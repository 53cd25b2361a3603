// The launch image, shown while the application starts and behind the kiosk screen saver: the phone's (also
// "-568h" for the taller phone) and one per orientation for pads ("-Portrait", "-Landscape").
#include "tools/imagegen/NamedImages.h"
#include "Platform/Graphics/AttributedString.h"
#include "Platform/Graphics/TextStyle.h"

#include <cmath>

namespace {

void launchImage(gfx::Context& c, gfx::Size s) {
    c.setFillColor(gfx::Color::rgb(0.106, 0.227, 0.361));
    c.fillRect({{0, 0}, s});
    // A band along the bottom and a ring of dots, the application's mark, above the middle.
    c.setFillColor(gfx::Color::rgb(0.173, 0.373, 0.541));
    c.fillRect({0, s.height * 0.82, s.width, s.height * 0.18});
    const double unit = std::min(s.width, s.height);
    const gfx::Point centre{s.width / 2, s.height * 0.36};
    const double radius = unit * 0.16, dot = unit * 0.028;
    c.setFillColor(gfx::Color::white());
    for (int i = 0; i < 12; ++i) {
        double angle = i * M_PI / 6;
        c.fillEllipse({centre.x + radius * std::cos(angle) - dot, centre.y + radius * std::sin(angle) - dot,
                       2 * dot, 2 * dot});
    }
    gfx::ParagraphStyle centred;
    centred.alignment = gfx::TextAlignment::Center;
    gfx::AttributedString name("Sarvik", {{gfx::attr::Font, gfx::Font::boldSystem(unit * 0.1)},
                                          {gfx::attr::ForegroundColor, gfx::Color::white()},
                                          {gfx::attr::ParagraphStyle, centred}});
    c.drawText(name, {0, s.height * 0.56, s.width, unit * 0.16});
}

} // namespace

std::vector<NamedImage> launchImages() {
    return {
        {"LaunchImage", {320, 480}, launchImage},
        {"LaunchImage-568h", {320, 568}, launchImage},
        {"LaunchImage-Portrait", {768, 1024}, launchImage},
        {"LaunchImage-Landscape", {1024, 768}, launchImage},
    };
}
