// The network list's pictures: the three outside networks as white marks that the list tints with each
// network's colour, the business card of the event's own accounts and the badge kinds, and Xing's mark.
#include "Platform/Graphics/Path.h"
#include "tools/imagegen/NamedImages.h"

namespace {

const gfx::Color identityWhite = gfx::Color::white();

// A white tile with rounded corners; the mark is cut out of it, so the tint shows around a see-through mark.
void identityTile(gfx::Context& c, gfx::Size s) {
    c.setFillColor(identityWhite);
    c.fill(gfx::Path::roundedRect(gfx::Rect{{0, 0}, s}.insetBy(s.width * 0.06, s.height * 0.06), s.width * 0.2));
    c.setBlendMode(gfx::BlendMode::DestinationOut);
    c.setStrokeColor(gfx::Color::black());
    c.setFillColor(gfx::Color::black());
    c.setLineCap(gfx::LineCap::Butt);
}

// A lower-case "f" standing on the tile's bottom edge.
void facebook(gfx::Context& c, gfx::Size s) {
    double w = s.width, h = s.height;
    identityTile(c, s);
    c.setLineWidth(w * 0.13);
    gfx::Path stem;
    stem.moveTo({w * 0.56, h * 0.95});
    stem.lineTo({w * 0.56, h * 0.4});
    stem.quadCurveTo({w * 0.56, h * 0.22}, {w * 0.76, h * 0.22});
    c.stroke(stem);
    c.strokeLine({w * 0.38, h * 0.48}, {w * 0.76, h * 0.48});
}

// "in": a dot over a stem, and an arched stem.
void linkedIn(gfx::Context& c, gfx::Size s) {
    double w = s.width, h = s.height;
    identityTile(c, s);
    c.fillEllipse({w * 0.21, h * 0.2, w * 0.15, h * 0.15});
    c.fillRect({w * 0.22, h * 0.42, w * 0.13, h * 0.36});
    c.fillRect({w * 0.43, h * 0.42, w * 0.12, h * 0.36});
    c.setLineWidth(w * 0.12);
    gfx::Path arch;
    arch.moveTo({w * 0.49, h * 0.52});
    arch.quadCurveTo({w * 0.56, h * 0.42}, {w * 0.66, h * 0.43});
    arch.quadCurveTo({w * 0.76, h * 0.44}, {w * 0.76, h * 0.56});
    arch.lineTo({w * 0.76, h * 0.78});
    c.stroke(arch);
}

// A small bird in flight, white all over.
void twitter(gfx::Context& c, gfx::Size s) {
    double w = s.width, h = s.height;
    c.setFillColor(identityWhite);
    gfx::Path bird;
    bird.moveTo({w * 0.08, h * 0.72});
    bird.quadCurveTo({w * 0.36, h * 0.82}, {w * 0.58, h * 0.68});
    bird.quadCurveTo({w * 0.8, h * 0.52}, {w * 0.8, h * 0.32});
    bird.lineTo({w * 0.94, h * 0.22});
    bird.lineTo({w * 0.8, h * 0.24});
    bird.quadCurveTo({w * 0.7, h * 0.12}, {w * 0.58, h * 0.2});
    bird.quadCurveTo({w * 0.48, h * 0.28}, {w * 0.52, h * 0.4});
    bird.quadCurveTo({w * 0.3, h * 0.38}, {w * 0.14, h * 0.22});
    bird.quadCurveTo({w * 0.1, h * 0.4}, {w * 0.26, h * 0.5});
    bird.quadCurveTo({w * 0.18, h * 0.52}, {w * 0.14, h * 0.5});
    bird.quadCurveTo({w * 0.2, h * 0.62}, {w * 0.32, h * 0.64});
    bird.quadCurveTo({w * 0.22, h * 0.72}, {w * 0.08, h * 0.72});
    bird.close();
    c.fill(bird);
}

// A business card: a portrait on the left, lines of text on the right.
void businessCard(gfx::Context& c, gfx::Size s) {
    double w = s.width, h = s.height;
    gfx::Rect card{w * 0.04, h * 0.2, w * 0.92, h * 0.6};
    c.setFillColor(gfx::Color::rgb(0.96, 0.96, 0.94));
    c.fill(gfx::Path::roundedRect(card, w * 0.08));
    c.setStrokeColor(gfx::Color::grey(0.45));
    c.setLineWidth(std::max(1.0, w * 0.04));
    c.stroke(gfx::Path::roundedRect(card, w * 0.08));
    c.setFillColor(gfx::Color::rgb(0.25, 0.45, 0.7));
    c.fillEllipse({w * 0.14, h * 0.3, w * 0.2, h * 0.2});
    c.fill(gfx::Path::roundedRect({w * 0.1, h * 0.52, w * 0.28, h * 0.2}, w * 0.1));
    c.setStrokeColor(gfx::Color::grey(0.55));
    c.setLineWidth(std::max(1.0, w * 0.05));
    c.setLineCap(gfx::LineCap::Round);
    for (double y : {0.36, 0.5, 0.64})
        c.strokeLine({w * 0.48, h * y}, {w * (y < 0.4 ? 0.84 : 0.76), h * y});
}

// A white cross on a teal tile.
void xing(gfx::Context& c, gfx::Size s) {
    double w = s.width, h = s.height;
    c.setFillColor(gfx::Color::rgb(0.0, 0.42, 0.42));
    c.fill(gfx::Path::roundedRect(gfx::Rect{{0, 0}, s}.insetBy(w * 0.06, h * 0.06), w * 0.2));
    c.setStrokeColor(identityWhite);
    c.setLineWidth(w * 0.12);
    c.setLineCap(gfx::LineCap::Round);
    c.strokeLine({w * 0.32, h * 0.3}, {w * 0.68, h * 0.7});
    c.strokeLine({w * 0.68, h * 0.3}, {w * 0.32, h * 0.7});
}

} // namespace

std::vector<NamedImage> identityImages() {
    return {
        {"facebook", {29, 29}, facebook},
        {"linkedIn", {29, 29}, linkedIn},
        {"twitter", {29, 29}, twitter},
        {"businesscard", {32, 32}, businessCard},
        {"xing", {29, 29}, xing},
    };
}
