/*
 * Builds the ads reply of the demo event and paints with cairo the PNG files it refers to. The
 * reply and the pictures are tied together only by file names written in both adsReply and the
 * picture table, so a renamed or added file has to change in both places. Within the reply,
 * placements refer to ads by id in comma-separated text. Drawing walks the table and chooses
 * between a banner layout and a full-screen layout from the picture's height alone.
 */
#include "tools/demoevent/AdsContent.h"

#include <cairo.h>

#include <cmath>
#include <vector>

namespace demoevent {

using fnd::Value;

namespace {

// One picture of an ad: a banner (portrait, or the wide landscape strip) or a full screen of the screen saver.
struct AdPicture {
    const char* file;
    int width, height;
    const char* title;
    const char* line;
    // Components run from 0 to 1, as cairo takes them. This is the colour of the top left corner;
    // draw darkens it towards the opposite one.
    double r, g, b; // background
};

// Built on the first call and kept for the run. An ad with two shapes has two rows, whose title
// and colour are repeated by hand; the wide strips can carry a slightly longer line of text.
const std::vector<AdPicture>& pictures() {
    static const std::vector<AdPicture> all = {
        {"ad_coffee.png", 640, 100, "Harbour Coffee", "Hall 2, stand 2-14: the fair's espresso", 0.42, 0.24, 0.12},
        {"ad_robotics.png", 640, 100, "Robotics Corner", "Live demos every hour", 0.12, 0.36, 0.62},
        {"ad_robotics_wide.png", 1024, 66, "Robotics Corner", "Live demos every hour in Hall 1", 0.12, 0.36,
         0.62},
        {"ad_keynote.png", 640, 100, "Opening keynote", "Day 1, 10:00, main stage", 0.55, 0.12, 0.32},
        {"ad_keynote_wide.png", 1024, 66, "Opening keynote", "Day 1 at 10:00 on the main stage", 0.55, 0.12,
         0.32},
        {"ad_saver_fair_portrait.png", 768, 1024, "Sarvik Makers Fair", "Three days of makers, robots and food",
         0.11, 0.23, 0.36},
        {"ad_saver_fair_landscape.png", 1024, 768, "Sarvik Makers Fair", "Three days of makers, robots and food",
         0.11, 0.23, 0.36},
        {"ad_saver_food_portrait.png", 768, 1024, "Street food court", "Open from 11:00 behind Hall 4", 0.78,
         0.42, 0.1},
        {"ad_saver_food_landscape.png", 1024, 768, "Street food court", "Open from 11:00 behind Hall 4", 0.78,
         0.42, 0.1},
    };
    return all;
}

// Centres the inked part of the text rather than its advance box, and takes the height of the
// baseline, not of the middle. The current source colour is used, so callers set it first.
void centredText(cairo_t* cr, const char* text, double size, double centreX, double baseline, bool bold) {
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text, &extents);
    // The x bearing is the gap between the pen position and the left edge of the ink. With a
    // centre of 320, a width of 100 and a bearing of 2 the pen goes to 268, and the ink covers 270
    // to 370.
    cairo_move_to(cr, centreX - extents.width / 2 - extents.x_bearing, baseline);
    cairo_show_text(cr, text);
}

void draw(const std::filesystem::path& folder, const AdPicture& p) {
    auto* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, p.width, p.height);
    auto* cr = cairo_create(surface);
    auto* gradient = cairo_pattern_create_linear(0, 0, p.width, p.height);
    cairo_pattern_add_color_stop_rgb(gradient, 0, p.r, p.g, p.b);
    // The far corner keeps 55% of each component, so a red of 0.42 ends at 0.231.
    cairo_pattern_add_color_stop_rgb(gradient, 1, p.r * 0.55, p.g * 0.55, p.b * 0.55);
    cairo_set_source(cr, gradient);
    cairo_paint(cr);
    // The context holds its own reference to the pattern since cairo_set_source, so this only
    // gives up the local one.
    cairo_pattern_destroy(gradient);
    // All sizes below are multiples of this unit. For a full screen it is a sixth of the shorter
    // side, 128 for both 768 x 1024 and 1024 x 768, so the two orientations get text and ring of
    // the same size.
    const bool banner = p.height <= 100;
    const double unit = banner ? p.height : std::min(p.width, p.height) / 6.0;
    // A ring of dots on the left of a banner, a big ring in the upper part of a full screen.
    double cx = banner ? unit * 0.6 : p.width / 2.0, cy = banner ? p.height / 2.0 : p.height * 0.3;
    double radius = banner ? unit * 0.32 : unit * 1.2;
    cairo_set_source_rgba(cr, 1, 1, 1, 0.9);
    // Twelve dots, 30 degrees apart. Filling inside the loop also clears the path; otherwise the
    // next arc would be joined to the previous dot by a line.
    for (int i = 0; i < 12; ++i) {
        double angle = i * M_PI / 6;
        cairo_arc(cr, cx + radius * std::cos(angle), cy + radius * std::sin(angle), radius * 0.16, 0, 2 * M_PI);
        cairo_fill(cr);
    }
    cairo_set_source_rgb(cr, 1, 1, 1);
    if (banner) {
        // The text is centred in the space right of the ring, not in the whole banner. At 640 x
        // 100 the space starts at 120 and is 490 wide, which puts the centre at 365. Text is not
        // shrunk to fit, so a longer line needs checking against this width.
        double left = unit * 1.2, room = p.width - left - unit * 0.3;
        double centre = left + room / 2;
        centredText(cr, p.title, p.height * 0.34, centre, p.height * 0.48, true);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
        centredText(cr, p.line, p.height * 0.2, centre, p.height * 0.8, false);
    } else {
        centredText(cr, p.title, unit * 0.55, p.width / 2.0, p.height * 0.62, true);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
        centredText(cr, p.line, unit * 0.3, p.width / 2.0, p.height * 0.7, false);
    }
    cairo_destroy(cr);
    // The surface has its own reference and outlives the context, so it is written once drawing
    // has ended and released last.
    cairo_surface_write_to_png(surface, (folder / p.file).c_str());
    cairo_surface_destroy(surface);
}

// The target is read according to its type: a web address for "url", an id in text form for
// "exhibitor" and "scheduler", and empty for "menu". The src may hold one address or two.
Value ad(int id, const char* name, const std::string& src, const char* type, const char* target, int time) {
    return Value::dictionary(
        {{"id", id}, {"name", name}, {"src", src}, {"targettype", type}, {"target", target}, {"time", time}});
}

// The ads text lists ids from the reply's own "list", such as "2,1"; the order differs between
// screens, so it is kept as written.
Value placement(const char* module, const char* loc, const char* ads, int rotate) {
    return Value::dictionary({{"mod", module}, {"loc", loc}, {"adv", ads}, {"rotate", rotate}});
}

} // namespace

Value screenSaverEntry() {
    return Value::dictionary({{"text", "Welcome to the Sarvik Makers Fair - touch the screen to start"}, {"time", 60}});
}

Value adsReply(const std::function<std::string(const std::string&)>& url) {
    // Joins the two addresses with a comma, portrait first. The comma is the separator, so the
    // addresses that url makes must not contain one.
    auto two = [&](const char* portrait, const char* landscape) { return url(portrait) + "," + url(landscape); };
    return Value::dictionary(
        {{"version", 1},
         {"list", Value::array({
                      ad(1, "Harbour Coffee", url("ad_coffee.png"), "url", "https://coffee.demo.sarvik.example/", 6),
                      ad(2, "Robotics Corner", two("ad_robotics.png", "ad_robotics_wide.png"), "exhibitor", "3", 6),
                      ad(3, "Opening keynote", two("ad_keynote.png", "ad_keynote_wide.png"), "scheduler", "1", 6),
                      ad(10, "Sarvik Makers Fair",
                         two("ad_saver_fair_portrait.png", "ad_saver_fair_landscape.png"), "menu", "", 10),
                      ad(11, "Street food court",
                         two("ad_saver_food_portrait.png", "ad_saver_food_landscape.png"), "exhibitor", "5", 10),
                  })},
         {"cfg", Value::array({
                     placement("menu", "bot", "1,2,3", -1),
                     placement("exhibitor", "bot", "2,1", -1),
                     placement("product", "bot", "1,2", -1),
                     placement("scheduler", "top", "3,1", -1),
                     placement("speaker", "top", "3", 2),
                     placement("lns", "bot", "1,3", -1),
                     placement("screensaver", "top", "10,11", 3),
                 })}});
}

void drawAdPictures(const std::filesystem::path& folder) {
    for (const auto& picture : pictures())
        draw(folder, picture);
}

} // namespace demoevent
