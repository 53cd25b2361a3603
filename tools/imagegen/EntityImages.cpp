// The entity screens' pictures: the note of a note action's button (a sheet with lines) and the filter menu's
// bar button, drawn in white for the dark bars and buttons.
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

// The filter menu's bar button: a triangle pointing down under a bar.
void dropdown(gfx::Context& c, gfx::Size s) {
    double w = s.width, h = s.height;
    c.setFillColor(gfx::Color::white());
    c.fill(gfx::Path::roundedRect({w * 0.2, h * 0.24, w * 0.6, h * 0.1}, h * 0.04));
    gfx::Path triangle;
    triangle.moveTo({w * 0.2, h * 0.44});
    triangle.lineTo({w * 0.8, h * 0.44});
    triangle.lineTo({w * 0.5, h * 0.78});
    triangle.close();
    c.fill(triangle);
}

} // namespace

std::vector<NamedImage> entityImages() {
    return {
        {"note", {26, 26}, note},
        {"dropdown", {30, 30}, dropdown},
    };
}
