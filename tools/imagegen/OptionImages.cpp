// The options panel's pictures: the triangle beside a foldable group (pointing right; the panel turns it
// down while the group is open) and the check mark of a selected option, light on the dark panel.
#include "Platform/Graphics/Path.h"
#include "tools/imagegen/NamedImages.h"

namespace {

const gfx::Color optionLight = gfx::Color::grey(0.85);

void disclosureTriangle(gfx::Context& c, gfx::Size s) {
    double w = s.width, h = s.height;
    gfx::Path triangle;
    triangle.moveTo({w * 0.3, h * 0.2});
    triangle.lineTo({w * 0.78, h * 0.5});
    triangle.lineTo({w * 0.3, h * 0.8});
    triangle.close();
    c.setFillColor(optionLight);
    c.fill(triangle);
}

void yes(gfx::Context& c, gfx::Size s) {
    double w = s.width, h = s.height;
    gfx::Path tick;
    tick.moveTo({w * 0.18, h * 0.54});
    tick.lineTo({w * 0.42, h * 0.76});
    tick.lineTo({w * 0.84, h * 0.24});
    c.setStrokeColor(optionLight);
    c.setLineWidth(w * 0.12);
    c.setLineCap(gfx::LineCap::Round);
    c.setLineJoin(gfx::LineJoin::Round);
    c.stroke(tick);
}

} // namespace

std::vector<NamedImage> optionImages() {
    return {
        {"disclosureTriangle", {16, 16}, disclosureTriangle},
        {"yes", {20, 20}, yes},
    };
}
