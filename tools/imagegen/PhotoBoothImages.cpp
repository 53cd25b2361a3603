// The photo booth's tool bar buttons: the shutter, the camera switch and the flash in its two states, white
// over the bar's colour; and the picture that stands for the camera's where there is none.
#include "Platform/Graphics/Path.h"
#include "tools/imagegen/NamedImages.h"

#include <numbers>

namespace {

const gfx::Color photoBoothLight = gfx::Color::white();

// A white ring with a white disc inside it.
void drawCapture(gfx::Context& c, gfx::Size s) {
    double w = s.width, h = s.height;
    c.setStrokeColor(photoBoothLight);
    c.setLineWidth(w * 0.06);
    c.strokeEllipse({w * 0.06, h * 0.06, w * 0.88, h * 0.88});
    c.setFillColor(photoBoothLight);
    c.fillEllipse({w * 0.16, h * 0.16, w * 0.68, h * 0.68});
}

// A camera body with two arrows turning round it.
void drawPosition(gfx::Context& c, gfx::Size s) {
    double w = s.width, h = s.height;
    c.setFillColor(photoBoothLight);
    c.fillRect({w * 0.3, h * 0.38, w * 0.4, h * 0.26});
    c.fillRect({w * 0.42, h * 0.32, w * 0.16, h * 0.08});
    c.setStrokeColor(photoBoothLight);
    c.setLineWidth(w * 0.05);
    gfx::Path upper, lower;
    upper.arc({w * 0.5, h * 0.5}, w * 0.36, std::numbers::pi * 1.1, std::numbers::pi * 1.9, false);
    lower.arc({w * 0.5, h * 0.5}, w * 0.36, std::numbers::pi * 0.1, std::numbers::pi * 0.9, false);
    c.stroke(upper);
    c.stroke(lower);
    gfx::Path heads;
    heads.moveTo({w * 0.86, h * 0.3});
    heads.lineTo({w * 0.9, h * 0.46});
    heads.lineTo({w * 0.74, h * 0.42});
    heads.close();
    heads.moveTo({w * 0.14, h * 0.7});
    heads.lineTo({w * 0.1, h * 0.54});
    heads.lineTo({w * 0.26, h * 0.58});
    heads.close();
    c.fill(heads);
}

gfx::Path bolt(gfx::Size s) {
    double w = s.width, h = s.height;
    gfx::Path path;
    path.moveTo({w * 0.56, h * 0.1});
    path.lineTo({w * 0.28, h * 0.54});
    path.lineTo({w * 0.48, h * 0.54});
    path.lineTo({w * 0.42, h * 0.9});
    path.lineTo({w * 0.72, h * 0.44});
    path.lineTo({w * 0.52, h * 0.44});
    path.close();
    return path;
}

void drawLightOn(gfx::Context& c, gfx::Size s) {
    c.setFillColor(photoBoothLight);
    c.fill(bolt(s));
}

// The bolt in outline, crossed out.
void drawLightOff(gfx::Context& c, gfx::Size s) {
    double w = s.width, h = s.height;
    c.setStrokeColor(photoBoothLight);
    c.setLineWidth(w * 0.04);
    c.stroke(bolt(s));
    c.setLineWidth(w * 0.06);
    gfx::Path cross;
    cross.moveTo({w * 0.2, h * 0.2});
    cross.lineTo({w * 0.8, h * 0.8});
    c.stroke(cross);
}

// What stands for the camera's picture on a machine without one: a visitor in front of a stand, head and
// shoulders against a wall in the fair's colours.
void drawSample(gfx::Context& c, gfx::Size s) {
    double w = s.width, h = s.height;
    c.drawLinearGradient(gfx::Gradient::evenly({gfx::Color::rgb(0.55, 0.75, 0.9), gfx::Color::rgb(0.93, 0.9, 0.82)}),
                         {0, 0}, {0, h * 0.7});
    c.setFillColor(gfx::Color::rgb(0.85, 0.42, 0.2));
    c.fillRect({0, h * 0.7, w, h * 0.3});
    c.setFillColor(gfx::Color::rgb(0.17, 0.37, 0.54));
    c.fill(gfx::Path::roundedRect({w * 0.2, h * 0.58, w * 0.6, h * 0.5}, w * 0.2));
    c.setFillColor(gfx::Color::rgb(0.96, 0.8, 0.66));
    c.fillRect({w * 0.44, h * 0.5, w * 0.12, h * 0.1});
    c.fillEllipse({w * 0.33, h * 0.26, w * 0.34, h * 0.3});
    c.setFillColor(gfx::Color::rgb(0.3, 0.2, 0.14));
    c.fill(gfx::Path::roundedRect({w * 0.33, h * 0.24, w * 0.34, h * 0.1}, w * 0.05));
    c.setFillColor(gfx::Color::rgb(0.15, 0.15, 0.18));
    c.fillEllipse({w * 0.41, h * 0.36, w * 0.04, h * 0.03});
    c.fillEllipse({w * 0.55, h * 0.36, w * 0.04, h * 0.03});
    c.setStrokeColor(gfx::Color::rgb(0.6, 0.25, 0.2));
    c.setLineWidth(w * 0.015);
    gfx::Path smile;
    smile.arc({w * 0.5, h * 0.42}, w * 0.07, std::numbers::pi * 0.15, std::numbers::pi * 0.85, true);
    c.stroke(smile);
}

} // namespace

std::vector<NamedImage> photoBoothImages() {
    return {{"camera-capture-button", {64, 64}, drawCapture},
            {"camera-position-button", {44, 44}, drawPosition},
            {"camera-light-on-button", {44, 44}, drawLightOn},
            {"camera-light-off-button", {44, 44}, drawLightOff},
            {"photobooth-sample", {300, 400}, drawSample}};
}
