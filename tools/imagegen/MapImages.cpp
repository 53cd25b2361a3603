// The map's pictures: the pin's speech bubble in two shades (it blinks between them), the marker of the
// user's position, and the radial menu's round add button with its plus, each normal and highlighted.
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
    };
}
