// The programme's pictures: the clock of a session's time range ("hour"), the hourglass of the time until it
// starts ("offset") and the page of its day ("day"), drawn dark so that the lists and the card's band can
// tint them; and the calendar of the card's add-to-calendar entry, light on the dark options panel.
#include "Platform/Graphics/Path.h"
#include "tools/imagegen/NamedImages.h"

namespace {

const gfx::Color programmeDark = gfx::Color::grey(0.2);
const gfx::Color programmeLight = gfx::Color::grey(0.85);

void clockFace(gfx::Context& c, gfx::Size s) {
    double w = s.width, h = s.height;
    c.setStrokeColor(programmeDark);
    c.setLineWidth(w * 0.1);
    c.strokeEllipse({w * 0.1, h * 0.1, w * 0.8, h * 0.8});
    c.setLineWidth(w * 0.09);
    c.strokeLine({w * 0.5, h * 0.5}, {w * 0.5, h * 0.24});
    c.strokeLine({w * 0.5, h * 0.5}, {w * 0.7, h * 0.6});
}

void hourglass(gfx::Context& c, gfx::Size s) {
    double w = s.width, h = s.height;
    c.setStrokeColor(programmeDark);
    c.setLineWidth(w * 0.09);
    c.strokeLine({w * 0.2, h * 0.1}, {w * 0.8, h * 0.1});
    c.strokeLine({w * 0.2, h * 0.9}, {w * 0.8, h * 0.9});
    gfx::Path glass;
    glass.moveTo({w * 0.28, h * 0.12});
    glass.lineTo({w * 0.72, h * 0.12});
    glass.lineTo({w * 0.52, h * 0.5});
    glass.lineTo({w * 0.72, h * 0.88});
    glass.lineTo({w * 0.28, h * 0.88});
    glass.lineTo({w * 0.48, h * 0.5});
    glass.close();
    c.stroke(glass);
    gfx::Path sand;
    sand.moveTo({w * 0.36, h * 0.86});
    sand.lineTo({w * 0.64, h * 0.86});
    sand.lineTo({w * 0.5, h * 0.66});
    sand.close();
    c.setFillColor(programmeDark);
    c.fill(sand);
}

// A calendar page: rings, a header band and a grid of days.
void page(gfx::Context& c, gfx::Size s, gfx::Color color) {
    double w = s.width, h = s.height;
    c.setStrokeColor(color);
    c.setFillColor(color);
    c.setLineWidth(w * 0.08);
    c.stroke(gfx::Path::roundedRect({w * 0.1, h * 0.16, w * 0.8, h * 0.74}, w * 0.08));
    c.fill(gfx::Path::roundedRect({w * 0.1, h * 0.16, w * 0.8, h * 0.2}, w * 0.06));
    for (double x : {0.32, 0.68})
        c.strokeLine({w * x, h * 0.06}, {w * x, h * 0.24});
    for (double y : {0.5, 0.7})
        for (double x : {0.26, 0.44, 0.62})
            c.fill(gfx::Path::roundedRect({w * x, h * y, w * 0.12, h * 0.1}, w * 0.02));
}

} // namespace

std::vector<NamedImage> programmeImages() {
    return {
        {"hour", {15, 15}, clockFace},
        {"offset", {15, 15}, hourglass},
        {"day", {15, 15}, [](gfx::Context& c, gfx::Size s) { page(c, s, programmeDark); }},
        {"calendar", {28, 28}, [](gfx::Context& c, gfx::Size s) { page(c, s, programmeLight); }},
    };
}
