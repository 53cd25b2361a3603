// The catalogue cards' pictures, light on the dark options panel: the map pin of "locate on map" (also the
// card's locate row, tinted grey there), the address-book card, the route's green and red flags, the eye
// that shows the route and the bin that resets it.
#include "Platform/Graphics/Path.h"
#include "tools/imagegen/NamedImages.h"

namespace {

// Six 28 by 28 pictures, each drawn by a function that places its points as fractions of the size
// it is given, so the shapes scale with it. catalogueCardImages() pairs each name with a size and
// a drawing function; the two flags share one function and differ only in the cloth's colour. This
// light grey paints everything but the pin's hole and the cloths.
const gfx::Color catalogueCardLight = gfx::Color::grey(0.85);

// A drop-shaped pin with a hole.
void location(gfx::Context& c, gfx::Size s) {
    double w = s.width, h = s.height;
    gfx::Path pin;
    pin.moveTo({w * 0.5, h * 0.92});
    // The right half mirrors the left: matching x fractions add up to 1, as 0.18 and 0.82, so a
    // change to one side needs its twin on the other.
    pin.curveTo({w * 0.3, h * 0.64}, {w * 0.18, h * 0.52}, {w * 0.18, h * 0.38});
    pin.curveTo({w * 0.18, h * 0.18}, {w * 0.34, h * 0.06}, {w * 0.5, h * 0.06});
    pin.curveTo({w * 0.66, h * 0.06}, {w * 0.82, h * 0.18}, {w * 0.82, h * 0.38});
    pin.curveTo({w * 0.82, h * 0.52}, {w * 0.7, h * 0.64}, {w * 0.5, h * 0.92});
    pin.close();
    c.save();
    c.setFillColor(catalogueCardLight);
    c.fill(pin);
    c.restore();
    c.save();
    // The hole is painted, not cut through, so under a multiplied tint it stays darker than the
    // pin, 0.35 against 0.85.
    c.setFillColor(gfx::Color::rgb(0.35, 0.35, 0.35));
    c.fillEllipse({w * 0.38, h * 0.26, w * 0.24, h * 0.24});
    c.restore();
}

// A card with a head and lines.
void idCard(gfx::Context& c, gfx::Size s) {
    double w = s.width, h = s.height;
    c.setStrokeColor(catalogueCardLight);
    c.setLineWidth(w * 0.07);
    c.stroke(gfx::Path::roundedRect({w * 0.08, h * 0.2, w * 0.84, h * 0.6}, w * 0.08));
    c.setFillColor(catalogueCardLight);
    c.fillEllipse({w * 0.2, h * 0.32, w * 0.18, h * 0.18});
    c.fill(gfx::Path::roundedRect({w * 0.16, h * 0.52, w * 0.26, h * 0.16}, w * 0.06));
    for (double y : {0.38, 0.5, 0.62})
        c.strokeLine({w * 0.52, h * y}, {w * 0.82, h * y});
}

void catalogueCardFlag(gfx::Context& c, gfx::Size s, gfx::Color color) {
    double w = s.width, h = s.height;
    c.setStrokeColor(catalogueCardLight);
    c.setLineWidth(w * 0.08);
    c.strokeLine({w * 0.22, h * 0.1}, {w * 0.22, h * 0.92});
    gfx::Path cloth;
    // The cloth starts at the pole's right edge: centre 0.22 plus half the 0.08 line width gives
    // 0.26.
    cloth.moveTo({w * 0.26, h * 0.12});
    cloth.quadCurveTo({w * 0.5, h * 0.02}, {w * 0.84, h * 0.14});
    cloth.lineTo({w * 0.84, h * 0.5});
    cloth.quadCurveTo({w * 0.5, h * 0.4}, {w * 0.26, h * 0.5});
    cloth.close();
    c.setFillColor(color);
    c.fill(cloth);
}

void eye(gfx::Context& c, gfx::Size s) {
    double w = s.width, h = s.height;
    gfx::Path lids;
    lids.moveTo({w * 0.06, h * 0.5});
    // A quadratic curve goes only halfway to its control point: from 0.5 towards 0.08 the upper
    // lid peaks at 0.29, which leaves room above the pupil's top at 0.36.
    lids.quadCurveTo({w * 0.5, h * 0.08}, {w * 0.94, h * 0.5});
    lids.quadCurveTo({w * 0.5, h * 0.92}, {w * 0.06, h * 0.5});
    lids.close();
    c.setStrokeColor(catalogueCardLight);
    c.setLineWidth(w * 0.07);
    c.stroke(lids);
    c.setFillColor(catalogueCardLight);
    c.fillEllipse({w * 0.36, h * 0.36, w * 0.28, h * 0.28});
}

void trash(gfx::Context& c, gfx::Size s) {
    double w = s.width, h = s.height;
    c.setStrokeColor(catalogueCardLight);
    c.setLineWidth(w * 0.07);
    c.strokeLine({w * 0.14, h * 0.22}, {w * 0.86, h * 0.22});
    c.strokeLine({w * 0.4, h * 0.12}, {w * 0.6, h * 0.12});
    c.stroke(gfx::Path::roundedRect({w * 0.24, h * 0.3, w * 0.52, h * 0.6}, w * 0.06));
    for (double x : {0.4, 0.6})
        c.strokeLine({w * x, h * 0.42}, {w * x, h * 0.78});
}

} // namespace

std::vector<NamedImage> catalogueCardImages() {
    // Drawing functions take only a context and a size, so the flags' lambdas supply the third
    // argument, the colour.
    return {
        {"location", {28, 28}, location},
        {"id-card", {28, 28}, idCard},
        {"greenFlag", {28, 28}, [](gfx::Context& c, gfx::Size s) { catalogueCardFlag(c, s, gfx::Color::rgb(0.2, 0.75, 0.35)); }},
        {"redFlag", {28, 28}, [](gfx::Context& c, gfx::Size s) { catalogueCardFlag(c, s, gfx::Color::rgb(0.85, 0.2, 0.2)); }},
        {"eye", {28, 28}, eye},
        {"trash", {28, 28}, trash},
    };
}
