// The pad menu strip's two corner buttons: a house that sends the menu home and a magnifier that opens the
// search of the options panel, white on a dark rounded tile so that they read over any strip.
#include "Platform/Graphics/Path.h"
#include "tools/imagegen/NamedImages.h"


namespace {

const gfx::Color menuWhite = gfx::Color::white();
const gfx::Color menuTile = gfx::Color::grey(0, 0.55);

void cornerTile(gfx::Context& c, gfx::Size s) {
    c.setFillColor(menuTile);
    c.fill(gfx::Path::roundedRect({s.width * 0.08, s.height * 0.08, s.width * 0.84, s.height * 0.84}, s.width * 0.18));
}

void iPadHome(gfx::Context& c, gfx::Size s) {
    cornerTile(c, s);
    double w = s.width, h = s.height;
    gfx::Path roof;
    roof.moveTo({w * 0.5, h * 0.24});
    roof.lineTo({w * 0.78, h * 0.5});
    roof.lineTo({w * 0.22, h * 0.5});
    roof.close();
    c.setFillColor(menuWhite);
    c.fill(roof);
    c.fill(gfx::Path::roundedRect({w * 0.3, h * 0.48, w * 0.4, h * 0.28}, 0));
    c.setFillColor(menuTile);
    c.fill(gfx::Path::roundedRect({w * 0.44, h * 0.58, w * 0.12, h * 0.18}, 0));
}

void iPadSearch(gfx::Context& c, gfx::Size s) {
    cornerTile(c, s);
    double w = s.width, h = s.height;
    c.setStrokeColor(menuWhite);
    c.setLineWidth(w * 0.07);
    c.stroke(gfx::Path::roundedRect({w * 0.26, h * 0.24, w * 0.34, h * 0.34}, w * 0.17));
    gfx::Path handle;
    handle.moveTo({w * 0.55, h * 0.54});
    handle.lineTo({w * 0.74, h * 0.74});
    c.setLineWidth(w * 0.09);
    c.setLineCap(gfx::LineCap::Round);
    c.stroke(handle);
}

} // namespace

std::vector<NamedImage> menuImages() {
    return {
        {"iPadHome", {44, 44}, iPadHome},
        {"iPadSearch", {44, 44}, iPadSearch},
    };
}
