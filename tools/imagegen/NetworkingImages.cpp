// The networking home's entries: the received cards ("encounters"), the messages ("msge"), the attendees at
// the venue ("whothere") and those who plan to come ("whogo"); the own card ("businesscard") is drawn with
// the network list's pictures.
#include "Platform/Graphics/Path.h"
#include "tools/imagegen/NamedImages.h"

#include <algorithm>

namespace {

const gfx::Color blue = gfx::Color::rgb(0.25, 0.45, 0.7);

// A head and shoulders with its centre at (x, y) of the unit square.
void person(gfx::Context& c, gfx::Size s, double x, double y, double scale, const gfx::Color& colour) {
    double w = s.width, h = s.height;
    c.setFillColor(colour);
    double head = 0.22 * scale;
    c.fillEllipse({w * (x - head / 2), h * (y - 0.28 * scale), w * head, h * head});
    c.fill(gfx::Path::roundedRect(
        {w * (x - 0.2 * scale), h * (y + 0.0 * scale), w * 0.4 * scale, h * 0.3 * scale}, w * 0.14 * scale));
}

// Two cards, one over the other, turned apart.
void encounters(gfx::Context& c, gfx::Size s) {
    double w = s.width, h = s.height;
    for (int i = 0; i < 2; ++i) {
        c.save();
        c.translate(w / 2, h / 2);
        c.rotate(i == 0 ? -0.25 : 0.12);
        gfx::Rect card{-w * 0.4, -h * 0.26, w * 0.8, h * 0.5};
        c.setFillColor(gfx::Color::rgb(0.96, 0.96, 0.94));
        c.fill(gfx::Path::roundedRect(card, w * 0.07));
        c.setStrokeColor(gfx::Color::grey(0.45));
        c.setLineWidth(std::max(1.0, w * 0.04));
        c.stroke(gfx::Path::roundedRect(card, w * 0.07));
        if (i == 1) {
            c.setFillColor(blue);
            c.fillEllipse({-w * 0.3, -h * 0.16, w * 0.18, h * 0.18});
            c.setStrokeColor(gfx::Color::grey(0.55));
            c.setLineCap(gfx::LineCap::Round);
            for (double y : {-0.1, 0.04, 0.16})
                c.strokeLine({-w * 0.04, h * y}, {w * 0.28, h * y});
        }
        c.restore();
    }
}

// A speech bubble with three dots.
void messages(gfx::Context& c, gfx::Size s) {
    double w = s.width, h = s.height;
    c.setFillColor(blue);
    c.fill(gfx::Path::roundedRect({w * 0.06, h * 0.14, w * 0.88, h * 0.58}, w * 0.18));
    gfx::Path tail;
    tail.moveTo({w * 0.26, h * 0.66});
    tail.lineTo({w * 0.2, h * 0.9});
    tail.lineTo({w * 0.48, h * 0.68});
    tail.close();
    c.fill(tail);
    c.setFillColor(gfx::Color::white());
    for (double x : {0.3, 0.5, 0.7})
        c.fillEllipse({w * (x - 0.06), h * 0.37, w * 0.12, h * 0.12});
}

// A map pin with a person beside it.
void whoThere(gfx::Context& c, gfx::Size s) {
    double w = s.width, h = s.height;
    c.setFillColor(gfx::Color::rgb(0.85, 0.3, 0.25));
    gfx::Path pin;
    pin.moveTo({w * 0.3, h * 0.94});
    pin.lineTo({w * 0.1, h * 0.5});
    pin.lineTo({w * 0.5, h * 0.5});
    pin.close();
    c.fill(pin);
    c.fillEllipse({w * 0.08, h * 0.12, w * 0.44, h * 0.44});
    c.setFillColor(gfx::Color::white());
    c.fillEllipse({w * 0.21, h * 0.25, w * 0.18, h * 0.18});
    person(c, s, 0.72, 0.58, 0.9, blue);
}

// Three people, the middle one ahead, and an arrow to the right above them.
void whoGo(gfx::Context& c, gfx::Size s) {
    double w = s.width, h = s.height;
    person(c, s, 0.28, 0.66, 0.7, gfx::Color::grey(0.6));
    person(c, s, 0.72, 0.66, 0.7, gfx::Color::grey(0.6));
    person(c, s, 0.5, 0.7, 0.9, blue);
    c.setStrokeColor(gfx::Color::rgb(0.2, 0.6, 0.3));
    c.setLineWidth(std::max(1.0, w * 0.07));
    c.setLineCap(gfx::LineCap::Round);
    c.setLineJoin(gfx::LineJoin::Round);
    c.strokeLine({w * 0.2, h * 0.14}, {w * 0.8, h * 0.14});
    gfx::Path head;
    head.moveTo({w * 0.66, h * 0.04});
    head.lineTo({w * 0.8, h * 0.14});
    head.lineTo({w * 0.66, h * 0.24});
    c.stroke(head);
}

} // namespace

std::vector<NamedImage> networkingImages() {
    return {
        {"encounters", {32, 32}, encounters},
        {"msge", {32, 32}, messages},
        {"whothere", {32, 32}, whoThere},
        {"whogo", {32, 32}, whoGo},
    };
}
