/*
 * Draws the frames as PNG files with cairo, each in the same order: an opaque ground, a window cut
 * out of it, then the lettering. The cut uses the CLEAR operator, which erases to transparent, and
 * OVER has to be set again before anything further is drawn.
 */
#include "tools/demoevent/PhotoBoothFrames.h"

#include <cairo.h>

#include <cmath>

namespace demoevent {

namespace {

constexpr int FrameWidth = 600;
constexpr int FrameHeight = 800;

// Centres the inked width of the text, hence the correction by x_bearing; `baseline` is a y
// position. The colour is whatever source the caller has set.
void centredText(cairo_t* cr, const char* text, double size, double baseline) {
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text, &extents);
    cairo_move_to(cr, FrameWidth / 2.0 - extents.width / 2 - extents.x_bearing, baseline);
    cairo_show_text(cr, text);
}

// A wide border in the fair's blue with a band for the fair's name below a square-cornered window.
void drawPolaroid(cairo_t* cr) {
    cairo_set_source_rgb(cr, 0.11, 0.23, 0.36);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_rectangle(cr, 40, 40, FrameWidth - 80, FrameHeight - 200);
    cairo_fill(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_source_rgb(cr, 1, 0.8, 0.2);
    cairo_set_line_width(cr, 6);
    // The window spans 40 to 560 across and 40 to 640 down. This line is 6 wide and centred 3
    // outside it, so it meets the window's edge without covering it.
    cairo_rectangle(cr, 37, 37, FrameWidth - 74, FrameHeight - 194);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    centredText(cr, "Sarvik Makers Fair", 44, FrameHeight - 90);
    cairo_set_source_rgb(cr, 1, 0.8, 0.2);
    centredText(cr, "Hall 1 - Day 1", 28, FrameHeight - 45);
}

// Confetti round an oval window on an orange ground.
void drawConfetti(cairo_t* cr) {
    cairo_set_source_rgb(cr, 0.78, 0.42, 0.1);
    cairo_paint(cr);
    const double colours[][3] = {{1, 1, 1}, {1, 0.85, 0.2}, {0.2, 0.6, 0.9}, {0.9, 0.2, 0.4}};
    for (int i = 0; i < 90; ++i) {
        // A fixed scatter: the same picture every time it is drawn.
        double x = std::fmod(i * 137.5, FrameWidth), y = std::fmod(i * 71.3 + (i % 7) * 29.0, FrameHeight);
        const auto& c = colours[i % 4];
        cairo_set_source_rgb(cr, c[0], c[1], c[2]);
        cairo_save(cr);
        cairo_translate(cr, x, y);
        cairo_rotate(cr, i * 0.7);
        cairo_rectangle(cr, -7, -3, 14, 6);
        cairo_fill(cr);
        cairo_restore(cr);
    }
    // Cutting after the confetti removes the pieces that fall inside the window.
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_save(cr);
    cairo_translate(cr, FrameWidth / 2.0, FrameHeight / 2.0 - 30);
    // Stretches a unit circle to radii of 245 and 285. Restoring drops the scale but keeps the
    // path, and CLEAR stays in force because it was set before the save.
    cairo_scale(cr, (FrameWidth - 110) / 2.0, (FrameHeight - 230) / 2.0);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
    cairo_fill(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_source_rgb(cr, 1, 1, 1);
    centredText(cr, "Smile!", 48, FrameHeight - 40);
}

} // namespace

std::vector<std::string> photoBoothFrameNames() {
    return {"booth_frame1.png", "booth_frame2.png"};
}

void drawPhotoBoothFrames(const std::filesystem::path& folder) {
    auto names = photoBoothFrameNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The window needs a format with an alpha channel. The index ties names to drawings: the
        // first name gets the polaroid and any other the confetti.
        auto* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, FrameWidth, FrameHeight);
        auto* cr = cairo_create(surface);
        if (i == 0)
            drawPolaroid(cr);
        else
            drawConfetti(cr);
        cairo_destroy(cr);
        cairo_surface_write_to_png(surface, (folder / names[i]).string().c_str());
        cairo_surface_destroy(surface);
    }
}

} // namespace demoevent
