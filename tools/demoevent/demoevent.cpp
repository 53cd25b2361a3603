// Writes the demo event: the event JSON (API 3) and the modules JSON (API 4), each a bzip2 stream, plus the
// pictures they name, drawn here. EntityModules3.json holds the same generic entity modules as a modules JSON
// of API 3, for checking that version's import. Usage: demoevent <folder> [--scale N] [--no-images]
// The scale multiplies the content (exhibitors, products, speakers, sessions, entities, booths) for
// benchmarks.
#include "Platform/Foundation/Value.h"
#include "tools/demoevent/AdsContent.h"
#include "tools/demoevent/Agendas.h"
#include "tools/demoevent/Bzip2.h"
#include "tools/demoevent/Catalogue.h"
#include "tools/demoevent/Documents.h"
#include "tools/demoevent/DemoContent.h"
#include "tools/demoevent/EntityModules.h"
#include "tools/demoevent/Halls.h"
#include "tools/demoevent/Media.h"
#include "tools/demoevent/Notifications.h"
#include "tools/demoevent/PhotoBoothFrames.h"
#include "tools/demoevent/SocialContent.h"
#include "tools/demoevent/UserDataModules.h"
#include "tools/demoevent/Video.h"
#include "tools/demoevent/VisitAccounts.h"

#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

using fnd::Value;
using namespace demoevent;

namespace {

// Serves both JSON files so that they describe the same event; the flag changes nothing but the
// form of the two dates.
Value eventInfo(bool v4) {
    // Both branches have to yield a Value, hence the wrapped ISO text for API 3 beside millis for
    // API 4.
    auto date = [&](std::int64_t s) { return v4 ? millis(s) : Value(iso(s)); };
    // The end is 2 * 86400 + 9 * 3600 = 205200 seconds after the start, which is nine hours into
    // the third day when the start is counted as hour zero.
    return Value::dictionary({{"id", eventId},
                              {"name", "Sarvik Makers Fair"},
                              {"type", "fair"},
                              {"lang", "en"},
                              {"version", 1},
                              {"flags", 0},
                              {"borne", 0},
                              {"start", date(firstDay)},
                              {"end", date(firstDay + 2 * 86400 + 9 * 3600)},
                              {"timezone", "Europe/Paris"},
                              {"icon", url("icon.png")},
                              {"splash", url("splash.png")},
                              {"spimg", url("sponsor.png")},
                              {"splink", "https://sponsor.demo.sarvik.example/"},
                              {"sptime", 3},
                              {"spreload", 1},
                              {"distitle", "Welcome"},
                              {"discontent", "This demo event is imaginary: every name in it is invented."},
                              {"venue", "Parc des Expositions du Lac"},
                              {"address", "1 avenue des Halles"},
                              {"city", "Lyon"},
                              {"country", "France"},
                              {"lat", 45.7485},
                              {"lgt", 4.8467},
                              {"xtsd", "logc1"},
                              {"xtsite", "500042"}});
}

// The module alone does not identify a target: three buttons share "lns" and differ by moduleId.
struct Button {
    const char* title;
    const char* module;
    const char* moduleId;
    const char* icon;
};

// The row order is the order of the menu and, in API 4, the source of "prio". Main draws a picture
// for each icon named here, so a new row needs no second entry there.
const Button buttons[] = {
    {"Exhibitors", "exhibitor", "exhibitor", "btn_exhibitor.png"},
    {"Products", "product", "product", "btn_product.png"},
    {"Speakers", "speaker", "speaker", "btn_speaker.png"},
    {"Programme", "scheduler", "scheduler", "btn_scheduler.png"},
    {"Map", "map", "map", "btn_map.png"},
    {"News", "lns", "lns-news", "btn_news.png"},
    {"Partners", "lns", "lns-partners", "btn_partners.png"},
    {"Start-ups", "lns", "lns-startups", "btn_startups.png"},
    {"Practical info", "info", "info", "btn_info.png"},
    {"Media", "media", "media", "btn_media.png"},
    {"My visit", "visit", "visit", "btn_visit.png"},
    {"Networking", "networking", "networking", "btn_networking.png"},
    {"My agenda", "myagenda", "myagenda", "btn_myagenda.png"},
    {"Photo booth", "photobooth", "photobooth", "btn_photobooth.png"},
    {"Live", "live", "live", "btn_live.png"},
    {"Badge", "badge", "badge", "btn_badge.png"},
    {"Tickets", "weblink", "weblink", "btn_weblink.png"},
    {"Website", "wwwlink", "wwwlink", "btn_wwwlink.png"},
    {"Other events", "events-launcher", "events-launcher", "btn_launcher.png"},
};

// Makes the menu of either API from the same table. It also appends each icon's name to the
// content's image list, so building both JSON files enters every icon twice.
Value menuButtons(Content& content, bool v4) {
    fnd::Array out;
    int prio = 0;
    for (const auto& b : buttons) {
        auto button = Value::dictionary(
            {{"title", b.title}, {"module", b.module}, {"icon", url(b.icon)}, {"colorFilter", "3366CC"}});
        // API 3 buttons go out without these two members. The priorities count from 0 in table
        // order, so "Exhibitors" gets 0 and "Map" gets 4.
        if (v4) {
            button.set("moduleId", b.moduleId);
            button.set("prio", prio++);
        }
        content.images.push_back(b.icon);
        out.push_back(button);
    }
    return Value(std::move(out));
}

// The same four entries go into both files, without icon, moduleId or priority.
Value topButtons() {
    return Value::array({Value::dictionary({{"title", "Search"}, {"module", "search"}}),
                         Value::dictionary({{"title", "Scan"}, {"module", "qrcode"}}),
                         Value::dictionary({{"title", "Notifications"}, {"module", "notifcenter"}}),
                         Value::dictionary({{"title", "Interact"}, {"module", "confi"}})});
}

// ---- Event JSON, API 3

Value eventJSON(Content& content) {
    // Builds the menu within the event itself, whereas API 4 has it as a module of its own. Dates
    // are ISO text here, and nothing random is drawn, so this call leaves the generator's sequence
    // for the modules untouched.
    auto event = Value::dictionary({{"id", eventId}, {"version", 1}});
    event.set("data", eventInfo(false));
    event.set("designMenu", design("1B3A5C,2C5F8A", "FFFFFF", "FFFFFF", "F0F4F8"));
    event.set("designModule", design("2C5F8A", "FFFFFF", "FFFFFF", "EEF3F7"));
    auto menu = Value::dictionary({{"id", "menu"},
                                   {"type", "grid"},
                                   {"lines", 4},
                                   {"layerColor", "801B3A5C"},
                                   {"blurMin", 0.0},
                                   {"blurMax", 8.0},
                                   {"opacityMin", 0.2},
                                   {"opacityMax", 0.9}});
    menu.set("buttons", menuButtons(content, false));
    menu.set("topbuttons", topButtons());
    menu.set("settings", Value::array({Value::dictionary({{"k", "showTitles"}, {"bv", 1}})}));
    event.set("menu", menu);
    event.set("screensaver", demoevent::screenSaverEntry());
    // Lists two of the pictures that main draws under the same names; the list of deletions is
    // present but empty.
    event.set("ressources", Value::dictionary({{"load", Value::array({url("icon.png"), url("splash.png")})},
                                               {"del", Value::array()}}));
    return Value::dictionary({{"event", event}});
}

// ---- Modules JSON, API 4

std::string rectPoints(double x, double y, double w, double h) {
    // Lists the corners from the top left, then top right, bottom right and bottom left. The sums
    // are cut to whole numbers, not their parts: x 10.5 with width 20.5 gives 10 and 31. The
    // shuttle's (1500, 1330, 300, 110) becomes "1500,1330;1800,1330;1800,1440;1500,1440".
    auto f = [](double v) { return std::to_string(int(v)); };
    return f(x) + "," + f(y) + ";" + f(x + w) + "," + f(y) + ";" + f(x + w) + "," + f(y + h) + ";" + f(x) +
           "," + f(y + h);
}

// The map plans are tiled images drawn at the map's size (a pixel a map unit): the address asks for every
// tile of two levels, and "lod" says the same.
constexpr int kMapImageWidth = kPlanWidth, kMapImageHeight = kPlanHeight, kMapTileLevels = 2;
// High enough for the booths' walls to show in 3D.
constexpr double kMapWallHeight = 40;

// The third map: an outdoor area without booths, where some exhibitors have a place (their locations).
Value outdoorMap() {
    // Uses the same size, tile levels and wall height as the halls, but has no "booths", "walls"
    // or "latLonBox". Its order is the number of hall plans plus one, which puts it after halls
    // numbered from 1. The id is used in the picture names too, and main draws the plan under that
    // same id.
    return Value::dictionary(
        {{"id", outdoorMapId},
         {"title", "Outdoor area"},
         {"img", url("map" + std::to_string(outdoorMapId) + ".png?w=" + std::to_string(kMapImageWidth) +
                     "&h=" + std::to_string(kMapImageHeight) + "&l=" + std::to_string(kMapTileLevels))},
         {"thumb", url("map" + std::to_string(outdoorMapId) + "_140.png")},
         {"order", int(std::size(hallPlans)) + 1},
         {"lod", kMapTileLevels},
         {"maxzoom", 4.0},
         {"size", "2000,1600"},
         {"3d", kMapWallHeight},
         {"default3d", 0},
         {"poi", Value::array({Value::dictionary(
                     {{"id", 301}, {"name", "Café"}, {"type", 1}, {"position", "1000,800"}})})}});
}

// Makes one map for each hall plan and adds the outdoor area at the end. Ids tie the parts
// together: a point's "type" refers to the "tpois" list, and the "mm" links name a map and a point
// on it. Changing one of these numbers means changing its counterpart.
Value mapModule(Content& c) {
    fnd::Array maps;
    for (const auto& hall : hallPlans) {
        const int m = hall.mapId;
        fnd::Array booths;
        // The booths depend on the exhibitor count. Main hands the same count to drawMapPictures,
        // and the two must stay equal for the plans and this list to be made from the same input.
        const auto places = boothsOfMap(m, c.exhibitors);
        for (const auto& booth : places) {
            // "pts" lists four corners, but "innerbox" is a position and a size. It is inset by 4
            // on each side, so the size loses 8: a booth at 100,200 of 60 by 50 gets
            // "104,204;52,42".
            booths.push_back(Value::dictionary(
                {{"id", booth.id},
                 {"name", booth.name()},
                 {"pts", rectPoints(booth.x, booth.y, booth.w, booth.h)},
                 {"innerbox", std::to_string(int(booth.x + 4)) + "," + std::to_string(int(booth.y + 4)) + ";" +
                                  std::to_string(int(booth.w - 8)) + "," + std::to_string(int(booth.h - 8))},
                 {"exhibs", std::to_string(booth.exhibitor)},
                 {"colors", "0,1,2,3"}}));
        }
        // The shuttle stop of the second hall stands for the first hall and the outdoor area: a tap offers
        // to show either.
        if (m == 2)
            booths.push_back(Value::dictionary({{"id", int(places.size()) + 1},
                                                {"name", "Shuttle"},
                                                {"pts", rectPoints(1500, 1330, 300, 110)},
                                                {"innerbox", "1504,1334;292,102"},
                                                {"maps", "1," + std::to_string(outdoorMapId)},
                                                {"colors", "0,1,2,3"}}));
        // Ids are the map's id times 100 plus a running number, so map 2 has 201 to 206 here and
        // 250 for its stairs. Odd numbers are cafés and even ones toilets. They stand in a row at
        // y 1550, with x from 450 to 1700 in steps of 250.
        fnd::Array pois;
        for (int p = 1; p <= 6; ++p)
            pois.push_back(Value::dictionary({{"id", m * 100 + p},
                                              {"name", p % 2 ? "Café" : "Toilets"},
                                              {"type", p % 2 ? 1 : 2},
                                              {"position", std::to_string(200 + p * 250) + ",1550"}}));
        // The stairs join the halls; the module's "mm" links them across the maps.
        pois.push_back(Value::dictionary(
            {{"id", m * 100 + 50}, {"name", "Stairs"}, {"type", 3}, {"position", "1900,60"}}));
        // Each hall covers 0.0020 degrees of latitude and starts where the one before ends: hall 1
        // spans 48.8330 to 48.8310 and hall 2 goes on from 48.8310 to 48.8290. The longitudes are
        // the same for all halls.
        const double north = 48.8330 - 0.0020 * (hall.number - 1);
        char box[64];
        // The text has 29 characters with these values and fits the buffer. The decimal sign
        // follows the C locale; a setlocale call in this program could turn the points into commas
        // and mix them up with the separators.
        std::snprintf(box, sizeof box, "%.4f,%.4f,2.2890,2.2860", north, north - 0.0020);
        // The four walls are strips 10 units thick along the edges of the 2000 by 1600 plan,
        // written as corner lists like the booths. The booth and point arrays are moved in, so
        // they must not be used after this statement; each hall starts with new ones.
        Value map = Value::dictionary(
            {{"id", m},
             {"title", "Hall " + std::to_string(hall.number)},
             {"img", url("map" + std::to_string(m) + ".png?w=" + std::to_string(kMapImageWidth) +
                         "&h=" + std::to_string(kMapImageHeight) + "&l=" + std::to_string(kMapTileLevels))},
             {"thumb", url("map" + std::to_string(m) + "_140.png")},
             {"order", hall.number},
             {"lod", kMapTileLevels},
             {"maxzoom", 4.0},
             {"size", "2000,1600"},
             {"3d", kMapWallHeight},
             {"default3d", 0},
             {"PF",
              Value::dictionary({{"origin", "0,0"}, {"size", "2000,1600"}, {"scale", 0.1}, {"dir", 8}})},
             {"latLonBox", box},
             {"walls", Value::array({"0,0;2000,0;2000,10;0,10", "0,1590;2000,1590;2000,1600;0,1600",
                                     "0,0;10,0;10,1600;0,1600", "1990,0;2000,0;2000,1600;1990,1600"})},
             {"booths",
              Value::dictionary(
                  {{"size", "2000,1600"}, {"colorH", 4}, {"colorV", 5}, {"list", Value(std::move(booths))}})},
             {"poi", Value(std::move(pois))}});
        // The kiosk stands in the aisle below the first hall's booths.
        if (hall.number == 1)
            map.set("borne", "1000,1450");
        // The kiosk has to be set before this, since the map is moved away here.
        maps.push_back(std::move(map));
    }
    maps.push_back(outdoorMap());
    // Each "mm" link reads as map, point, map, point and a number. "1;150;2;250;35.5" joins the
    // stairs of map 1 to those of map 2, and the reversed entry gives the way back. A new link
    // therefore takes two entries, and both points must exist on their maps.
    return Value::dictionary(
        {{"_id", "map"},
         {"colors", "FFFFFF,1E1E1E,DCE6F0,3366CC,FFCC33,66CC66"},
         {"global", 1},
         {"tpois",
          Value::dictionary(
              {{"list",
                Value::array({Value::dictionary({{"id", 1},
                                                 {"name", "Café"},
                                                 {"image", url("poi_cafe.png")},
                                                 {"imageSelected", url("poi_cafe_selected.png")}}),
                              Value::dictionary({{"id", 2},
                                                 {"name", "Toilets"},
                                                 {"image", url("poi_wc.png")},
                                                 {"imageSelected", url("poi_wc_selected.png")}}),
                              Value::dictionary(
                                  {{"id", 3}, {"name", "Stairs"}, {"image", url("poi_stairs.png")}})})}})},
         {"mm", Value::array({"1;150;2;250;35.5", "2;250;1;150;35.5", "2;250;4;450;35.5", "4;450;2;250;35.5"})},
         {"maps", Value::dictionary({{"list", Value(std::move(maps))}})}});
}

// Keeps the counts in one place, so the API 3 and API 4 files hold equally many entities. At scale
// 1 they are 30, 20 and 40.
demoevent::EntityModuleCounts entityCounts(const Content& c) {
    return {c.news, c.partners, c.partners * 2};
}

// The generic entity modules alone, as a modules JSON of API 3.
Value entityModulesJSONv3(const Content& c) {
    // This date form and the version number are what differ from the entityModules call in
    // modulesJSON; counts, first day and base address are the same.
    auto date = [](std::int64_t seconds) { return Value(iso(seconds)); };
    return Value::dictionary(
        {{"version", 1}, {"modules", demoevent::entityModules(entityCounts(c), 3, date, firstDay, baseURL)}});
}

// Assembles the whole API 4 document: the menu, a table of modules by name, then the entries from
// userDataModules laid over that table. The counts in the content must be set before the call, as
// the module builders work from them.
Value modulesJSON(Random& r, Content& c) {
    auto menu = Value::dictionary({{"_id", "menu"},
                                   {"template", Value::dictionary({{"type", "grid"},
                                                                   {"lines", 4},
                                                                   {"layerColor", "801B3A5C"},
                                                                   {"bgColor", "1B3A5C"},
                                                                   {"bgImage", url("menu_bg.png")},
                                                                   {"textColor", "FFFFFF"},
                                                                   {"selectedColor", "FFCC33"}})}});
    menu.set("buttons", menuButtons(c, true));
    menu.set("topButtons", topButtons());
    // Wraps the members in a one-element array, because the table maps each module name to an
    // array of elements. The id becomes "_id", which is what a button's moduleId refers to.
    auto simple = [](const char* id, std::initializer_list<std::pair<std::string_view, Value>> members) {
        auto module = Value::dictionary(members);
        module.set("_id", id);
        return Value::array({module});
    };
    // The entries of a braced list are evaluated from left to right, and the exhibitor, product,
    // speaker, scheduler and media builders are given the same generator in that order. Moving one
    // of them, or adding another that draws numbers, can change the content of those after it.
    auto modules = Value::dictionary({
        {"menu", Value::array({menu})},
        {"info", Value::array({infoModule(c)})},
        {"weblink", simple("weblink", {{"url", "https://tickets.demo.sarvik.example/"}})},
        {"wwwlink", simple("wwwlink", {{"url", "https://www.demo.sarvik.example/"}})},
        {"exhibitor", Value::array({exhibitorModule(r, c)})},
        {"photobooth",
         simple("photobooth",
                {{"settings", Value::array({Value::dictionary({{"k", "sendPicture"}, {"bv", 1}})})}})},
        {"product", Value::array({productModule(r, c)})},
        {"speaker", Value::array({speakerModule(r, c)})},
        {"scheduler", Value::array({schedulerModule(r, c)})},
        {"media", Value::array({mediaModule(r)})},
        {"visit", simple("visit", {{"driver", ""}})},
        {"badge",
         simple("badge",
                {{"settings", Value::array({Value::dictionary({{"k", "codetype"}, {"sv", "CODE39"}})})}})},
        {"live", simple("live", {{"list", Value::array({Value::dictionary(
                                              {{"name", "Main stage"},
                                               {"url", "https://live.demo.sarvik.example/main"}})})}})},
        {"map", Value::array({mapModule(c)})},
        {"networking",
         simple("networking", {{"settings", Value::array({Value::dictionary({{"k", "card"}, {"bv", 1}})})}})},
        {"myagenda", simple("myagenda", {{"driver", "demo"}})},
        {"lns", demoevent::entityModules(entityCounts(c), 4, millis, firstDay, baseURL)},
        {"events-launcher",
         simple("events-launcher",
                {{"list", Value::array({Value::dictionary({{"id", 43},
                                                           {"name", "Sarvik Food Week"},
                                                           {"type", "fair"},
                                                           {"icon", url("icon.png")},
                                                           {"start", millis(firstDay + 90 * 86400)},
                                                           {"end", millis(firstDay + 93 * 86400)},
                                                           {"timezone", "Europe/Paris"}}),
                                        // Names that sort apart from their case, one date alone, no icon.
                                        Value::dictionary({{"id", 44},
                                                           {"name", "craft & Design Days"},
                                                           {"type", "fair"},
                                                           {"icon", url("logo3.png")},
                                                           {"start", millis(firstDay + 150 * 86400)},
                                                           {"timezone", "Europe/Paris"}}),
                                        Value::dictionary({{"id", 45},
                                                           {"name", "Autumn Makers Meetup"},
                                                           {"type", "conference"},
                                                           {"timezone", "Europe/Paris"}})})}})},
        {"beacon",
         simple("beacon",
                {{"elements",
                  Value::dictionary({{"list", Value::array({Value::dictionary({{"_id", "b1"},
                                                                               {"name", "Entrance"},
                                                                               {"triggerAction", "welcome"},
                                                                               {"triggerCount", 1}})})}})}})},
    });
    // The user-data and service modules come from their own file and replace the entries above.
    const auto userData = demoevent::userDataModules(url);
    // An entry is set as a whole and not merged. An edit to "visit" or "beacon" above therefore
    // has an effect just when userDataModules returns no module of that name. The named value
    // stays alive while the loop walks its dictionary.
    for (const auto& [name, module] : userData.asDictionary())
        modules.set(name, module);
    // The startup entry names the menu by module and id, so it must match the "_id" given to the
    // menu above.
    return Value::dictionary({{"version", 1},
                              {"infos", eventInfo(true)},
                              {"design", design("2C5F8A", "FFFFFF", "FFFFFF", "EEF3F7")},
                              {"startup", Value::dictionary({{"module", "menu"}, {"moduleId", "menu"}})},
                              {"modules", modules}});
}

// Returns false when the compression, the opening of the file or the write reports an error; the
// caller prints the message.
bool writeCompressed(const std::filesystem::path& path, const std::string& text) {
    auto compressed = demoevent::compressBzip2(text);
    // Checked before the file is opened, so a failed compression does not empty a file already
    // there.
    if (!compressed)
        return false;
    // Binary mode matters for a bzip2 stream: in text mode some platforms would rewrite its
    // newline bytes. If the open fails, the write does nothing and the stream's state reports it.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << *compressed;
    return bool(file);
}

// Simple original pictures: a coloured tile with a shape and a letter or number.
void drawImage(const std::filesystem::path& folder, const std::string& name) {
    // A thumbnail ("_140") looks like its full-size picture.
    std::string look = name;
    // Erases the four characters "_140" and leaves the dot, so "product1_140.png" hashes as
    // "product1.png" and gets the same colour and shape.
    if (auto suffix = look.find("_140."); suffix != std::string::npos)
        look.erase(suffix, 4);
    // This is the 32-bit FNV-1a hash, whose product is meant to wrap around. The cast to an
    // unsigned byte gives the same value whether char is signed or not. As the name alone decides
    // the look, a picture stays the same from run to run.
    std::uint32_t hash = 2166136261u;
    for (char ch : look)
        hash = (hash ^ std::uint8_t(ch)) * 16777619u;
    // Two backgrounds are large and the rest are 96 pixels square. The splash is upright at 640 by
    // 960; the menu background is swapped below to 960 by 640.
    bool big = name == "splash.png" || name == "menu_bg.png";
    int w = big ? 640 : 96, h = big ? 960 : 96;
    if (name == "menu_bg.png")
        std::swap(w, h);
    auto* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    auto* cr = cairo_create(surface);
    // A fraction from 0 up to but not including 1. At 0.5 red is 0.55 and green 0.55; as it grows,
    // red rises towards 0.8 and green falls towards 0.4, while blue stays at 0.7.
    double hue = (hash % 360) / 360.0;
    cairo_set_source_rgb(cr, 0.3 + 0.5 * hue, 0.4 + 0.3 * (1 - hue), 0.7);
    cairo_paint(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
    double r = std::min(w, h) * 0.3;
    // The remainder picks a circle, a square or a triangle, all within the same box around the
    // centre. With 360 a multiple of 3, two pictures of equal hue also share their shape.
    if (hash % 3 == 0)
        cairo_arc(cr, w / 2.0, h / 2.0, r, 0, 2 * M_PI);
    else if (hash % 3 == 1)
        cairo_rectangle(cr, w / 2.0 - r, h / 2.0 - r, 2 * r, 2 * r);
    else {
        cairo_move_to(cr, w / 2.0, h / 2.0 - r);
        cairo_line_to(cr, w / 2.0 + r, h / 2.0 + r);
        cairo_line_to(cr, w / 2.0 - r, h / 2.0 + r);
        cairo_close_path(cr);
    }
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.15);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, std::min(w, h) * 0.3);
    // The cast is needed because toupper is undefined for negative values other than EOF.
    // "poi_cafe.png" gets a "P".
    std::string label(1, char(std::toupper(static_cast<unsigned char>(name[0]))));
    cairo_text_extents_t extents;
    cairo_text_extents(cr, label.c_str(), &extents);
    // Centres the visible ink, not the text origin. With a width of 20 and a bearing of 2 on a 96
    // pixel tile, x is 48 - 10 - 2 = 36, so the ink covers 38 to 58. The vertical bearing is
    // usually negative, which moves the baseline down.
    cairo_move_to(cr, w / 2.0 - extents.width / 2 - extents.x_bearing,
                  h / 2.0 - extents.height / 2 - extents.y_bearing);
    cairo_show_text(cr, label.c_str());
    cairo_destroy(cr);
    // The surface outlives the context that drew on it and must be destroyed separately, after the
    // file is written.
    cairo_surface_write_to_png(surface, (folder / name).c_str());
    cairo_surface_destroy(surface);
}

// An action's picture: its mark in white on a round blue ground.
void drawActionIcon(const std::filesystem::path& folder, const demoevent::ActionIcon& icon) {
    // The ARGB32 surface starts out transparent and is not painted over, so the corners outside
    // the disc stay clear; drawImage's RGB24 has no alpha. The radius is 30, which leaves 2 pixels
    // to each edge.
    constexpr int side = 64;
    auto* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
    auto* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.2, 0.4, 0.8);
    cairo_arc(cr, side / 2.0, side / 2.0, side / 2.0 - 2, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, side * 0.55);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, icon.mark, &extents);
    // Centres the ink of the mark as drawImage does for its letter.
    cairo_move_to(cr, side / 2.0 - extents.width / 2 - extents.x_bearing,
                  side / 2.0 - extents.height / 2 - extents.y_bearing);
    cairo_show_text(cr, icon.mark);
    cairo_destroy(cr);
    // The file name comes from the action's type through actionIconName, so it does not depend on
    // the mark drawn.
    cairo_surface_write_to_png(surface, (folder / demoevent::actionIconName(icon.type)).c_str());
    cairo_surface_destroy(surface);
}

} // namespace

// Exits with 2 when the folder is missing from the command line, 1 when a writer reports failure
// and 0 otherwise. The JSON files come first and the pictures and media after them.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: demoevent <folder> [--scale N] [--no-images]\n";
        return 2;
    }
    std::filesystem::path folder = argv[1];
    Content content;
    bool images = true;
    // Unknown arguments are skipped, and so is a "--scale" without a value after it. The increment
    // consumes the value. Text that is not a number reads as 0 and is raised to 1, as are negative
    // numbers.
    for (int i = 2; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--scale") && i + 1 < argc)
            content.scale = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--no-images"))
            images = false;
    }
    // Set after all arguments are read, since the scale may stand anywhere among them. "--scale 3"
    // gives 900 exhibitors and 360 sessions.
    content.exhibitors = 300 * content.scale;
    content.products = 150 * content.scale;
    content.speakers = 60 * content.scale;
    content.sessions = 120 * content.scale;
    content.news = 30 * content.scale;
    content.partners = 20 * content.scale;

    // The fixed seed starts each run from the same point, so the generated content can be
    // repeated.
    Random random(42);
    // An existing folder is accepted, and files of the same name in it are overwritten.
    std::filesystem::create_directories(folder);
    auto event = eventJSON(content);
    auto modules = modulesJSON(random, content);
    // The chain stops at the first failure; files written before it stay in the folder. Each
    // document is turned into text just before its own write, so the long texts are not all held
    // at once.
    if (!writeCompressed(folder / "Event.json", event.toJSON()) ||
        !writeCompressed(folder / "Modules.json", modules.toJSON()) ||
        !writeCompressed(folder / "EntityModules3.json", entityModulesJSONv3(content).toJSON()) ||
        !writeCompressed(folder / "Ads.json", demoevent::adsReply(url).toJSON()) ||
        !writeCompressed(folder / "Social.json", demoevent::socialFile(content.news, firstDay).toJSON()) ||
        !writeCompressed(folder / "Accounts.json", demoevent::accountsFile(firstDay).toJSON()) ||
        !writeCompressed(folder / "Agendas.json", demoevent::agendasFile(firstDay).toJSON()) ||
        !writeCompressed(folder / "Notifications.json", demoevent::notificationsFile(firstDay).toJSON())) {
        std::cerr << "demoevent: cannot write the JSON files in " << folder << "\n";
        return 1;
    }
    // Without images, the documents, the video and the photo booth frames are left out too, not
    // just the drawn tiles.
    if (images) {
        // These names are kept by hand and must match the addresses in the JSON. A new picture
        // named there needs an entry here or in the loops below, unless it is a button's icon or
        // has its own drawing function.
        std::vector<std::string> names = {
            "icon.png",   "splash.png", "sponsor.png",           "menu_bg.png",        "poi_cafe.png",
            "poi_wc.png", "poi_stairs.png", "poi_cafe_selected.png", "poi_wc_selected.png", "guide.png"};
        for (int i = 1; i <= 12; ++i)
            names.push_back("logo" + std::to_string(i) + ".png");
        // Products get a full picture and a "_140" thumbnail; entities and photos get one picture
        // each.
        for (int i = 1; i <= 6; ++i) {
            names.push_back("product" + std::to_string(i) + ".png");
            names.push_back("product" + std::to_string(i) + "_140.png");
            names.push_back("entity" + std::to_string(i) + ".png");
            names.push_back("photo" + std::to_string(i) + ".png");
        }
        for (int i = 1; i <= 8; ++i)
            names.push_back("portrait" + std::to_string(i) + ".png");
        for (const auto& b : buttons)
            names.push_back(b.icon);
        for (const auto& name : names)
            drawImage(folder, name);
        for (const auto& icon : demoevent::actionIcons)
            drawActionIcon(folder, icon);
        // The tile levels are the same constant that the map's address and "lod" carry, so the
        // tiles drawn agree with those announced.
        for (const auto& hall : hallPlans)
            drawMapPictures(folder, hall.mapId, content.exhibitors, kMapTileLevels);
        // The outdoor area is not among the hall plans and needs its own call.
        drawMapPictures(folder, outdoorMapId, content.exhibitors, kMapTileLevels);
        demoevent::drawAdPictures(folder);
        // Filled by writeDemoVideo alone. If the documents fail, the video is not attempted and
        // the message ends with an empty reason.
        std::string error;
        if (!demoevent::writeDocuments(folder) ||
            !demoevent::writeDemoVideo(folder / demoVideo, folder / demoVideoStill, &error)) {
            std::cerr << "demoevent: cannot write the media files in " << folder << ": " << error << "\n";
            return 1;
        }
        demoevent::drawPhotoBoothFrames(folder);
    }
    return 0;
}
