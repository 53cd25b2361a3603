// The media galleries' pictures: the tab pictures of photos, videos and files, and the file-type icons of
// documents (a page with a folded corner and a coloured band naming the type).
#include "Platform/Graphics/Font.h"
#include "Platform/Graphics/Path.h"
#include "tools/imagegen/NamedImages.h"

namespace {

// A sheet with its top-right corner folded over.
gfx::Path sheet(gfx::Rect r, double fold) {
    // The outline runs from the top left round by the right, and the slanted step from (maxX -
    // fold, minY) to (maxX, minY + fold) cuts the corner off. The folded flap is not part of the
    // path, so a caller that wants it draws it separately. The fold has to stay smaller than both
    // sides of the rectangle, or the outline crosses itself.
    gfx::Path p;
    p.moveTo({r.minX(), r.minY()});
    p.lineTo({r.maxX() - fold, r.minY()});
    p.lineTo({r.maxX(), r.minY() + fold});
    p.lineTo({r.maxX(), r.maxY()});
    p.lineTo({r.minX(), r.maxY()});
    p.close();
    return p;
}

// Paints from back to front: page, outline, flap, ruled lines, then the band and its label, so
// each layer covers what lies under it. At 40 by 50 points the page spans x 6 to 34 and y 2 to 48,
// while the band spans x 2 to 38 and so juts out 4 points on either side.
void document(gfx::Context& c, gfx::Size s, gfx::Color band, const char* label) {
    gfx::Rect page{s.width * 0.15, s.height * 0.04, s.width * 0.7, s.height * 0.92};
    double fold = page.width() * 0.3;
    c.setFillColor(gfx::Color::white());
    c.fill(sheet(page, fold));
    c.setStrokeColor(gfx::Color::grey(0.55));
    c.setLineWidth(1);
    c.stroke(sheet(page, fold));
    // Two strokes complete the flap's triangle, whose slanted side is already in the sheet's
    // outline. They use the outline's grey and width, so they come before the paler colour is set.
    gfx::Path corner;
    corner.moveTo({page.maxX() - fold, page.minY()});
    corner.lineTo({page.maxX() - fold, page.minY() + fold});
    corner.lineTo({page.maxX(), page.minY() + fold});
    c.stroke(corner);
    // Lines of text on the page.
    c.setStrokeColor(gfx::Color::grey(0.8));
    // Starts 4 points below the fold and steps by a fixed 4 points, whatever the picture's size.
    // At 40 by 50 the fold is 8.4, giving lines at 14.4, 18.4, 22.4, 26.4 and 30.4, the last just
    // above the band's top at 31.
    for (double y = page.minY() + fold + 4; y < page.maxY() - s.height * 0.32; y += 4)
        c.strokeLine({page.minX() + 4, y}, {page.maxX() - 4, y});
    gfx::Rect strip{s.width * 0.05, s.height * 0.62, s.width * 0.9, s.height * 0.24};
    c.setFillColor(band);
    c.fill(gfx::Path::roundedRect(strip, 2));
    c.setFillColor(gfx::Color::white());
    // The font height follows the band's, 7.44 points for a band of 12. Clip cuts off a label that
    // is too wide, so labels must stay short.
    c.drawText(label, strip.insetBy(0, strip.height() * 0.12), gfx::Font::boldSystem(strip.height() * 0.62),
               gfx::LineBreakMode::Clip, gfx::TextAlignment::Center);
}

void pdf(gfx::Context& c, gfx::Size s) {
    document(c, s, gfx::Color::rgb(0.8, 0.15, 0.15), "PDF");
}
void doc(gfx::Context& c, gfx::Size s) {
    document(c, s, gfx::Color::rgb(0.16, 0.35, 0.75), "DOC");
}
void xls(gfx::Context& c, gfx::Size s) {
    document(c, s, gfx::Color::rgb(0.1, 0.55, 0.25), "XLS");
}
void ppt(gfx::Context& c, gfx::Size s) {
    document(c, s, gfx::Color::rgb(0.85, 0.42, 0.1), "PPT");
}
void unknown(gfx::Context& c, gfx::Size s) {
    document(c, s, gfx::Color::grey(0.5), "?");
}

// A framed landscape: the photos tab.
void photos(gfx::Context& c, gfx::Size s) {
    gfx::Rect frame = gfx::Rect{{0, 0}, s}.insetBy(s.width * 0.1, s.height * 0.2);
    c.setStrokeColor(gfx::Color::white());
    c.setLineWidth(s.width * 0.06);
    c.stroke(gfx::Path::roundedRect(frame, s.width * 0.05));
    gfx::Path hills;
    hills.moveTo({frame.minX(), frame.maxY()});
    hills.lineTo({frame.minX() + frame.width() * 0.35, frame.minY() + frame.height() * 0.45});
    hills.lineTo({frame.minX() + frame.width() * 0.6, frame.maxY() - frame.height() * 0.25});
    hills.lineTo({frame.minX() + frame.width() * 0.75, frame.minY() + frame.height() * 0.6});
    hills.lineTo({frame.maxX(), frame.maxY()});
    hills.close();
    c.setFillColor(gfx::Color::white());
    c.fill(hills);
    // Both diameters come from the frame's width, which keeps the sun round although the frame is
    // wider than it is high.
    c.fillEllipse({frame.maxX() - frame.width() * 0.3, frame.minY() + frame.height() * 0.15,
                   frame.width() * 0.16, frame.width() * 0.16});
}

// A play triangle in a rounded screen: the videos tab.
void videos(gfx::Context& c, gfx::Size s) {
    gfx::Rect screen = gfx::Rect{{0, 0}, s}.insetBy(s.width * 0.08, s.height * 0.22);
    c.setStrokeColor(gfx::Color::white());
    c.setLineWidth(s.width * 0.06);
    c.stroke(gfx::Path::roundedRect(screen, s.width * 0.1));
    gfx::Path play;
    // The triangle reaches further right of the middle (0.2) than left (0.14), which keeps its
    // centre of gravity close to the screen's middle.
    play.moveTo({screen.midX() - screen.width() * 0.14, screen.midY() - screen.height() * 0.25});
    play.lineTo({screen.midX() + screen.width() * 0.2, screen.midY()});
    play.lineTo({screen.midX() - screen.width() * 0.14, screen.midY() + screen.height() * 0.25});
    play.close();
    c.setFillColor(gfx::Color::white());
    c.fill(play);
}

// Two sheets, one over the other: the files tab.
void files(gfx::Context& c, gfx::Size s) {
    c.setStrokeColor(gfx::Color::white());
    c.setLineWidth(s.width * 0.06);
    c.stroke(sheet({s.width * 0.3, s.height * 0.1, s.width * 0.5, s.height * 0.65}, s.width * 0.15));
    // The front sheet is filled after the back one is stroked and hides the lower left part of
    // that outline.
    gfx::Rect front{s.width * 0.18, s.height * 0.25, s.width * 0.5, s.height * 0.65};
    c.setFillColor(gfx::Color::white());
    c.fill(sheet(front, s.width * 0.15));
}

} // namespace

std::vector<NamedImage> mediaImages() {
    return {
        {"photos", {30, 30}, photos}, {"videos", {30, 30}, videos},   {"files", {30, 30}, files},
        {"pdf", {40, 50}, pdf},       {"doc", {40, 50}, doc},         {"xls", {40, 50}, xls},
        {"ppt", {40, 50}, ppt},       {"unknown", {40, 50}, unknown},
    };
}
