#include "Platform/Graphics/Font.h"
#include "Platform/Graphics/TextEngine.h"

#include <algorithm>
#include <cctype>
#include <fontconfig/fontconfig.h>
#include <future>
#include <map>
#include <mutex>
#include <pango/pangofc-font.h>
#include <set>
#include <tuple>

namespace gfx {

namespace {

constexpr const char* kSansFamily = "Liberation Sans";
constexpr const char* kSerifFamily = "Liberation Serif";
constexpr const char* kMonoFamily = "Liberation Mono";

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// Families the application names, by the metrics class of the free font that stands in for them.
const char* familyFor(std::string_view family) {
    static const std::map<std::string, const char*> families = {
        {"helveticaneue", kSansFamily},
        {"helvetica", kSansFamily},
        {"arial", kSansFamily},
        {"arialmt", kSansFamily},
        {".sfuitext", kSansFamily},
        {".sfuidisplay", kSansFamily},
        {"system", kSansFamily},
        {"verdana", kSansFamily},
        {"avenir", kSansFamily},
        {"avenirnext", kSansFamily},
        {"times", kSerifFamily},
        {"timesnewroman", kSerifFamily},
        {"timesnewromanpsmt", kSerifFamily},
        {"georgia", kSerifFamily},
        {"courier", kMonoFamily},
        {"couriernew", kMonoFamily},
        {"menlo", kMonoFamily},
        {"liberation sans", kSansFamily},
        {"liberation serif", kSerifFamily},
        {"liberation mono", kMonoFamily},
    };
    auto it = families.find(lower(family));
    return it == families.end() ? nullptr : it->second;
}

bool isInstalledFamily(const std::string& family) {
    static std::mutex mutex;
    static std::set<std::string> installed;
    std::lock_guard lock(mutex);
    if (installed.empty()) {
        detail::waitForFontStart();
        PangoFontFamily** list = nullptr;
        int count = 0;
        pango_font_map_list_families(pango_cairo_font_map_get_default(), &list, &count);
        for (int i = 0; i < count; ++i)
            installed.insert(lower(pango_font_family_get_name(list[i])));
        g_free(list);
    }
    return installed.count(lower(family)) > 0;
}

struct Style {
    Font::Weight weight = Font::Weight::Regular;
    bool italic = false;
};

// The part after the dash: "Bold", "LightItalic", "BoldOblique", "CondensedBold", "Roman", "MT" ...
Style styleFor(std::string_view suffix) {
    std::string s = lower(suffix);
    Style style;
    if (s.find("ultralight") != std::string::npos || s.find("thin") != std::string::npos)
        style.weight = Font::Weight::UltraLight;
    else if (s.find("light") != std::string::npos)
        style.weight = Font::Weight::Light;
    else if (s.find("medium") != std::string::npos || s.find("semibold") != std::string::npos)
        style.weight = Font::Weight::Medium;
    else if (s.find("heavy") != std::string::npos || s.find("black") != std::string::npos)
        style.weight = Font::Weight::Heavy;
    else if (s.find("bold") != std::string::npos)
        style.weight = Font::Weight::Bold;
    style.italic = s.find("italic") != std::string::npos || s.find("oblique") != std::string::npos;
    return style;
}

struct VerticalExtents {
    int ascent = 0, descent = 0, height = 0; // Pango units
};

// The ascent, descent and height that pango_font_get_metrics gives a horizontal font: the face's extents,
// scaled by the font's matrix where fontconfig gave it one (a slant made up for a family without italics).
// That call also lays out its language's sample sentence to estimate character widths, which nothing here
// reads: a layout in a context of its own, so the sentence is shaped and a font pattern matched once more, on
// two more of Pango's helper threads, for every new font.
VerticalExtents verticalExtents(PangoFont* font) {
    hb_font_extents_t face{};
    hb_font_get_extents_for_direction(pango_font_get_hb_font(font), HB_DIRECTION_LTR, &face);
    double scale = 1;
    FcMatrix* matrix = nullptr;
    if (PANGO_IS_FC_FONT(font) && FcPatternGetMatrix(pango_fc_font_get_pattern(PANGO_FC_FONT(font)),
                                                     FC_MATRIX, 0, &matrix) == FcResultMatch)
        scale = matrix->yy;
    // Whole Pango units, each cut after the scale, as Pango keeps them.
    VerticalExtents extents;
    extents.ascent = int(face.ascender * scale);
    extents.descent = int(-face.descender * scale);
    extents.height = int((face.ascender - face.descender + face.line_gap) * scale);
    return extents;
}

// The font of the first run of a laid-out text (a new reference), or null when it has none.
PangoFont* firstRunFont(PangoLayout* layout) {
    PangoLayoutLine* line = pango_layout_get_line_readonly(layout, 0);
    if (!line || !line->runs)
        return nullptr;
    auto* run = static_cast<PangoGlyphItem*>(line->runs->data);
    return run->item->analysis.font ? PANGO_FONT(g_object_ref(run->item->analysis.font)) : nullptr;
}

} // namespace

Font::Font() : Font(system(17)) {}

Font::Font(std::string family, double size, Weight weight, bool italic)
    : name_(family), family_(std::move(family)), size_(size), weight_(weight), italic_(italic) {
    if (const char* mapped = familyFor(family_))
        family_ = mapped;
}

std::optional<Font> Font::named(std::string_view name, double size) {
    std::string_view family = name;
    std::string_view suffix;
    if (auto dash = name.find('-'); dash != std::string_view::npos) {
        family = name.substr(0, dash);
        suffix = name.substr(dash + 1);
    }
    const char* mapped = familyFor(family);
    if (!mapped && !isInstalledFamily(std::string(family))) {
        // "Liberation Sans Bold" style names: the whole name may be an installed family.
        if (!isInstalledFamily(std::string(name)))
            return std::nullopt;
        family = name;
        suffix = {};
    }
    Style style = styleFor(suffix);
    Font font(std::string(family), size, style.weight, style.italic);
    font.name_ = std::string(name);
    return font;
}

Font Font::namedOrSystem(std::string_view name, double size) {
    return named(name, size).value_or(system(size));
}

Font Font::system(double size) {
    Font font(kSansFamily, size);
    font.name_ = "HelveticaNeue";
    return font;
}

Font Font::boldSystem(double size) {
    Font font(kSansFamily, size, Weight::Bold);
    font.name_ = "HelveticaNeue-Bold";
    return font;
}

Font Font::italicSystem(double size) {
    Font font(kSansFamily, size, Weight::Regular, true);
    font.name_ = "HelveticaNeue-Italic";
    return font;
}

Font Font::withSize(double size) const {
    Font copy = *this;
    copy.size_ = size;
    copy.metrics_.reset();
    return copy;
}

std::string Font::description() const {
    PangoFontDescription* desc = detail::fontDescription(*this);
    char* text = pango_font_description_to_string(desc);
    std::string result = text;
    g_free(text);
    pango_font_description_free(desc);
    return result;
}

const Font::Metrics& Font::metrics() const {
    if (metrics_)
        return *metrics_;
    // Fonts are values made afresh all the time (one per run of a rendered text): equal fonts share the
    // metrics measured once on this thread, as they share its font map.
    using Key = std::tuple<std::string, double, Weight, bool>;
    thread_local std::map<Key, Metrics> measured;
    Key key{family_, size_, weight_, italic_};
    if (auto known = measured.find(key); known != measured.end()) {
        metrics_ = known->second;
        return *metrics_;
    }
    Metrics m;
    PangoFontDescription* desc = detail::fontDescription(*this);
    PangoContext* context = detail::pangoContext();
    PangoLayout* layout = pango_layout_new(context);
    pango_layout_set_font_description(layout, desc);
    pango_layout_set_text(layout, "H", 1);
    // The font that text in this font is laid out with. Asking the context for it instead matches the
    // description once more, in the context's language rather than the text's: one more font pattern, so two
    // more of Pango's helper threads, for the same face.
    PangoFont* font = firstRunFont(layout);
    if (!font)
        font = pango_context_load_font(context, desc);
    if (font) {
        VerticalExtents extents = verticalExtents(font);
        m.ascender = double(extents.ascent) / PANGO_SCALE;
        m.descender = -double(extents.descent) / PANGO_SCALE;
        double height = double(extents.height) / PANGO_SCALE;
        m.leading = std::max(0.0, height - (m.ascender - m.descender));
        // Cap and x heights: the ink extents of "H" and "x".
        PangoRectangle ink;
        pango_layout_get_extents(layout, &ink, nullptr);
        int baseline = pango_layout_get_baseline(layout);
        m.capHeight = double(baseline - ink.y) / PANGO_SCALE;
        pango_layout_set_text(layout, "x", 1);
        pango_layout_get_extents(layout, &ink, nullptr);
        m.xHeight = double(baseline - ink.y) / PANGO_SCALE;
        g_object_unref(font);
    }
    g_object_unref(layout);
    pango_font_description_free(desc);
    measured.emplace(std::move(key), m);
    metrics_ = m;
    return *metrics_;
}

double Font::ascender() const {
    return metrics().ascender;
}
double Font::descender() const {
    return metrics().descender;
}
double Font::leading() const {
    return metrics().leading;
}
namespace {

// fontconfig's own start (FcInit) loads the system's configuration and then also parses every configuration
// file the system offers but has not chosen (/usr/share/fontconfig/conf.avail), only to list them for font
// tools: two fifths of its start. The system's configuration loaded here and made the current one before
// anything asks fontconfig has the same rules and the same fonts without that listing. Anything unusual (no
// configuration, no cache folder) is left to FcInit, which knows what to fall back on.
void loadSystemFontConfiguration() {
    FcConfig* config = FcConfigCreate();
    if (!config)
        return;
    bool usable = FcConfigParseAndLoad(config, nullptr, FcTrue);
    if (usable) {
        FcStrList* cacheFolders = FcConfigGetCacheDirs(config);
        usable = cacheFolders && FcStrListNext(cacheFolders);
        if (cacheFolders)
            FcStrListDone(cacheFolders);
    }
    if (usable && FcConfigBuildFonts(config))
        FcConfigSetCurrent(config);
    FcConfigDestroy(config);
}

// The configuration's loading, started by prepare() before the program has other threads; empty when it was
// not started.
std::shared_future<void>& fontStart() {
    static std::shared_future<void> start;
    return start;
}

} // namespace

void Font::prepare() {
    // On a thread of its own, which then makes a font map: that starts the reading of the fonts on a thread
    // of Pango's own, and what a map is asked first (its resolution, a font) waits for it.
    fontStart() = std::async(std::launch::async, [] {
                      loadSystemFontConfiguration();
                      g_object_unref(pango_cairo_font_map_new());
                  }).share();
}

double Font::lineHeight() const {
    return metrics().ascender - metrics().descender + metrics().leading;
}
double Font::capHeight() const {
    return metrics().capHeight;
}
double Font::xHeight() const {
    return metrics().xHeight;
}

namespace detail {

void waitForFontStart() {
    if (fontStart().valid())
        fontStart().wait();
}

PangoContext* pangoContext() {
    struct Holder {
        PangoContext* context = nullptr;
        Holder() {
            waitForFontStart();
            // A font map of our own per thread: Pango objects are not shared between threads.
            PangoFontMap* map = pango_cairo_font_map_new();
            pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(map), 72);
            context = pango_font_map_create_context(map);
            g_object_unref(map);
            cairo_font_options_t* options = cairo_font_options_create();
            cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
            cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
            cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
            pango_cairo_context_set_font_options(context, options);
            cairo_font_options_destroy(options);
            pango_context_set_round_glyph_positions(context, FALSE);
        }
        ~Holder() { g_object_unref(context); }
    };
    thread_local Holder holder;
    return holder.context;
}

PangoFontDescription* fontDescription(const Font& font) {
    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, font.family().c_str());
    pango_font_description_set_absolute_size(desc, font.size() * PANGO_SCALE);
    pango_font_description_set_weight(desc, PangoWeight(int(font.weight())));
    pango_font_description_set_style(desc, font.isItalic() ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    return desc;
}

} // namespace detail

} // namespace gfx
