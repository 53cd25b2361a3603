// The sound recorder's buttons: previous, play, pause, stop, next, record and the arrow that flips the row
// back, drawn in black (the recorder tints them).
#include "Platform/Graphics/Path.h"
#include "tools/imagegen/NamedImages.h"

#include <numbers>

namespace {

// Paints seven glyphs in one opaque ink, each placed by fractions of the size passed in, so a
// glyph scales with its table entry. The table at the end pairs a name and a size with a drawing
// function; the two skip buttons share one routine that mirrors itself, and the triangles come
// from one helper.
const gfx::Color ink = gfx::Color::black();

// Corner order is free: mirroring in skip reverses the winding, but each triangle is filled on its
// own, so the result is the same.
gfx::Path triangle(gfx::Point a, gfx::Point b, gfx::Point c) {
    gfx::Path path;
    path.moveTo(a);
    path.lineTo(b);
    path.lineTo(c);
    path.close();
    return path;
}

void drawPlay(gfx::Context& c, gfx::Size s) {
    double w = s.width, h = s.height;
    c.setFillColor(ink);
    c.fill(triangle({w * 0.3, h * 0.2}, {w * 0.8, h * 0.5}, {w * 0.3, h * 0.8}));
}

void drawPause(gfx::Context& c, gfx::Size s) {
    double w = s.width, h = s.height;
    // The bars span 0.27 to 0.43 and 0.57 to 0.73 of the width, symmetric about the middle.
    c.setFillColor(ink);
    c.fillRect({w * 0.27, h * 0.22, w * 0.16, h * 0.56});
    c.fillRect({w * 0.57, h * 0.22, w * 0.16, h * 0.56});
}

void drawStop(gfx::Context& c, gfx::Size s) {
    double w = s.width, h = s.height;
    c.setFillColor(ink);
    c.fillRect({w * 0.25, h * 0.25, w * 0.5, h * 0.5});
}

void drawRecord(gfx::Context& c, gfx::Size s) {
    double w = s.width, h = s.height;
    c.setFillColor(ink);
    c.fillEllipse({w * 0.22, h * 0.22, w * 0.56, h * 0.56});
}

// Two triangles and a bar, pointing one way or the other.
void skip(gfx::Context& c, gfx::Size s, bool forward) {
    double w = s.width, h = s.height;
    // Mirrors a fraction across the vertical centre line: at width 30, 0.15 gives 4.5 forward and
    // 25.5 backward.
    auto x = [&](double at) { return forward ? w * at : w * (1 - at); };
    c.setFillColor(ink);
    c.fill(triangle({x(0.15), h * 0.25}, {x(0.45), h * 0.5}, {x(0.15), h * 0.75}));
    c.fill(triangle({x(0.45), h * 0.25}, {x(0.75), h * 0.5}, {x(0.45), h * 0.75}));
    // A rectangle starts at its left edge, so the mirrored bar begins at 1 - 0.75 - 0.08 = 0.17
    // and ends at 0.25, touching the mirrored tip.
    double bar = forward ? w * 0.75 : w * 0.17;
    c.fillRect({bar, h * 0.25, w * 0.08, h * 0.5});
}

void drawPrevious(gfx::Context& c, gfx::Size s) {
    skip(c, s, false);
}

void drawNext(gfx::Context& c, gfx::Size s) {
    skip(c, s, true);
}

// A curved arrow turning back to the left.
void drawFlipBack(gfx::Context& c, gfx::Size s) {
    double w = s.width, h = s.height;
    c.setStrokeColor(ink);
    c.setLineWidth(w * 0.09);
    c.setLineCap(gfx::LineCap::Round);
    gfx::Path curve;
    // The radius follows the width, so only in a square image does the arc run from height 0.3,
    // the middle of the arrowhead's base, to 0.8, where the line continues level.
    curve.arc({w * 0.5, h * 0.55}, w * 0.25, -std::numbers::pi / 2, std::numbers::pi / 2, true);
    curve.lineTo({w * 0.3, h * 0.8});
    c.stroke(curve);
    c.setFillColor(ink);
    c.fill(triangle({w * 0.22, h * 0.3}, {w * 0.5, h * 0.12}, {w * 0.5, h * 0.48}));
}

} // namespace

std::vector<NamedImage> recorderImages() {
    return {{"previous", {30, 30}, drawPrevious}, {"play", {30, 30}, drawPlay}, {"pause", {30, 30}, drawPause},
            {"stop", {30, 30}, drawStop},         {"next", {30, 30}, drawNext}, {"record", {30, 30}, drawRecord},
            {"flip-back", {30, 30}, drawFlipBack}};
}
