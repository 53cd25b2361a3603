/*
 * Computes booth positions on a grid and draws the map pictures from them with cairo. No position
 * is stored: boothAt derives it from a hall, an index and the number of exhibitors, and both the
 * lookup by exhibitor and the list by map go through it, so they agree only when given the same
 * number. drawMapPictures draws that list into three overview pictures, then cuts the tiles from a
 * separate full-size plan that carries just the grid and a label.
 */
#include "tools/demoevent/Halls.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace demoevent {

namespace {

constexpr int hallCount = int(std::size(hallPlans));

// Rounds up so that a remainder still gets its booths: 10 exhibitors give (10 + 2) / 3 = 4.
int boothsPerHall(int exhibitors) {
    return (exhibitors + hallCount - 1) / hallCount;
}

// The booths stand in rows from the top left, leaving the aisles along the walls and the bottom free.
BoothPlace boothAt(const HallPlan& hall, int index, int exhibitors) {
    const int perHall = std::max(1, boothsPerHall(exhibitors));
    // The factor 1.4 favours columns over rows, as the plan is wider than high. With 60 exhibitors
    // a hall has 20 booths, sqrt(28) rounds up to 6 columns and a cell is 300 units; index 7 then
    // stands at 400, 400 with a side of 240.
    const int columns = std::max(1, int(std::ceil(std::sqrt(double(perHall) * 1.4))));
    const double cell = 1800.0 / columns;
    BoothPlace booth;
    booth.mapId = hall.mapId;
    booth.hall = hall.number;
    booth.id = index + 1;
    // The inverse of boothOfExhibitor: index 7 in the second hall is 7 * 3 + 1 + 1 = 23. The
    // hall's position comes from its address, so `hall` must refer to an element of hallPlans
    // itself, not to a copy.
    booth.exhibitor = index * hallCount + int(&hall - hallPlans) + 1;
    booth.x = 100 + (index % columns) * cell;
    booth.y = 100 + (index / columns) * cell;
    booth.w = booth.h = cell * 0.8;
    return booth;
}

const HallPlan* hallOfMap(int mapId) {
    for (const auto& hall : hallPlans)
        if (hall.mapId == mapId)
            return &hall;
    return nullptr;
}

// The tiles of a tiled plan, named as the application's tile path names them
// (<stem>_<scale x 1000>_<column>_<row>.png), 256 pixels square at every level.
void writeTiles(const std::filesystem::path& folder, const std::string& stem, cairo_surface_t* image,
                int levels) {
    for (int level = 0; level < levels; ++level) {
        int factor = 1 << level;
        // The last column and row, inclusive: 1999 / 256 = 7 and 1599 / 256 = 6, so level 0 has 8
        // x 7 tiles. Subtracting 1 avoids an empty extra tile where the size is an exact multiple.
        int columns = (kPlanWidth - 1) / (256 * factor), rows = (kPlanHeight - 1) / (256 * factor);
        for (int column = 0; column <= columns; ++column) {
            for (int row = 0; row <= rows; ++row) {
                auto* tile = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 256, 256);
                auto* cr = cairo_create(tile);
                cairo_set_source_rgb(cr, 1, 1, 1);
                cairo_paint(cr);
                // The scale must precede the source, whose offset is then read in plan pixels.
                // Where a tile reaches past the plan, the white painted above remains.
                cairo_scale(cr, 1.0 / factor, 1.0 / factor);
                cairo_set_source_surface(cr, image, -column * 256.0 * factor, -row * 256.0 * factor);
                cairo_paint(cr);
                cairo_destroy(cr);
                auto tileName = stem + "_" + std::to_string(1000 / factor) + "_" + std::to_string(column) + "_" +
                                std::to_string(row) + ".png";
                cairo_surface_write_to_png(tile, (folder / tileName).c_str());
                cairo_surface_destroy(tile);
            }
        }
    }
}

// A plan's ground: a pale grid of 20 squares across (grass for the outdoor area) and, on the tiled plan, the
// label large and pale, so that where a part of the plan lies shows at any zoom.
void drawGround(cairo_t* cr, int w, int h, bool outdoor, const std::string& label) {
    if (outdoor)
        cairo_set_source_rgb(cr, 0.86, 0.92, 0.82);
    else
        cairo_set_source_rgb(cr, 0.95, 0.95, 0.92);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.75, 0.8, 0.85);
    cairo_set_line_width(cr, w / 500.0);
    // Both directions step by w / 20, which keeps the squares square. The division is in integers,
    // so w must be at least 20 or the loops would not advance.
    for (int x = 0; x < w; x += w / 20) {
        cairo_move_to(cr, x, 0);
        cairo_line_to(cr, x, h);
    }
    for (int y = 0; y < h; y += w / 20) {
        cairo_move_to(cr, 0, y);
        cairo_line_to(cr, w, y);
    }
    cairo_stroke(cr);
    if (label.empty())
        return;
    cairo_set_source_rgb(cr, 0.82, 0.86, 0.9);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, h * 0.6);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, label.c_str(), &extents);
    cairo_move_to(cr, w / 2.0 - extents.width / 2 - extents.x_bearing,
                  h / 2.0 - extents.height / 2 - extents.y_bearing);
    cairo_show_text(cr, label.c_str());
}

// The picture of a whole map at w x h: its ground, its walls and its booths in the map's booth colours,
// or for the outdoor area its café.
void drawOverview(cairo_t* cr, int w, int h, int mapId, int exhibitors) {
    const HallPlan* hall = hallOfMap(mapId);
    drawGround(cr, w, h, !hall, "");
    // The ground is drawn in output pixels; from here on the units are those of the plan, so booth
    // coordinates are used unchanged at every picture size.
    cairo_scale(cr, double(w) / kPlanWidth, double(h) / kPlanHeight);
    if (!hall) {
        cairo_set_source_rgb(cr, 0.4, 0.7, 0.4);
        cairo_arc(cr, 1000, 800, 90, 0, 2 * M_PI);
        cairo_fill(cr);
        return;
    }
    cairo_set_source_rgb(cr, 0.12, 0.12, 0.12);
    cairo_set_line_width(cr, 20);
    cairo_rectangle(cr, 5, 5, kPlanWidth - 10, kPlanHeight - 10);
    cairo_stroke(cr);
    for (const auto& booth : boothsOfMap(mapId, exhibitors)) {
        cairo_rectangle(cr, booth.x, booth.y, booth.w, booth.h);
        cairo_set_source_rgb(cr, 0.86, 0.9, 0.94);
        // The path is kept for the outline, which is stroked after the fill so that its inner half
        // stays visible.
        cairo_fill_preserve(cr);
        cairo_set_source_rgb(cr, 0.2, 0.4, 0.8);
        cairo_set_line_width(cr, std::max(4.0, booth.w / 12));
        cairo_stroke(cr);
    }
}

void writeOverview(const std::filesystem::path& file, int w, int h, int mapId, int exhibitors) {
    auto* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    auto* cr = cairo_create(surface);
    drawOverview(cr, w, h, mapId, exhibitors);
    cairo_destroy(cr);
    cairo_surface_write_to_png(surface, file.c_str());
    cairo_surface_destroy(surface);
}

} // namespace

std::string BoothPlace::place() const {
    return std::to_string(mapId) + "," + std::to_string(int(x + w / 2)) + "," + std::to_string(int(y + h / 2));
}

BoothPlace boothOfExhibitor(int exhibitor, int exhibitors) {
    return boothAt(hallPlans[(exhibitor - 1) % hallCount], (exhibitor - 1) / hallCount, exhibitors);
}

std::vector<BoothPlace> boothsOfMap(int mapId, int exhibitors) {
    std::vector<BoothPlace> booths;
    const HallPlan* hall = hallOfMap(mapId);
    if (!hall)
        return booths;
    // Exhibitor numbers rise by hallCount with each index, so the first one above the total ends
    // the list. With 10 exhibitors the first hall gets 1, 4, 7 and 10.
    for (int index = 0;; ++index) {
        BoothPlace booth = boothAt(*hall, index, exhibitors);
        if (booth.exhibitor > exhibitors)
            break;
        booths.push_back(booth);
    }
    return booths;
}

void drawMapPictures(const std::string& folder, int mapId, int exhibitors, int levels) {
    const std::filesystem::path dir = folder;
    const std::string stem = "map" + std::to_string(mapId);
    // All three sizes keep the plan's ratio of 5 to 4, so the separate x and y scales do not
    // distort the booths.
    writeOverview(dir / (stem + ".png"), 1000, 800, mapId, exhibitors);
    writeOverview(dir / (stem + "_140.png"), 140, 112, mapId, exhibitors);
    writeOverview(dir / (stem + "_280.png"), 280, 224, mapId, exhibitors);
    const HallPlan* hall = hallOfMap(mapId);
    auto* plan = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kPlanWidth, kPlanHeight);
    auto* cr = cairo_create(plan);
    drawGround(cr, kPlanWidth, kPlanHeight, false, std::to_string(hall ? hall->number : mapId));
    cairo_destroy(cr);
    writeTiles(dir, stem, plan, levels);
    cairo_surface_destroy(plan);
}

} // namespace demoevent
