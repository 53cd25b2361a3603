// The personal agenda's pictures: the previous-day and next-day arrows of its navigation bar, drawn white so
// that the tint multiplied over them (the design's header text colour) gives them its colour.
#include "Platform/Graphics/Path.h"
#include "tools/imagegen/NamedImages.h"

namespace {

const gfx::Color agendaLight = gfx::Color::white();

// A filled chevron pointing left (direction -1) or right (1).
void arrow(gfx::Context& c, gfx::Size s, double direction) {
    double w = s.width, h = s.height;
    auto x = [&](double fraction) { return direction < 0 ? w * fraction : w * (1 - fraction); };
    gfx::Path chevron;
    chevron.moveTo({x(0.66), h * 0.12});
    chevron.lineTo({x(0.78), h * 0.24});
    chevron.lineTo({x(0.50), h * 0.5});
    chevron.lineTo({x(0.78), h * 0.76});
    chevron.lineTo({x(0.66), h * 0.88});
    chevron.lineTo({x(0.26), h * 0.5});
    chevron.close();
    c.setFillColor(agendaLight);
    c.fill(chevron);
}

} // namespace

std::vector<NamedImage> agendaImages() {
    return {
        {"leftArrow", {20, 20}, [](gfx::Context& c, gfx::Size s) { arrow(c, s, -1); }},
        {"rightArrow", {20, 20}, [](gfx::Context& c, gfx::Size s) { arrow(c, s, 1); }},
    };
}
