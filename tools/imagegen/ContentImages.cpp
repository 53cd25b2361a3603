// The content screens' pictures: the dot of an unread notification (and its place kept once read), the
// arrow that opens a news item's comments and the "i" of the information tab, drawn in white so that a tint
// gives them their colour.
#include "Platform/Graphics/Path.h"
#include "tools/imagegen/NamedImages.h"

namespace {

const gfx::Color white = gfx::Color::white();

void dot(gfx::Context& c, gfx::Size s) {
    double d = s.width * 0.5;
    c.setFillColor(white);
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
    c.setFillColor(white);
    c.fill(head);
    c.fill(gfx::Path::roundedRect({w * 0.4, h * 0.46, w * 0.2, h * 0.3}, 0));
    c.fill(gfx::Path::roundedRect({w * 0.16, h * 0.8, w * 0.68, h * 0.08}, h * 0.04));
}

// A ring with an "i" in it.
void information(gfx::Context& c, gfx::Size s) {
    double w = s.width, h = s.height;
    c.setStrokeColor(white);
    c.setLineWidth(w * 0.08);
    c.stroke(gfx::Path::roundedRect({w * 0.08, h * 0.08, w * 0.84, h * 0.84}, w * 0.42));
    c.setFillColor(white);
    c.fill(gfx::Path::roundedRect({w * 0.45, h * 0.24, w * 0.1, h * 0.1}, w * 0.05));
    c.fill(gfx::Path::roundedRect({w * 0.45, h * 0.42, w * 0.1, h * 0.34}, w * 0.02));
}

} // namespace

std::vector<NamedImage> contentImages() {
    return {
        {"unreadIndicator", {16, 16}, dot},
        {"readIndicator", {16, 16}, dot},
        {"arrow-up", {24, 24}, arrowUp},
        {"informations", {30, 30}, information},
    };
}
