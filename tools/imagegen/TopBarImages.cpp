// The menu's top-bar buttons: the search, the code reader, the badge, the interaction page and the
// notification centre's envelope (opened when something is unread), white line drawings that read on the
// menu's dark bar.
#include "Platform/Graphics/Path.h"
#include "tools/imagegen/NamedImages.h"

namespace {

const gfx::Color topBarInk = gfx::Color::white();

void topBarPen(gfx::Context& c, gfx::Size s) {
    c.setStrokeColor(topBarInk);
    c.setFillColor(topBarInk);
    c.setLineWidth(s.width * 0.08);
    c.setLineCap(gfx::LineCap::Round);
}

void search(gfx::Context& c, gfx::Size s) {
    topBarPen(c, s);
    double w = s.width, h = s.height;
    c.strokeEllipse({w * 0.16, h * 0.14, w * 0.5, h * 0.5});
    c.setLineWidth(w * 0.11);
    c.strokeLine({w * 0.6, h * 0.6}, {w * 0.84, h * 0.84});
}

void barcode(gfx::Context& c, gfx::Size s) {
    topBarPen(c, s);
    double w = s.width, h = s.height;
    // Bars of a few widths, as a printed code has.
    const double bars[][2] = {{0.12, 0.06}, {0.22, 0.03}, {0.29, 0.09}, {0.42, 0.03}, {0.49, 0.06},
                              {0.60, 0.03}, {0.67, 0.09}, {0.80, 0.03}, {0.85, 0.04}};
    for (const auto& bar : bars)
        c.fillRect({w * bar[0], h * 0.2, w * bar[1], h * 0.6});
}

void idBadge(gfx::Context& c, gfx::Size s) {
    topBarPen(c, s);
    double w = s.width, h = s.height;
    c.stroke(gfx::Path::roundedRect({w * 0.2, h * 0.12, w * 0.6, h * 0.76}, w * 0.08));
    c.fillRect({w * 0.4, h * 0.08, w * 0.2, h * 0.1});
    c.fillEllipse({w * 0.39, h * 0.3, w * 0.22, h * 0.22});
    c.fill(gfx::Path::roundedRect({w * 0.32, h * 0.56, w * 0.36, h * 0.16}, w * 0.06));
}

void presentation(gfx::Context& c, gfx::Size s) {
    topBarPen(c, s);
    double w = s.width, h = s.height;
    c.stroke(gfx::Path::rect({w * 0.12, h * 0.14, w * 0.76, h * 0.5}));
    c.strokeLine({w * 0.5, h * 0.64}, {w * 0.5, h * 0.78});
    c.strokeLine({w * 0.5, h * 0.78}, {w * 0.3, h * 0.9});
    c.strokeLine({w * 0.5, h * 0.78}, {w * 0.7, h * 0.9});
    // A small chart on the board.
    c.fillRect({w * 0.26, h * 0.42, w * 0.1, h * 0.14});
    c.fillRect({w * 0.45, h * 0.32, w * 0.1, h * 0.24});
    c.fillRect({w * 0.64, h * 0.24, w * 0.1, h * 0.32});
}

// The envelope with its flap's tip at `tip` (a fraction of the height): folded down when closed, up when open.
void envelopeWithFlap(gfx::Context& c, gfx::Size s, double tip) {
    topBarPen(c, s);
    double w = s.width, h = s.height;
    c.stroke(gfx::Path::rect({w * 0.12, h * 0.28, w * 0.76, h * 0.5}));
    gfx::Path flap;
    flap.moveTo({w * 0.12, h * 0.28});
    flap.lineTo({w * 0.5, h * tip});
    flap.lineTo({w * 0.88, h * 0.28});
    c.stroke(flap);
}

void envelope(gfx::Context& c, gfx::Size s) {
    envelopeWithFlap(c, s, 0.56);
}

void openEnvelope(gfx::Context& c, gfx::Size s) {
    envelopeWithFlap(c, s, 0.06);
    // The mark of an unread notification.
    c.setFillColor(gfx::Color::rgb(1, 0.35, 0.25));
    c.fillEllipse({s.width * 0.66, s.height * 0.56, s.width * 0.28, s.height * 0.28});
}

} // namespace

std::vector<NamedImage> topBarImages() {
    return {
        {"search", {24, 24}, search},
        {"barcode", {24, 24}, barcode},
        {"id-badge", {24, 24}, idBadge},
        {"presentation", {24, 24}, presentation},
        {"envelope", {24, 24}, envelope},
        {"open-envelope", {24, 24}, openEnvelope},
    };
}
