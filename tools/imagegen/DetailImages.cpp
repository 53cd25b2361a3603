// The detail screens' pictures: the row icons (address, phone, web, e-mail, fax, person, function), drawn in
// white so that a tint gives them its colour exactly, and the add-to-visit badge.
#include "tools/imagegen/NamedImages.h"
#include "Platform/Graphics/Path.h"

#include <cmath>

namespace {

const gfx::Color detailWhite = gfx::Color::white();

// A map pin: a round head tapering to a point, with a hole.
void address(gfx::Context& c, gfx::Size s) {
    double w = s.width, h = s.height;
    double radius = w * 0.32, cy = h * 0.36;
    c.setFillColor(detailWhite);
    c.fillEllipse({w / 2 - radius, cy - radius, 2 * radius, 2 * radius});
    gfx::Path point;
    point.moveTo({w / 2 - radius * 0.94, cy + radius * 0.34});
    point.lineTo({w / 2, h - 1});
    point.lineTo({w / 2 + radius * 0.94, cy + radius * 0.34});
    point.close();
    c.fill(point);
    c.setFillColor(gfx::Color::grey(0.75));
    c.fillEllipse({w / 2 - radius * 0.38, cy - radius * 0.38, radius * 0.76, radius * 0.76});
}

// A handset: two rounded ends joined by a curved grip.
void phone(gfx::Context& c, gfx::Size s) {
    double w = s.width, h = s.height;
    c.setStrokeColor(detailWhite);
    c.setLineWidth(w * 0.2);
    c.setLineCap(gfx::LineCap::Round);
    gfx::Path grip;
    grip.moveTo({w * 0.22, h * 0.2});
    grip.quadCurveTo({w * 0.12, h * 0.7}, {w * 0.78, h * 0.82});
    c.stroke(grip);
    c.setFillColor(detailWhite);
    c.fill(gfx::Path::roundedRect({w * 0.1, h * 0.06, w * 0.3, h * 0.22}, w * 0.08));
    c.fill(gfx::Path::roundedRect({w * 0.66, h * 0.7, w * 0.28, h * 0.24}, w * 0.08));
}

// A globe: a circle with a meridian and two parallels.
void web(gfx::Context& c, gfx::Size s) {
    double w = s.width, h = s.height;
    gfx::Rect globe{w * 0.08, h * 0.08, w * 0.84, h * 0.84};
    c.setStrokeColor(detailWhite);
    c.setLineWidth(w * 0.08);
    c.strokeEllipse(globe);
    c.strokeEllipse(globe.insetBy(w * 0.22, 0));
    c.strokeLine({globe.minX(), h / 2}, {globe.maxX(), h / 2});
    c.strokeLine({w / 2, globe.minY()}, {w / 2, globe.maxY()});
}

// An envelope with its flap.
void email(gfx::Context& c, gfx::Size s) {
    double w = s.width, h = s.height;
    gfx::Rect body{w * 0.06, h * 0.2, w * 0.88, h * 0.6};
    c.setFillColor(detailWhite);
    c.fill(gfx::Path::roundedRect(body, w * 0.06));
    c.setStrokeColor(gfx::Color::grey(0.75));
    c.setLineWidth(w * 0.06);
    gfx::Path flap;
    flap.moveTo({body.minX() + 1, body.minY() + 1});
    flap.lineTo({w / 2, h * 0.55});
    flap.lineTo({body.maxX() - 1, body.minY() + 1});
    c.stroke(flap);
}

// A fax machine: a body with a sheet coming out of its top.
void fax(gfx::Context& c, gfx::Size s) {
    double w = s.width, h = s.height;
    c.setFillColor(detailWhite);
    c.fill(gfx::Path::roundedRect({w * 0.06, h * 0.42, w * 0.88, h * 0.5}, w * 0.08));
    c.fillRect({w * 0.24, h * 0.06, w * 0.52, h * 0.32});
    c.setFillColor(gfx::Color::grey(0.75));
    c.fillRect({w * 0.2, h * 0.58, w * 0.6, h * 0.08});
    c.fillRect({w * 0.2, h * 0.74, w * 0.4, h * 0.08});
}

// A head over shoulders.
void person(gfx::Context& c, gfx::Size s) {
    double w = s.width, h = s.height;
    c.setFillColor(detailWhite);
    c.fillEllipse({w * 0.3, h * 0.06, w * 0.4, h * 0.4});
    gfx::Path shoulders;
    shoulders.moveTo({w * 0.06, h * 0.96});
    shoulders.quadCurveTo({w * 0.1, h * 0.5}, {w / 2, h * 0.5});
    shoulders.quadCurveTo({w * 0.9, h * 0.5}, {w * 0.94, h * 0.96});
    shoulders.close();
    c.fill(shoulders);
}

// A briefcase.
void function(gfx::Context& c, gfx::Size s) {
    double w = s.width, h = s.height;
    c.setStrokeColor(detailWhite);
    c.setLineWidth(w * 0.08);
    c.strokeRect({w * 0.34, h * 0.14, w * 0.32, h * 0.18});
    c.setFillColor(detailWhite);
    c.fill(gfx::Path::roundedRect({w * 0.06, h * 0.3, w * 0.88, h * 0.6}, w * 0.08));
    c.setFillColor(gfx::Color::grey(0.75));
    c.fillRect({w * 0.06, h * 0.52, w * 0.88, h * 0.06});
}

// The add-to-visit badge: a green disc in a white rim, with a soft shadow; the screens tint it with their
// design's colour, and a white count stands on it untinted.
void full(gfx::Context& c, gfx::Size s) {
    gfx::Rect all{{0, 0}, s};
    c.setFillColor(gfx::Color::rgb(0, 0, 0, 0.25));
    c.fillEllipse(all.insetBy(1, 1).offsetBy(0, 1));
    c.setFillColor(detailWhite);
    c.fillEllipse(all.insetBy(2, 2));
    c.setFillColor(gfx::Color::rgb(0.16, 0.6, 0.33));
    c.fillEllipse(all.insetBy(4, 4));
}

} // namespace

std::vector<NamedImage> detailImages() {
    const gfx::Size icon{20, 20};
    return {
        {"address", icon, address}, {"phone", icon, phone},   {"web", icon, web},
        {"email", icon, email},     {"fax", icon, fax},       {"person", icon, person},
        {"function", icon, function}, {"full", {40, 40}, full},
    };
}
