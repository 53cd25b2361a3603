// The cards' pictures: the note and share entries of the options panel, light on the dark panel, and the
// visit-plan star of the panel's entry and of the card's visit row, full (in the plan) or empty, drawn in
// white for the row so that its tint gives the star its colour exactly.
#include "Platform/Graphics/Path.h"
#include "tools/imagegen/NamedImages.h"

#include <cmath>
#include <numbers>

namespace {

const gfx::Color cardLight = gfx::Color::grey(0.85);

// A pencil over a sheet.
void compose(gfx::Context& c, gfx::Size s) {
    double w = s.width, h = s.height;
    c.setStrokeColor(cardLight);
    c.setLineWidth(w * 0.07);
    c.setLineJoin(gfx::LineJoin::Round);
    c.stroke(gfx::Path::roundedRect({w * 0.12, h * 0.2, w * 0.62, h * 0.68}, w * 0.06));
    gfx::Path pencil;
    pencil.moveTo({w * 0.42, h * 0.62});
    pencil.lineTo({w * 0.46, h * 0.48});
    pencil.lineTo({w * 0.82, h * 0.12});
    pencil.lineTo({w * 0.92, h * 0.22});
    pencil.lineTo({w * 0.56, h * 0.58});
    pencil.close();
    c.setFillColor(cardLight);
    c.fill(pencil);
}

// Three linked dots.
void share(gfx::Context& c, gfx::Size s) {
    double w = s.width, h = s.height;
    gfx::Point a{w * 0.24, h * 0.5}, b{w * 0.74, h * 0.24}, d{w * 0.74, h * 0.76};
    c.setStrokeColor(cardLight);
    c.setLineWidth(w * 0.07);
    c.strokeLine(a, b);
    c.strokeLine(a, d);
    c.setFillColor(cardLight);
    double r = w * 0.12;
    for (gfx::Point p : {a, b, d})
        c.fillEllipse({p.x - r, p.y - r, 2 * r, 2 * r});
}

gfx::Path cardStar(gfx::Size s) {
    double cx = s.width / 2, cy = s.height * 0.53, outer = s.width * 0.46, inner = outer * 0.42;
    gfx::Path path;
    for (int i = 0; i < 10; ++i) {
        double angle = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
        double r = i % 2 ? inner : outer;
        gfx::Point p{cx + r * std::cos(angle), cy + r * std::sin(angle)};
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    path.close();
    return path;
}

void fullStar(gfx::Context& c, gfx::Size s, gfx::Color color) {
    c.setFillColor(color);
    c.fill(cardStar(s));
}

void emptyStar(gfx::Context& c, gfx::Size s, gfx::Color color) {
    c.setStrokeColor(color);
    c.setLineWidth(s.width * 0.07);
    c.setLineJoin(gfx::LineJoin::Round);
    c.stroke(cardStar(s));
}

} // namespace

std::vector<NamedImage> cardImages() {
    const gfx::Color white = gfx::Color::white();
    return {
        {"compose", {28, 28}, compose},
        {"share", {28, 28}, share},
        {"full-option", {28, 28}, [](gfx::Context& c, gfx::Size s) { fullStar(c, s, cardLight); }},
        {"empty-option", {28, 28}, [](gfx::Context& c, gfx::Size s) { emptyStar(c, s, cardLight); }},
        {"full-small", {22, 22}, [white](gfx::Context& c, gfx::Size s) { fullStar(c, s, white); }},
        {"empty-small", {22, 22}, [white](gfx::Context& c, gfx::Size s) { emptyStar(c, s, white); }},
    };
}
