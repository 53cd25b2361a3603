// The rich text view's pictures: the drag dot of a selection's edges, and the frame, mask and gloss of the
// round loupe and of the wide magnifier.
#include "tools/imagegen/NamedImages.h"
#include "Platform/Graphics/Path.h"

namespace {

// Paints the selection's dot and two lenses, each lens split into a body, a mask and a gloss that
// line up when laid over one another. Shapes are stacked back to front, so each smaller fill
// leaves a border of the one beneath. Edges are inset by fixed units rather than fractions, which
// keeps borders equally thick at any size, and the three pictures of a lens must share one size
// and the same insets.
const gfx::Color caretBlue = gfx::Color::rgb(0.259, 0.42, 0.949);

void dragDot(gfx::Context& c, gfx::Size s) {
    gfx::Rect all{{0, 0}, s};
    c.setFillColor(gfx::Color::rgb(0, 0, 0, 0.25));
    // At 14 units the shadow is 13 across and shifted down by half, so its bottom just reaches the
    // image edge and shows one unit below the white disc.
    c.fillEllipse(all.insetBy(0.5, 0.5).offsetBy(0, 0.5));
    c.setFillColor(gfx::Color::white());
    c.fillEllipse(all.insetBy(1, 1));
    c.setFillColor(caretBlue);
    c.fillEllipse(all.insetBy(2.5, 2.5));
    c.setFillColor(gfx::Color::rgb(1, 1, 1, 0.45));
    c.fillEllipse({s.width * 0.32, s.height * 0.24, s.width * 0.26, s.height * 0.2});
}

// The lens's glass: inset from the frame by the rim.
constexpr double rim = 4;

void loupeLo(gfx::Context& c, gfx::Size s) {
    gfx::Rect all{{0, 0}, s};
    c.setFillColor(gfx::Color::rgb(0, 0, 0, 0.18));
    c.fillEllipse(all.insetBy(1, 1).offsetBy(0, 1));
    c.setFillColor(gfx::Color::rgb(0.55, 0.56, 0.58));
    c.fillEllipse(all.insetBy(2, 2));
    c.setFillColor(gfx::Color::white());
    // Leaves a grey ring 3 units wide, from inset 2 to inset 5. The glass must match the ellipse
    // in loupeMask; at 127 it is 117 across.
    c.fillEllipse(all.insetBy(rim + 1, rim + 1));
}

void loupeMask(gfx::Context& c, gfx::Size s) {
    c.setFillColor(gfx::Color::white());
    c.fillEllipse(gfx::Rect{{0, 0}, s}.insetBy(rim + 1, rim + 1));
}

void loupeHi(gfx::Context& c, gfx::Size s) {
    gfx::Rect all{{0, 0}, s};
    c.setStrokeColor(gfx::Color::rgb(1, 1, 1, 0.7));
    c.setLineWidth(1);
    // A line one unit wide centred at inset 4.5 covers 4 to 5, the inner edge of the grey ring
    // just outside the glass.
    c.strokeEllipse(all.insetBy(rim + 0.5, rim + 0.5));
    c.setFillColor(gfx::Color::rgb(1, 1, 1, 0.22));
    c.fillEllipse({s.width * 0.2, s.height * 0.08, s.width * 0.6, s.height * 0.3});
}

// Half the height as radius makes the ends semicircles, provided the rectangle is at least as wide
// as it is high.
gfx::Path pill(const gfx::Rect& r) {
    return gfx::Path::roundedRect(r, r.height() / 2);
}

// The magnifier's body leaves room below for its pointer.
gfx::Rect magnifierBody(gfx::Size s) {
    // For 145 by 59 this is 141 by 47 with its bottom at 49, leaving 10 units below.
    return {2, 2, s.width - 4, s.height - 12};
}

void magnifierLo(gfx::Context& c, gfx::Size s) {
    gfx::Rect body = magnifierBody(s);
    c.setFillColor(gfx::Color::rgb(0, 0, 0, 0.18));
    // The shadow goes down first, since the opaque grey and white must cover all but its lower
    // edge.
    c.fill(pill(body.offsetBy(0, 1)));
    gfx::Path pointer;
    // The pointer starts one unit inside the body so that no seam shows between them; both are the
    // same opaque grey, so the overlap is invisible.
    pointer.moveTo({s.width / 2 - 7, body.maxY() - 1});
    pointer.lineTo({s.width / 2, s.height - 2});
    pointer.lineTo({s.width / 2 + 7, body.maxY() - 1});
    pointer.close();
    c.setFillColor(gfx::Color::rgb(0.55, 0.56, 0.58));
    c.fill(pointer);
    c.fill(pill(body));
    c.setFillColor(gfx::Color::white());
    // Inset 3 on top of the body's own 2 puts the glass 5 units from the image's left, top and
    // right, as in the loupe. magnifierMask repeats this shape.
    c.fill(pill(body.insetBy(rim - 1, rim - 1)));
}

void magnifierMask(gfx::Context& c, gfx::Size s) {
    c.setFillColor(gfx::Color::white());
    c.fill(pill(magnifierBody(s).insetBy(rim - 1, rim - 1)));
}

void magnifierHi(gfx::Context& c, gfx::Size s) {
    gfx::Rect glass = magnifierBody(s).insetBy(rim - 1, rim - 1);
    c.setStrokeColor(gfx::Color::rgb(1, 1, 1, 0.7));
    c.setLineWidth(1);
    // Unlike the loupe's, this line lies within the glass, covering its outermost unit.
    c.stroke(pill(glass.insetBy(0.5, 0.5)));
    c.setFillColor(gfx::Color::rgb(1, 1, 1, 0.2));
    c.fill(pill({glass.x() + 8, glass.y() + 2, glass.width() - 16, glass.height() * 0.4}));
}

} // namespace

// Change the size of a lens in its lo, mask and hi entries together, or the layers no longer
// coincide.
std::vector<NamedImage> richTextImages() {
    return {
        {"drag-dot", {14, 14}, dragDot},
        {"loupe-lo", {127, 127}, loupeLo},
        {"loupe-mask", {127, 127}, loupeMask},
        {"loupe-hi", {127, 127}, loupeHi},
        {"magnifier-ranged-lo", {145, 59}, magnifierLo},
        {"magnifier-ranged-mask", {145, 59}, magnifierMask},
        {"magnifier-ranged-hi", {145, 59}, magnifierHi},
    };
}
