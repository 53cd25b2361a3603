// The note screen's pictures: the buttons of its left column (star, text, microphone, camera, film camera,
// marker), drawn in white on the dark column; the lit and dark stars of the rating; the round delete cross of
// tiles and tags; the arrow of the empty note pointing at the column; the sound tile's picture.
#include "Platform/Graphics/Path.h"
#include "tools/imagegen/NamedImages.h"

#include <cmath>
#include <numbers>

namespace {

const gfx::Color noteWhite = gfx::Color::white();

gfx::Path starPath(gfx::Rect r) {
    gfx::Path path;
    gfx::Point c{r.midX(), r.midY() + r.height() * 0.05};
    double outer = std::min(r.width(), r.height()) * 0.5, inner = outer * 0.42;
    for (int i = 0; i < 10; ++i) {
        double angle = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
        double radius = i % 2 ? inner : outer;
        gfx::Point p{c.x + radius * std::cos(angle), c.y + radius * std::sin(angle)};
        i ? path.lineTo(p) : path.moveTo(p);
    }
    path.close();
    return path;
}

void star(gfx::Context& c, gfx::Size s) {
    c.setFillColor(noteWhite);
    c.fill(starPath(gfx::Rect{{0, 0}, s}.insetBy(s.width * 0.18, s.height * 0.18)));
}

// A rating star, filled and outlined.
void ratingStar(gfx::Context& c, gfx::Size s, gfx::Color fill, gfx::Color outline) {
    gfx::Path path = starPath(gfx::Rect{{0, 0}, s}.insetBy(1.5, 1.5));
    c.setFillColor(fill);
    c.fill(path);
    c.setStrokeColor(outline);
    c.setLineWidth(1.2);
    c.setLineJoin(gfx::LineJoin::Round);
    c.stroke(path);
}

void starOn(gfx::Context& c, gfx::Size s) {
    ratingStar(c, s, gfx::Color::rgb(1, 0.78, 0.1), gfx::Color::rgb(0.8, 0.52, 0));
}

void starOff(gfx::Context& c, gfx::Size s) {
    ratingStar(c, s, gfx::Color::rgb(0.82, 0.82, 0.82), gfx::Color::rgb(0.55, 0.55, 0.55));
}

// Lines of writing under a pencil stroke.
void text(gfx::Context& c, gfx::Size s) {
    double w = s.width, h = s.height;
    c.setStrokeColor(noteWhite);
    c.setLineWidth(w * 0.08);
    c.setLineCap(gfx::LineCap::Round);
    for (int i = 0; i < 3; ++i)
        c.strokeLine({w * 0.2, h * (0.3 + i * 0.2)}, {w * (i == 2 ? 0.55 : 0.8), h * (0.3 + i * 0.2)});
}

void microphone(gfx::Context& c, gfx::Size s) {
    double w = s.width, h = s.height;
    c.setFillColor(noteWhite);
    c.fill(gfx::Path::roundedRect({w * 0.38, h * 0.12, w * 0.24, h * 0.46}, w * 0.12));
    c.setStrokeColor(noteWhite);
    c.setLineWidth(w * 0.07);
    c.setLineCap(gfx::LineCap::Round);
    gfx::Path cup;
    cup.arc({w * 0.5, h * 0.45}, w * 0.22, 0, std::numbers::pi, true);
    c.stroke(cup);
    c.strokeLine({w * 0.5, h * 0.67}, {w * 0.5, h * 0.84});
    c.strokeLine({w * 0.36, h * 0.86}, {w * 0.64, h * 0.86});
}

void camera(gfx::Context& c, gfx::Size s) {
    double w = s.width, h = s.height;
    gfx::Path body = gfx::Path::roundedRect({w * 0.12, h * 0.3, w * 0.76, h * 0.5}, w * 0.08);
    body.addRect({w * 0.36, h * 0.22, w * 0.28, h * 0.1});
    c.setFillColor(noteWhite);
    c.fill(body);
    c.setFillColor(gfx::Color::rgb(0.3, 0.3, 0.3));
    c.fillEllipse({w * 0.36, h * 0.39, w * 0.28, w * 0.28});
}

// A film camera: a body and the triangle of its lens.
void facetime(gfx::Context& c, gfx::Size s) {
    double w = s.width, h = s.height;
    c.setFillColor(noteWhite);
    c.fill(gfx::Path::roundedRect({w * 0.1, h * 0.32, w * 0.55, h * 0.38}, w * 0.06));
    gfx::Path lens;
    lens.moveTo({w * 0.66, h * 0.51});
    lens.lineTo({w * 0.9, h * 0.34});
    lens.lineTo({w * 0.9, h * 0.68});
    lens.close();
    c.fill(lens);
}

// A highlighter: its slanted body and the coloured stroke it leaves.
void marker(gfx::Context& c, gfx::Size s) {
    double w = s.width, h = s.height;
    c.setFillColor(gfx::Color::rgb(1, 1, 0.4));
    c.fillRect({w * 0.12, h * 0.78, w * 0.76, h * 0.1});
    c.save();
    c.translate(w * 0.5, h * 0.42);
    c.rotate(std::numbers::pi / 4);
    c.setFillColor(noteWhite);
    c.fill(gfx::Path::roundedRect({-w * 0.1, -h * 0.3, w * 0.2, h * 0.48}, w * 0.04));
    gfx::Path tip;
    tip.moveTo({-w * 0.1, h * 0.2});
    tip.lineTo({w * 0.1, h * 0.2});
    tip.lineTo({0, h * 0.34});
    tip.close();
    c.fill(tip);
    c.restore();
}

// A red disc with a white cross, ringed in white so that it reads over pictures.
void closeRound(gfx::Context& c, gfx::Size s) {
    double w = s.width, h = s.height;
    gfx::Rect disc = gfx::Rect{{0, 0}, s}.insetBy(w * 0.12, h * 0.12);
    c.setFillColor(noteWhite);
    c.fillEllipse(disc);
    c.setFillColor(gfx::Color::rgb(0.85, 0.16, 0.14));
    c.fillEllipse(disc.insetBy(w * 0.06, h * 0.06));
    c.setStrokeColor(noteWhite);
    c.setLineWidth(w * 0.09);
    c.setLineCap(gfx::LineCap::Round);
    c.strokeLine({w * 0.37, h * 0.37}, {w * 0.63, h * 0.63});
    c.strokeLine({w * 0.63, h * 0.37}, {w * 0.37, h * 0.63});
}

// A curved arrow that points left, towards the buttons of the column; drawn black, tinted by the screen.
void emptyArrow(gfx::Context& c, gfx::Size s) {
    double w = s.width, h = s.height;
    c.setStrokeColor(gfx::Color::black());
    c.setLineWidth(2.5);
    c.setLineCap(gfx::LineCap::Round);
    gfx::Path curve;
    curve.moveTo({w * 0.9, h * 0.9});
    curve.quadCurveTo({w * 0.85, h * 0.2}, {w * 0.15, h * 0.2});
    c.stroke(curve);
    gfx::Path head;
    head.moveTo({w * 0.32, h * 0.06});
    head.lineTo({w * 0.12, h * 0.2});
    head.lineTo({w * 0.32, h * 0.34});
    c.setLineJoin(gfx::LineJoin::Round);
    c.stroke(head);
}

// A square of the tile's colour (drawn black, so that the colour tints it) with a loudspeaker and its sound
// waves cut out of its upper part; the sound's duration is written in white over the lower part.
void sound(gfx::Context& c, gfx::Size s) {
    double w = s.width, h = s.height;
    c.setFillColor(gfx::Color::black());
    c.fillRect({0, 0, w, h});
    c.setBlendMode(gfx::BlendMode::Clear);
    double mid = h * 0.4;
    gfx::Path speaker;
    speaker.moveTo({w * 0.2, mid - h * 0.1});
    speaker.lineTo({w * 0.34, mid - h * 0.1});
    speaker.lineTo({w * 0.5, mid - h * 0.24});
    speaker.lineTo({w * 0.5, mid + h * 0.24});
    speaker.lineTo({w * 0.34, mid + h * 0.1});
    speaker.lineTo({w * 0.2, mid + h * 0.1});
    speaker.close();
    c.fill(speaker);
    c.setLineWidth(w * 0.05);
    c.setLineCap(gfx::LineCap::Round);
    for (double r : {0.1, 0.2}) {
        // The short arc on the loudspeaker's open side.
        gfx::Path wave;
        wave.moveTo({w * 0.52 + w * r * std::cos(-std::numbers::pi / 4), mid + w * r * std::sin(-std::numbers::pi / 4)});
        wave.arc({w * 0.52, mid}, w * r, -std::numbers::pi / 4, std::numbers::pi / 4, true);
        c.stroke(wave);
    }
    c.setBlendMode(gfx::BlendMode::Normal);
}

} // namespace

std::vector<NamedImage> noteImages() {
    return {{"star", {30, 30}, star},
            {"text", {30, 30}, text},
            {"microphone", {30, 30}, microphone},
            {"camera", {30, 30}, camera},
            {"facetime", {30, 30}, facetime},
            {"marker", {30, 30}, marker},
            {"close-round", {30, 30}, closeRound},
            {"emptyArrow", {48, 40}, emptyArrow},
            {"starOn", {34, 34}, starOn},
            {"starOff", {34, 34}, starOff},
            {"sound", {75, 75}, sound}};
}
