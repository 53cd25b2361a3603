// The map's pictures: the pin's speech bubble in two shades (it blinks between them), the marker of the
// user's position, the radial menu's round add button with its plus, each normal and highlighted, the arrow
// back to the global map, the flags leading to the previous and next maps of a route, the route ribbon's
// texture, and the geolocation button's three modes (off, position, position and heading).
#include "Platform/Graphics/Path.h"
#include "tools/imagegen/NamedImages.h"

namespace {

// A rounded body 44 points high with a pointer whose tip stands at (36, 65): the map draws the image with
// that point on the pin's place. The body stretches between 50 points on the left and 10 on the right.
void bubble(gfx::Context& c, gfx::Size s, const gfx::Color& body, const gfx::Color& edge) {
    gfx::Path shape = gfx::Path::roundedRect({1, 1, s.width - 2, 43}, 8);
    gfx::Path pointer;
    pointer.moveTo({24, 40});
    pointer.lineTo({36, 65});
    pointer.lineTo({46, 40});
    pointer.close();
    c.setFillColor(edge);
    c.fill(gfx::Path::roundedRect({0, 0, s.width, 45}, 9));
    c.fill(pointer);
    c.setFillColor(body);
    c.fill(shape);
    gfx::Path inner;
    inner.moveTo({26, 42});
    inner.lineTo({36, 62});
    inner.lineTo({44, 42});
    inner.close();
    c.fill(inner);
}

void mapPointer(gfx::Context& c, gfx::Size s) {
    bubble(c, s, gfx::Color::rgb(0.11, 0.33, 0.62), gfx::Color::rgb(0.95, 0.95, 0.95));
}

void mapPointer2(gfx::Context& c, gfx::Size s) {
    bubble(c, s, gfx::Color::rgb(0.85, 0.35, 0.1), gfx::Color::rgb(0.95, 0.95, 0.95));
}

// A blue dot in a white ring with a soft halo.
void userPosition(gfx::Context& c, gfx::Size s) {
    const double w = s.width, h = s.height;
    c.setFillColor(gfx::Color::rgb(0.16, 0.5, 0.95, 0.25));
    c.fillEllipse({0, 0, w, h});
    c.setFillColor(gfx::Color::white());
    c.fillEllipse({w * 0.2, h * 0.2, w * 0.6, h * 0.6});
    c.setFillColor(gfx::Color::rgb(0.16, 0.5, 0.95));
    c.fillEllipse({w * 0.28, h * 0.28, w * 0.44, h * 0.44});
}

void addButton(gfx::Context& c, gfx::Size s, const gfx::Color& fill) {
    c.setFillColor(gfx::Color::white());
    c.fillEllipse({1, 1, s.width - 2, s.height - 2});
    c.setFillColor(fill);
    c.fillEllipse({3, 3, s.width - 6, s.height - 6});
}

void plus(gfx::Context& c, gfx::Size s, const gfx::Color& colour) {
    const double w = s.width, h = s.height, bar = w * 0.22;
    c.setFillColor(colour);
    c.fill(gfx::Path::roundedRect({(w - bar) / 2, 1, bar, h - 2}, bar / 2));
    c.fill(gfx::Path::roundedRect({1, (h - bar) / 2, w - 2, bar}, bar / 2));
}

// A white arrow pointing left, drawn on the round add button.
void back(gfx::Context& c, gfx::Size s) {
    const double w = s.width, h = s.height;
    gfx::Path arrow;
    arrow.moveTo({w * 0.12, h * 0.5});
    arrow.lineTo({w * 0.5, h * 0.14});
    arrow.lineTo({w * 0.5, h * 0.36});
    arrow.lineTo({w * 0.88, h * 0.36});
    arrow.lineTo({w * 0.88, h * 0.64});
    arrow.lineTo({w * 0.5, h * 0.64});
    arrow.lineTo({w * 0.5, h * 0.86});
    arrow.close();
    c.setFillColor(gfx::Color::white());
    c.fill(arrow);
}

// A flag on its pole with a white arrow on the cloth: the route goes on from here on another map.
void mapFlag(gfx::Context& c, gfx::Size s, bool next) {
    const double w = s.width, h = s.height;
    c.setStrokeColor(gfx::Color::rgb(0.25, 0.25, 0.25));
    c.setLineWidth(w * 0.08);
    c.strokeLine({w * 0.22, h * 0.1}, {w * 0.22, h * 0.92});
    gfx::Path cloth;
    cloth.moveTo({w * 0.26, h * 0.1});
    cloth.lineTo({w * 0.9, h * 0.1});
    cloth.lineTo({w * 0.9, h * 0.56});
    cloth.lineTo({w * 0.26, h * 0.56});
    cloth.close();
    c.setFillColor(gfx::Color::rgb(0.16, 0.45, 0.85));
    c.fill(cloth);
    const double x0 = next ? w * 0.42 : w * 0.76, x1 = next ? w * 0.76 : w * 0.42;
    gfx::Path arrow;
    arrow.moveTo({x0, h * 0.2});
    arrow.lineTo({x1, h * 0.33});
    arrow.lineTo({x0, h * 0.46});
    arrow.close();
    c.setFillColor(gfx::Color::white());
    c.fill(arrow);
}

// The ribbon's texture, tinted by the route's colours: a white band with a grey chevron pointing along the
// route (down the picture), its edges faded so that the ribbon looks smooth at any width.
void path(gfx::Context& c, gfx::Size s) {
    const double w = s.width, h = s.height;
    c.setFillColor(gfx::Color::rgb(1, 1, 1, 0.6));
    c.fillRect({0, 0, w, h});
    c.setFillColor(gfx::Color::white());
    c.fillRect({w * 0.12, 0, w * 0.76, h});
    gfx::Path chevron;
    chevron.moveTo({w * 0.2, h * 0.2});
    chevron.lineTo({w * 0.5, h * 0.55});
    chevron.lineTo({w * 0.8, h * 0.2});
    chevron.lineTo({w * 0.8, h * 0.45});
    chevron.lineTo({w * 0.5, h * 0.8});
    chevron.lineTo({w * 0.2, h * 0.45});
    chevron.close();
    c.setFillColor(gfx::Color::rgb(0.55, 0.55, 0.55));
    c.fill(chevron);
}

// The location arrow pointing up and right: outlined when geolocation is off, filled while it follows the
// position.
gfx::Path locationArrow(gfx::Size s) {
    const double w = s.width, h = s.height;
    gfx::Path arrow;
    arrow.moveTo({w * 0.86, h * 0.14});
    arrow.lineTo({w * 0.54, h * 0.88});
    arrow.lineTo({w * 0.46, h * 0.54});
    arrow.lineTo({w * 0.12, h * 0.46});
    arrow.close();
    return arrow;
}

void locationArrowOutline(gfx::Context& c, gfx::Size s) {
    c.setStrokeColor(gfx::Color::white());
    c.setLineWidth(s.width * 0.08);
    c.stroke(locationArrow(s));
}

void locationArrowFull(gfx::Context& c, gfx::Size s) {
    c.setFillColor(gfx::Color::white());
    c.fill(locationArrow(s));
}

// The filled arrow inside an arc that opens in the direction of the heading.
void geolocOnHeading(gfx::Context& c, gfx::Size s) {
    const double w = s.width, h = s.height;
    c.setFillColor(gfx::Color::white());
    gfx::Path arrow;
    arrow.moveTo({w * 0.5, h * 0.2});
    arrow.lineTo({w * 0.72, h * 0.8});
    arrow.lineTo({w * 0.5, h * 0.66});
    arrow.lineTo({w * 0.28, h * 0.8});
    arrow.close();
    c.fill(arrow);
    gfx::Path cone;
    cone.moveTo({w * 0.5, h * 0.5});
    cone.lineTo({w * 0.2, h * 0.02});
    cone.lineTo({w * 0.8, h * 0.02});
    cone.close();
    c.setFillColor(gfx::Color::rgb(1, 1, 1, 0.35));
    c.fill(cone);
}

} // namespace

std::vector<NamedImage> mapImages() {
    return {
        {"mapPointer", {70, 66}, mapPointer},
        {"mapPointer2", {70, 66}, mapPointer2},
        {"userPosition", {24, 24}, userPosition},
        {"bg-addbutton",
         {44, 44},
         [](gfx::Context& c, gfx::Size s) { addButton(c, s, gfx::Color::rgb(0.85, 0.25, 0.2)); }},
        {"bg-addbutton-highlighted",
         {44, 44},
         [](gfx::Context& c, gfx::Size s) { addButton(c, s, gfx::Color::rgb(0.6, 0.15, 0.12)); }},
        {"icon-plus", {18, 18}, [](gfx::Context& c, gfx::Size s) { plus(c, s, gfx::Color::white()); }},
        {"icon-plus-highlighted",
         {18, 18},
         [](gfx::Context& c, gfx::Size s) { plus(c, s, gfx::Color::rgb(0.8, 0.8, 0.8)); }},
        {"back", {24, 24}, back},
        {"prevFlag", {28, 28}, [](gfx::Context& c, gfx::Size s) { mapFlag(c, s, false); }},
        {"nextFlag", {28, 28}, [](gfx::Context& c, gfx::Size s) { mapFlag(c, s, true); }},
        {"path", {32, 32}, path},
        {"location-arrow", {24, 24}, locationArrowOutline},
        {"location-arrow-full", {24, 24}, locationArrowFull},
        {"geolocOnHeading", {24, 24}, geolocOnHeading},
    };
}
