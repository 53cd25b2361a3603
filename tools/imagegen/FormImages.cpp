// The form screens' pictures: the close button of a modal form, a cross drawn in white so that the bar's tint
// gives it its colour.
#include "Platform/Graphics/Path.h"
#include "tools/imagegen/NamedImages.h"

namespace {

void drawClose(gfx::Context& c, gfx::Size s) {
    double w = s.width, h = s.height;
    c.setStrokeColor(gfx::Color::white());
    c.setLineWidth(w * 0.1);
    c.setLineCap(gfx::LineCap::Round);
    c.strokeLine({w * 0.22, h * 0.22}, {w * 0.78, h * 0.78});
    c.strokeLine({w * 0.78, h * 0.22}, {w * 0.22, h * 0.78});
}

} // namespace

std::vector<NamedImage> formImages() {
    return {{"close", {22, 22}, drawClose}};
}
