// The speaker list's pictures: the placeholder portrait of a speaker whose photo has not arrived
// ("speaker"), the badge of a highlighted speaker's cover ("highlight") and the cover-flow entry of the
// options panel ("users"), light on the dark panel.
#include "Platform/Graphics/Path.h"
#include "tools/imagegen/NamedImages.h"

#include <cmath>

namespace {

const gfx::Color speakerLight = gfx::Color::grey(0.85);

// A head and shoulders.
void bust(gfx::Context& c, gfx::Rect r, gfx::Color color) {
    double w = r.width(), h = r.height();
    c.setFillColor(color);
    c.fill(gfx::Path::ellipse({r.x() + w * 0.32, r.y() + h * 0.12, w * 0.36, h * 0.38}));
    gfx::Path shoulders;
    shoulders.moveTo({r.x() + w * 0.12, r.y() + h});
    shoulders.curveTo({r.x() + w * 0.12, r.y() + h * 0.6}, {r.x() + w * 0.3, r.y() + h * 0.52},
                      {r.x() + w * 0.5, r.y() + h * 0.52});
    shoulders.curveTo({r.x() + w * 0.7, r.y() + h * 0.52}, {r.x() + w * 0.88, r.y() + h * 0.6},
                      {r.x() + w * 0.88, r.y() + h});
    shoulders.close();
    c.fill(shoulders);
}

void placeholder(gfx::Context& c, gfx::Size s) {
    c.setFillColor(gfx::Color::grey(0.78));
    c.fillRect({0, 0, s.width, s.height});
    bust(c, {0, s.height * 0.08, s.width, s.height * 0.92}, gfx::Color::grey(0.94));
}

void badge(gfx::Context& c, gfx::Size s) {
    double w = s.width, h = s.height;
    c.setFillColor(gfx::Color::rgb(0.86, 0.2, 0.16));
    c.fill(gfx::Path::ellipse({w * 0.04, h * 0.04, w * 0.92, h * 0.92}));
    gfx::Path star;
    for (int i = 0; i < 10; ++i) {
        double radius = (i % 2 ? 0.16 : 0.36) * w, angle = -M_PI / 2 + i * M_PI / 5;
        gfx::Point p{w / 2 + radius * std::cos(angle), h / 2 + radius * std::sin(angle)};
        if (i == 0)
            star.moveTo(p);
        else
            star.lineTo(p);
    }
    star.close();
    c.setFillColor(gfx::Color::white());
    c.fill(star);
}

void users(gfx::Context& c, gfx::Size s) {
    double w = s.width, h = s.height;
    bust(c, {w * 0.3, h * 0.18, w * 0.62, h * 0.66}, speakerLight.withAlpha(0.6));
    bust(c, {w * 0.06, h * 0.28, w * 0.62, h * 0.66}, speakerLight);
}

} // namespace

std::vector<NamedImage> speakerImages() {
    return {
        {"speaker", {150, 150}, placeholder},
        {"highlight", {24, 24}, badge},
        {"users", {28, 28}, users},
    };
}
