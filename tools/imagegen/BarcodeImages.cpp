// The barcode reader's pictures: the torch button, a bulb drawn in white so that the bar's tint gives it its
// colour; outlined when the torch is off, filled and shining when it is on.
#include "Platform/Graphics/Path.h"
#include "tools/imagegen/NamedImages.h"

#include <cmath>
#include <numbers>

namespace {

// The bulb's glass (a circle narrowing to a neck) and its base (two bars).
gfx::Path bulb(gfx::Size s) {
    double w = s.width, h = s.height;
    double radius = w * 0.26, cx = w / 2, cy = h * 0.4;
    gfx::Path glass;
    glass.moveTo({cx - radius * 0.55, cy + radius * 0.84});
    glass.arc({cx, cy}, radius, std::numbers::pi * 0.69, std::numbers::pi * 2.31, true);
    glass.lineTo({cx + radius * 0.55, h * 0.72});
    glass.lineTo({cx - radius * 0.55, h * 0.72});
    glass.close();
    return glass;
}

void drawBase(gfx::Context& c, gfx::Size s) {
    double w = s.width, h = s.height;
    c.setFillColor(gfx::Color::white());
    c.fill(gfx::Path::roundedRect({w * 0.37, h * 0.76, w * 0.26, h * 0.06}, w * 0.02));
    c.fill(gfx::Path::roundedRect({w * 0.4, h * 0.85, w * 0.2, h * 0.06}, w * 0.02));
}

void lightOff(gfx::Context& c, gfx::Size s) {
    c.setStrokeColor(gfx::Color::white());
    c.setLineWidth(s.width * 0.07);
    c.setLineJoin(gfx::LineJoin::Round);
    c.stroke(bulb(s));
    drawBase(c, s);
}

void lightOn(gfx::Context& c, gfx::Size s) {
    double w = s.width, h = s.height;
    c.setFillColor(gfx::Color::white());
    c.fill(bulb(s));
    drawBase(c, s);
    // Five short rays above the glass.
    c.setStrokeColor(gfx::Color::white());
    c.setLineWidth(w * 0.06);
    c.setLineCap(gfx::LineCap::Round);
    double cx = w / 2, cy = h * 0.4, inner = w * 0.34, outer = w * 0.45;
    for (double degrees : {-160.0, -125.0, -90.0, -55.0, -20.0}) {
        double a = degrees * std::numbers::pi / 180;
        c.strokeLine({cx + inner * std::cos(a), cy + inner * std::sin(a)},
                     {cx + outer * std::cos(a), cy + outer * std::sin(a)});
    }
}

} // namespace

std::vector<NamedImage> barcodeImages() {
    return {{"light-off", {22, 22}, lightOff}, {"light-on", {22, 22}, lightOn}};
}
