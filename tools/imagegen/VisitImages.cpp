// The visit plan's pictures: the tools of the plan screen ("locate", "report"; its "note" is the entity
// screens'), drawn dark so that the screen can tint them; the options panel's "location-target" and "download", light on the dark panel; and
// the small media marks of a visit notes row (sound, photo, video, highlight).
#include "Platform/Graphics/Path.h"
#include "tools/imagegen/NamedImages.h"

#include <numbers>

namespace {

const gfx::Color visitDark = gfx::Color::grey(0.2);
const gfx::Color visitLight = gfx::Color::grey(0.85);

// A sheet with a folded corner and lines of writing.
void sheet(gfx::Context& c, gfx::Size s, gfx::Color color) {
    double w = s.width, h = s.height;
    c.setStrokeColor(color);
    c.setLineWidth(w * 0.06);
    c.setLineJoin(gfx::LineJoin::Round);
    gfx::Path outline;
    outline.moveTo({w * 0.2, h * 0.1});
    outline.lineTo({w * 0.62, h * 0.1});
    outline.lineTo({w * 0.8, h * 0.28});
    outline.lineTo({w * 0.8, h * 0.9});
    outline.lineTo({w * 0.2, h * 0.9});
    outline.close();
    c.stroke(outline);
    c.setLineCap(gfx::LineCap::Round);
    for (double y : {0.42, 0.57, 0.72})
        c.strokeLine({w * 0.32, h * y}, {w * 0.68, h * y});
}

// A map pin over a ring on the ground.
void pin(gfx::Context& c, gfx::Size s, gfx::Color color) {
    double w = s.width, h = s.height;
    c.setFillColor(color);
    c.fillEllipse({w * 0.26, h * 0.12, w * 0.48, h * 0.48});
    gfx::Path point;
    point.moveTo({w * 0.29, h * 0.44});
    point.lineTo({w * 0.71, h * 0.44});
    point.lineTo({w * 0.5, h * 0.84});
    point.close();
    c.fill(point);
    c.setFillColor(gfx::Color::clear());
    c.setStrokeColor(color);
    c.setLineWidth(w * 0.05);
    c.strokeEllipse({w * 0.2, h * 0.78, w * 0.6, h * 0.14});
    c.setFillColor(gfx::Color::white());
    c.fillEllipse({w * 0.42, h * 0.28, w * 0.16, h * 0.16});
}

// Cross hairs over a ring: the place to locate.
void target(gfx::Context& c, gfx::Size s) {
    double w = s.width, h = s.height;
    c.setStrokeColor(visitLight);
    c.setLineWidth(w * 0.08);
    c.strokeEllipse({w * 0.22, h * 0.22, w * 0.56, h * 0.56});
    c.setLineCap(gfx::LineCap::Round);
    c.strokeLine({w * 0.5, h * 0.06}, {w * 0.5, h * 0.3});
    c.strokeLine({w * 0.5, h * 0.7}, {w * 0.5, h * 0.94});
    c.strokeLine({w * 0.06, h * 0.5}, {w * 0.3, h * 0.5});
    c.strokeLine({w * 0.7, h * 0.5}, {w * 0.94, h * 0.5});
    c.setFillColor(visitLight);
    c.fillEllipse({w * 0.42, h * 0.42, w * 0.16, h * 0.16});
}

// An arrow down onto a tray.
void download(gfx::Context& c, gfx::Size s) {
    double w = s.width, h = s.height;
    c.setStrokeColor(visitLight);
    c.setLineWidth(w * 0.09);
    c.setLineCap(gfx::LineCap::Round);
    c.setLineJoin(gfx::LineJoin::Round);
    c.strokeLine({w * 0.5, h * 0.1}, {w * 0.5, h * 0.62});
    gfx::Path head;
    head.moveTo({w * 0.3, h * 0.44});
    head.lineTo({w * 0.5, h * 0.64});
    head.lineTo({w * 0.7, h * 0.44});
    c.stroke(head);
    gfx::Path tray;
    tray.moveTo({w * 0.14, h * 0.66});
    tray.lineTo({w * 0.14, h * 0.88});
    tray.lineTo({w * 0.86, h * 0.88});
    tray.lineTo({w * 0.86, h * 0.66});
    c.stroke(tray);
}

// A sheet with a tick: the report to send.
void report(gfx::Context& c, gfx::Size s) {
    sheet(c, s, visitDark);
    double w = s.width, h = s.height;
    c.setFillColor(gfx::Color::white());
    c.fillEllipse({w * 0.5, h * 0.56, w * 0.42, h * 0.42});
    c.setFillColor(visitDark);
    c.fillEllipse({w * 0.54, h * 0.6, w * 0.34, h * 0.34});
    c.setStrokeColor(gfx::Color::white());
    c.setLineWidth(w * 0.06);
    gfx::Path tick;
    tick.moveTo({w * 0.61, h * 0.77});
    tick.lineTo({w * 0.69, h * 0.85});
    tick.lineTo({w * 0.82, h * 0.69});
    c.stroke(tick);
}

void soundMark(gfx::Context& c, gfx::Size s) {
    double w = s.width, h = s.height;
    c.setFillColor(visitDark);
    c.fill(gfx::Path::roundedRect({w * 0.36, h * 0.08, w * 0.28, h * 0.5}, w * 0.14));
    c.setStrokeColor(visitDark);
    c.setLineWidth(w * 0.1);
    gfx::Path cup;
    cup.arc({w * 0.5, h * 0.44}, w * 0.26, 0, std::numbers::pi, true);
    c.stroke(cup);
    c.strokeLine({w * 0.5, h * 0.7}, {w * 0.5, h * 0.92});
}

void photoMark(gfx::Context& c, gfx::Size s) {
    double w = s.width, h = s.height;
    c.setFillColor(visitDark);
    gfx::Path body = gfx::Path::roundedRect({w * 0.06, h * 0.28, w * 0.88, h * 0.6}, w * 0.1);
    body.addRect({w * 0.34, h * 0.16, w * 0.32, h * 0.14});
    c.fill(body);
    c.setFillColor(gfx::Color::white());
    c.fillEllipse({w * 0.32, h * 0.38, w * 0.36, h * 0.36});
}

void videoMark(gfx::Context& c, gfx::Size s) {
    double w = s.width, h = s.height;
    c.setFillColor(visitDark);
    c.fill(gfx::Path::roundedRect({w * 0.04, h * 0.26, w * 0.62, h * 0.5}, w * 0.08));
    gfx::Path lens;
    lens.moveTo({w * 0.66, h * 0.5});
    lens.lineTo({w * 0.96, h * 0.28});
    lens.lineTo({w * 0.96, h * 0.72});
    lens.close();
    c.fill(lens);
}

// A marker stroke under a line of text.
void highlightMark(gfx::Context& c, gfx::Size s) {
    double w = s.width, h = s.height;
    c.setFillColor(gfx::Color::rgb(1, 0.9, 0.2));
    c.fill(gfx::Path::roundedRect({w * 0.04, h * 0.3, w * 0.92, h * 0.4}, w * 0.08));
    c.setStrokeColor(visitDark);
    c.setLineWidth(w * 0.1);
    c.setLineCap(gfx::LineCap::Round);
    c.strokeLine({w * 0.16, h * 0.5}, {w * 0.84, h * 0.5});
}

} // namespace

std::vector<NamedImage> visitImages() {
    return {
        {"locate", {32, 32}, [](gfx::Context& c, gfx::Size s) { pin(c, s, visitDark); }},
        {"report", {32, 32}, report},
        {"location-target", {28, 28}, target},
        {"download", {28, 28}, download},
        {"visit-note-audio", {14, 14}, soundMark},
        {"visit-note-picture", {14, 14}, photoMark},
        {"visit-note-video", {14, 14}, videoMark},
        {"visit-note-annotation", {14, 14}, highlightMark},
    };
}
