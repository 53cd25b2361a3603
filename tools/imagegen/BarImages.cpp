// The bar buttons' and options' pictures every screen uses: the menu's house ("home"), the options panel's
// list ("list1"), the about button ("info"), an add button ("add"), the credits' next arrow ("arrow-right")
// and the locked event's padlock ("lock"), drawn in white so that the bar's tint gives them their colour; and
// the credits screen's mark ("credits"), in colour.
#include "Platform/Graphics/Path.h"
#include "tools/imagegen/NamedImages.h"

namespace {

const gfx::Color barWhite = gfx::Color::white();

void home(gfx::Context& c, gfx::Size s) {
    const double w = s.width, h = s.height;
    c.setFillColor(barWhite);
    gfx::Path roof;
    roof.moveTo({w * 0.5, h * 0.12});
    roof.lineTo({w * 0.92, h * 0.5});
    roof.lineTo({w * 0.08, h * 0.5});
    roof.close();
    c.fill(roof);
    gfx::Path walls = gfx::Path::roundedRect({w * 0.2, h * 0.46, w * 0.6, h * 0.42}, 0);
    c.fill(walls);
    // The door, cut out so that the bar shows through.
    c.setBlendMode(gfx::BlendMode::Clear);
    c.fill(gfx::Path::roundedRect({w * 0.42, h * 0.6, w * 0.16, h * 0.28}, 0));
    c.setBlendMode(gfx::BlendMode::Normal);
}

void list(gfx::Context& c, gfx::Size s) {
    const double w = s.width, h = s.height;
    c.setFillColor(barWhite);
    for (int row = 0; row < 3; ++row) {
        const double y = h * (0.22 + 0.25 * row);
        c.fill(gfx::Path::ellipse({w * 0.1, y, h * 0.12, h * 0.12}));
        c.fill(gfx::Path::roundedRect({w * 0.32, y + h * 0.015, w * 0.58, h * 0.09}, h * 0.045));
    }
}

void info(gfx::Context& c, gfx::Size s) {
    const double w = s.width, h = s.height;
    c.setStrokeColor(barWhite);
    c.setLineWidth(w * 0.08);
    c.stroke(gfx::Path::ellipse({w * 0.1, h * 0.1, w * 0.8, h * 0.8}));
    c.setFillColor(barWhite);
    c.fill(gfx::Path::ellipse({w * 0.44, h * 0.24, w * 0.12, h * 0.12}));
    c.fill(gfx::Path::roundedRect({w * 0.45, h * 0.42, w * 0.1, h * 0.34}, w * 0.03));
}

void add(gfx::Context& c, gfx::Size s) {
    const double w = s.width, h = s.height;
    c.setStrokeColor(barWhite);
    c.setLineWidth(w * 0.1);
    c.setLineCap(gfx::LineCap::Round);
    c.strokeLine({w * 0.5, h * 0.18}, {w * 0.5, h * 0.82});
    c.strokeLine({w * 0.18, h * 0.5}, {w * 0.82, h * 0.5});
}

void arrowRight(gfx::Context& c, gfx::Size s) {
    const double w = s.width, h = s.height;
    c.setStrokeColor(barWhite);
    c.setLineWidth(w * 0.1);
    c.setLineCap(gfx::LineCap::Round);
    c.strokeLine({w * 0.16, h * 0.5}, {w * 0.8, h * 0.5});
    c.strokeLine({w * 0.56, h * 0.24}, {w * 0.82, h * 0.5});
    c.strokeLine({w * 0.56, h * 0.76}, {w * 0.82, h * 0.5});
}

void lock(gfx::Context& c, gfx::Size s) {
    const double w = s.width, h = s.height;
    c.setStrokeColor(barWhite);
    c.setLineWidth(w * 0.1);
    c.stroke(gfx::Path::roundedRect({w * 0.3, h * 0.1, w * 0.4, h * 0.5}, w * 0.2));
    c.setFillColor(barWhite);
    c.fill(gfx::Path::roundedRect({w * 0.16, h * 0.42, w * 0.68, h * 0.5}, w * 0.08));
}

// The application's mark on the credits screen: a rounded tile with a map pin.
void credits(gfx::Context& c, gfx::Size s) {
    const double w = s.width, h = s.height;
    c.setFillColor(gfx::Color::rgb(0.12, 0.36, 0.62));
    c.fill(gfx::Path::roundedRect({0, 0, w, h}, w * 0.22));
    c.setFillColor(gfx::Color::white());
    gfx::Path pin;
    pin.moveTo({w * 0.5, h * 0.84});
    pin.curveTo({w * 0.3, h * 0.58}, {w * 0.26, h * 0.5}, {w * 0.26, h * 0.4});
    pin.curveTo({w * 0.26, h * 0.25}, {w * 0.37, h * 0.15}, {w * 0.5, h * 0.15});
    pin.curveTo({w * 0.63, h * 0.15}, {w * 0.74, h * 0.25}, {w * 0.74, h * 0.4});
    pin.curveTo({w * 0.74, h * 0.5}, {w * 0.7, h * 0.58}, {w * 0.5, h * 0.84});
    pin.close();
    c.fill(pin);
    c.setFillColor(gfx::Color::rgb(0.12, 0.36, 0.62));
    c.fill(gfx::Path::ellipse({w * 0.42, h * 0.32, w * 0.16, h * 0.16}));
}

} // namespace

std::vector<NamedImage> barImages() {
    return {
        {"home", {24, 24}, home},
        {"list1", {24, 24}, list},
        {"info", {24, 24}, info},
        {"add", {24, 24}, add},
        {"arrow-right", {24, 24}, arrowRight},
        {"lock", {16, 16}, lock},
        {"credits", {64, 64}, credits},
    };
}
