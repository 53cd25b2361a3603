// The catalogue lists' pictures: the visit button's states beside "full" (half, empty), the to-do marks of
// the visit lists, the stripes pattern of the category colours, and the partner tab.
#include "Platform/Graphics/Path.h"
#include "tools/imagegen/NamedImages.h"

namespace {

const gfx::Color green = gfx::Color::rgb(0.16, 0.6, 0.33);

// The outline of the disc that "full" fills, with its soft shadow below: the lists tint these pictures
// with one colour, so the three states differ by what is drawn, not by its colours.
gfx::Rect ring(gfx::Context& c, gfx::Size s) {
    gfx::Rect all{{0, 0}, s};
    gfx::Rect disc = all.insetBy(3, 3);
    c.setStrokeColor(gfx::Color::rgb(0, 0, 0, 0.25));
    c.setLineWidth(3);
    c.strokeEllipse(disc.offsetBy(0, 1));
    c.setStrokeColor(green);
    c.strokeEllipse(disc);
    return all.insetBy(4, 4);
}

// The left half of the disc filled: a category partly in the plan.
void half(gfx::Context& c, gfx::Size s) {
    gfx::Rect disc = ring(c, s);
    c.save();
    c.clip(gfx::Rect{disc.minX(), disc.minY(), disc.width() / 2, disc.height()});
    c.setFillColor(green);
    c.fillEllipse(disc);
    c.restore();
}

// Only the outline: nothing in the plan.
void empty(gfx::Context& c, gfx::Size s) {
    ring(c, s);
}

gfx::Rect box(gfx::Context& c, gfx::Size s) {
    gfx::Rect frame = gfx::Rect{{0, 0}, s}.insetBy(s.width * 0.15, s.height * 0.15);
    c.setStrokeColor(gfx::Color::white());
    c.setLineWidth(s.width * 0.08);
    c.stroke(gfx::Path::roundedRect(frame, s.width * 0.12));
    return frame;
}

void toDo(gfx::Context& c, gfx::Size s) {
    box(c, s);
}

void done(gfx::Context& c, gfx::Size s) {
    gfx::Rect frame = box(c, s);
    c.setLineWidth(s.width * 0.12);
    c.setLineCap(gfx::LineCap::Round);
    gfx::Path tick;
    tick.moveTo({frame.minX() + frame.width() * 0.2, frame.midY()});
    tick.lineTo({frame.minX() + frame.width() * 0.42, frame.maxY() - frame.height() * 0.2});
    tick.lineTo({frame.maxX() + frame.width() * 0.05, frame.minY() - frame.height() * 0.1});
    c.stroke(tick);
}

// Thin light diagonals that tile seamlessly over the colours.
void colorStripes(gfx::Context& c, gfx::Size s) {
    c.setStrokeColor(gfx::Color::rgb(1, 1, 1, 0.45));
    c.setLineWidth(1);
    for (double offset : {-s.width, 0.0, s.width})
        c.strokeLine({offset, s.height}, {offset + s.width, 0});
}

// Two linked rings.
void partners(gfx::Context& c, gfx::Size s) {
    double w = s.width, h = s.height;
    c.setStrokeColor(gfx::Color::white());
    c.setLineWidth(w * 0.09);
    c.strokeEllipse({w * 0.08, h * 0.25, w * 0.5, h * 0.5});
    c.strokeEllipse({w * 0.42, h * 0.25, w * 0.5, h * 0.5});
}

} // namespace

std::vector<NamedImage> catalogueImages() {
    return {
        {"half", {40, 40}, half},     {"empty", {40, 40}, empty},
        {"to-do", {24, 24}, toDo},    {"done", {24, 24}, done},
        {"colorStripes", {6, 6}, colorStripes}, {"partners", {30, 30}, partners},
    };
}
