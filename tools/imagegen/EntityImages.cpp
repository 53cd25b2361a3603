// The entity screens' pictures: the note of a note action's button, a sheet with lines, drawn in white for
// the dark button.
#include "Platform/Graphics/Path.h"
#include "tools/imagegen/NamedImages.h"

namespace {

void note(gfx::Context& c, gfx::Size s) {
    double w = s.width, h = s.height;
    c.setStrokeColor(gfx::Color::white());
    c.setLineWidth(w * 0.07);
    c.setLineJoin(gfx::LineJoin::Round);
    c.stroke(gfx::Path::roundedRect({w * 0.18, h * 0.1, w * 0.64, h * 0.8}, w * 0.06));
    for (double y : {0.32, 0.5, 0.68})
        c.strokeLine({w * 0.3, h * y}, {w * 0.7, h * y});
}

} // namespace

std::vector<NamedImage> entityImages() {
    return {
        {"note", {26, 26}, note},
    };
}
