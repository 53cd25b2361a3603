// The content screens' pictures: the dot of an unread notification (and its place kept once read), the
// arrow that opens a news item's comments, the "i" of the information tab, the arrow of the directions tab and
// the directions map's controls (full screen, its targets and its types), drawn in white so that a tint or the
// dark controls give them their colour.
#include "Platform/Graphics/Path.h"
#include "tools/imagegen/NamedImages.h"

namespace {

const gfx::Color contentWhite = gfx::Color::white();

void dot(gfx::Context& c, gfx::Size s) {
    double d = s.width * 0.5;
    c.setFillColor(contentWhite);
    c.fill(gfx::Path::roundedRect({(s.width - d) / 2, (s.height - d) / 2, d, d}, d / 2));
}

// An arrow pointing up, over a bar.
void arrowUp(gfx::Context& c, gfx::Size s) {
    double w = s.width, h = s.height;
    gfx::Path head;
    head.moveTo({w * 0.5, h * 0.12});
    head.lineTo({w * 0.84, h * 0.5});
    head.lineTo({w * 0.16, h * 0.5});
    head.close();
    c.setFillColor(contentWhite);
    c.fill(head);
    c.fill(gfx::Path::roundedRect({w * 0.4, h * 0.46, w * 0.2, h * 0.3}, 0));
    c.fill(gfx::Path::roundedRect({w * 0.16, h * 0.8, w * 0.68, h * 0.08}, h * 0.04));
}

// A ring with an "i" in it.
void information(gfx::Context& c, gfx::Size s) {
    double w = s.width, h = s.height;
    c.setStrokeColor(contentWhite);
    c.setLineWidth(w * 0.08);
    c.stroke(gfx::Path::roundedRect({w * 0.08, h * 0.08, w * 0.84, h * 0.84}, w * 0.42));
    c.setFillColor(contentWhite);
    c.fill(gfx::Path::roundedRect({w * 0.45, h * 0.24, w * 0.1, h * 0.1}, w * 0.05));
    c.fill(gfx::Path::roundedRect({w * 0.45, h * 0.42, w * 0.1, h * 0.34}, w * 0.02));
}

// An arrow heading up and right, as a compass needle.
void navigationArrow(gfx::Context& c, gfx::Size s) {
    double w = s.width, h = s.height;
    gfx::Path arrow;
    arrow.moveTo({w * 0.86, h * 0.14});
    arrow.lineTo({w * 0.56, h * 0.86});
    arrow.lineTo({w * 0.46, h * 0.54});
    arrow.lineTo({w * 0.14, h * 0.44});
    arrow.close();
    c.setFillColor(contentWhite);
    c.fill(arrow);
}

// Four corners pointing out (entering full screen) or in (leaving it).
void fullScreenCorners(gfx::Context& c, gfx::Size s, bool out) {
    double w = s.width, h = s.height, a = w * 0.18, b = w * 0.4;
    c.setStrokeColor(contentWhite);
    c.setLineWidth(w * 0.09);
    for (int corner = 0; corner < 4; ++corner) {
        double sx = corner % 2 ? -1 : 1, sy = corner / 2 ? -1 : 1;
        double cx = corner % 2 ? w - a : a, cy = corner / 2 ? h - a : a;
        gfx::Path lines;
        if (out) {
            lines.moveTo({cx, cy + sy * (b - a)});
            lines.lineTo({cx, cy});
            lines.lineTo({cx + sx * (b - a), cy});
        } else {
            double ix = cx + sx * (b - a), iy = cy + sy * (b - a);
            lines.moveTo({ix, cy});
            lines.lineTo({ix, iy});
            lines.lineTo({cx, iy});
        }
        c.stroke(lines);
    }
}

void enterFullScreen(gfx::Context& c, gfx::Size s) { fullScreenCorners(c, s, true); }
void exitFullScreen(gfx::Context& c, gfx::Size s) { fullScreenCorners(c, s, false); }

// A flag on its pole: the venue.
void flag(gfx::Context& c, gfx::Size s) {
    double w = s.width, h = s.height;
    c.setFillColor(contentWhite);
    c.fill(gfx::Path::roundedRect({w * 0.24, h * 0.12, w * 0.08, h * 0.78}, 0));
    gfx::Path cloth;
    cloth.moveTo({w * 0.32, h * 0.14});
    cloth.lineTo({w * 0.82, h * 0.28});
    cloth.lineTo({w * 0.32, h * 0.48});
    cloth.close();
    c.fill(cloth);
}

// A post with two boards pointing apart: the venue and the user together.
void signpost(gfx::Context& c, gfx::Size s) {
    double w = s.width, h = s.height;
    c.setFillColor(contentWhite);
    c.fill(gfx::Path::roundedRect({w * 0.46, h * 0.1, w * 0.08, h * 0.8}, 0));
    gfx::Path right;
    right.moveTo({w * 0.5, h * 0.18});
    right.lineTo({w * 0.78, h * 0.18});
    right.lineTo({w * 0.88, h * 0.28});
    right.lineTo({w * 0.78, h * 0.38});
    right.lineTo({w * 0.5, h * 0.38});
    right.close();
    c.fill(right);
    gfx::Path left;
    left.moveTo({w * 0.5, h * 0.46});
    left.lineTo({w * 0.22, h * 0.46});
    left.lineTo({w * 0.12, h * 0.56});
    left.lineTo({w * 0.22, h * 0.66});
    left.lineTo({w * 0.5, h * 0.66});
    left.close();
    c.fill(left);
}

// A folded paper map: the standard map.
void foldedMap(gfx::Context& c, gfx::Size s) {
    double w = s.width, h = s.height;
    gfx::Path paper;
    paper.moveTo({w * 0.1, h * 0.24});
    paper.lineTo({w * 0.36, h * 0.14});
    paper.lineTo({w * 0.64, h * 0.24});
    paper.lineTo({w * 0.9, h * 0.14});
    paper.lineTo({w * 0.9, h * 0.76});
    paper.lineTo({w * 0.64, h * 0.86});
    paper.lineTo({w * 0.36, h * 0.76});
    paper.lineTo({w * 0.1, h * 0.86});
    paper.close();
    c.setStrokeColor(contentWhite);
    c.setLineWidth(w * 0.07);
    c.stroke(paper);
    c.strokeLine({w * 0.36, h * 0.14}, {w * 0.36, h * 0.76});
    c.strokeLine({w * 0.64, h * 0.24}, {w * 0.64, h * 0.86});
}

// A globe with its meridian and parallels: the satellite map, and with a road across it the hybrid one.
void globe(gfx::Context& c, gfx::Size s) {
    double w = s.width, h = s.height;
    c.setStrokeColor(contentWhite);
    c.setLineWidth(w * 0.07);
    c.strokeEllipse({w * 0.14, h * 0.14, w * 0.72, h * 0.72});
    c.strokeEllipse({w * 0.34, h * 0.14, w * 0.32, h * 0.72});
    c.strokeLine({w * 0.14, h * 0.5}, {w * 0.86, h * 0.5});
}

void hybrid(gfx::Context& c, gfx::Size s) {
    globe(c, s);
    c.setLineWidth(s.width * 0.12);
    c.strokeLine({s.width * 0.1, s.height * 0.9}, {s.width * 0.9, s.height * 0.1});
}

} // namespace

std::vector<NamedImage> contentImages() {
    return {
        {"unreadIndicator", {16, 16}, dot},
        {"readIndicator", {16, 16}, dot},
        {"arrow-up", {24, 24}, arrowUp},
        {"informations", {30, 30}, information},
        {"navigation", {30, 30}, navigationArrow},
        {"enter-fullscreen", {20, 20}, enterFullScreen},
        {"exit-fullscreen", {20, 20}, exitFullScreen},
        {"flag", {22, 22}, flag},
        {"signpost", {22, 22}, signpost},
        {"map", {22, 22}, foldedMap},
        {"globe", {22, 22}, globe},
        {"hybrid", {22, 22}, hybrid},
    };
}
