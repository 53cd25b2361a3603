// Headless frames of a screen of 200 views with text and images at 2x (full and one changed cell), and
// laying out 1,000 lines of attributed text. The floor of the full frame is the same picture painted straight
// with Cairo and Pango onto a screen-sized bitmap (layouts made once, the icon reduced once). The floor of
// the layout is Pango itemizing and shaping each paragraph straight with the same fonts and reading the
// extents of its glyphs: the least Pango does to tell that a paragraph fits its width and how tall its line
// is, which is what the lines of a text are. Laying each paragraph out in a Pango layout of its own (as fast
// as 16 paragraphs a layout, about 4x faster than one layout for the whole text) and reading every line's
// extents is printed beside it: about twice the work, for line breaking and the layout. The ratios are
// printed after the table.
#include "bench/FloorRatio.h"

#include "Platform/Foundation/RunLoop.h"
#include "Platform/Graphics/Context.h"
#include "Platform/Graphics/Font.h"
#include "Platform/Graphics/TextEngine.h"
#include "Platform/Graphics/TextLayout.h"
#include "Platform/UI/Driver.h"
#include "Platform/UI/Window.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>

namespace {

struct Cell : ui::View {
    Cell(const ui::Rect& frame, std::string text, gfx::ImagePtr icon)
        : ui::View(frame), text_(std::move(text)), icon_(std::move(icon)) {}
    std::string text() const override { return text_; }
    void setText(std::string text) {
        text_ = std::move(text);
        setNeedsDisplay();
    }
    void drawRect(gfx::Context& c, const ui::Rect&) override {
        ui::Rect b = bounds();
        c.drawImage(*icon_, {4, 4, b.height() - 8, b.height() - 8});
        c.setFillColor(ui::Color::black());
        c.drawText(text_, ui::Rect(b.height(), 2, b.width() - b.height() - 4, b.height() - 4),
                   gfx::Font::system(11), gfx::LineBreakMode::TruncatingTail);
    }

private:
    std::string text_;
    gfx::ImagePtr icon_;
};

gfx::ImagePtr icon() {
    gfx::BitmapContext c({40, 40}, 2);
    c.drawLinearGradient(gfx::Gradient::evenly({ui::Color::rgb(1, 0.5, 0), ui::Color::rgb(0.2, 0.2, 0.8)}),
                         {0, 0}, {40, 40});
    return c.makeImage();
}

// 50 rows of 4 cells on an iPad-sized screen: 200 views with text and images.
struct Scene {
    ui::Driver driver{{ui::Device::iPad(), true}};
    std::vector<std::shared_ptr<Cell>> cells;
    Scene() {
        ui::Window& window = driver.mainWindow();
        gfx::ImagePtr image = icon();
        for (int i = 0; i < 200; ++i) {
            double w = 768 / 4.0, h = 1024 / 50.0;
            auto cell = std::make_shared<Cell>(ui::Rect((i % 4) * w, (i / 4) * h, w, h),
                                               "Exhibitor number " + std::to_string(i), image);
            cell->setBackgroundColor(i % 2 ? ui::Color::grey(0.95) : ui::Color::white());
            window.addSubview(cell);
            cells.push_back(cell);
        }
        driver.settle();
    }
};

// The floor: the scene's picture painted straight onto a bitmap of the screen's pixels, each frame.
class StraightCairoFrame {
public:
    static constexpr double Scale = 2, Width = 768, Height = 1024;

    StraightCairoFrame() {
        screen_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(Width * Scale), int(Height * Scale));
        double w = Width / 4, h = Height / 50, side = h - 8;
        // The icon at the size it shows at on the device, as the views' drawing keeps it.
        int pixels = int(std::lround(side * Scale));
        icon_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels, pixels);
        cairo_t* ic = cairo_create(icon_);
        cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, pixels, pixels);
        cairo_pattern_add_color_stop_rgb(gradient, 0, 1, 0.5, 0);
        cairo_pattern_add_color_stop_rgb(gradient, 1, 0.2, 0.2, 0.8);
        cairo_set_source(ic, gradient);
        cairo_paint(ic);
        cairo_pattern_destroy(gradient);
        cairo_destroy(ic);
        // The views' own Pango context and font: the same shaping and glyphs, without the views.
        PangoContext* context = gfx::detail::pangoContext();
        PangoFontDescription* font = gfx::detail::fontDescription(gfx::Font::system(11));
        for (int i = 0; i < 200; ++i) {
            PangoLayout* layout = pango_layout_new(context);
            pango_layout_set_font_description(layout, font);
            std::string text = "Exhibitor number " + std::to_string(i);
            pango_layout_set_text(layout, text.c_str(), int(text.size()));
            pango_layout_set_width(layout, int((w - h - 4) * PANGO_SCALE));
            pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
            pango_layout_get_line_readonly(layout, 0); // shaped now, as the views' layouts are kept
            layouts_.push_back(layout);
        }
        pango_font_description_free(font);
    }
    ~StraightCairoFrame() {
        for (PangoLayout* layout : layouts_)
            g_object_unref(layout);
        cairo_surface_destroy(icon_);
        cairo_surface_destroy(screen_);
    }
    StraightCairoFrame(const StraightCairoFrame&) = delete;
    StraightCairoFrame& operator=(const StraightCairoFrame&) = delete;

    void paint() {
        cairo_t* cr = cairo_create(screen_);
        cairo_scale(cr, Scale, Scale);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        double w = Width / 4, h = Height / 50;
        for (int i = 0; i < 200; ++i) {
            double x = (i % 4) * w, y = (i / 4) * h;
            double grey = i % 2 ? 0.95 : 1;
            cairo_set_source_rgb(cr, grey, grey, grey);
            cairo_rectangle(cr, x, y, w, h);
            cairo_fill(cr);
            cairo_save(cr);
            cairo_identity_matrix(cr);
            cairo_set_source_surface(cr, icon_, std::round((x + 4) * Scale), std::round((y + 4) * Scale));
            cairo_paint(cr);
            cairo_restore(cr);
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_move_to(cr, x + h, y + 2);
            pango_cairo_show_layout(cr, layouts_[std::size_t(i)]);
        }
        cairo_destroy(cr);
        cairo_surface_flush(screen_);
    }

private:
    cairo_surface_t* screen_ = nullptr;
    cairo_surface_t* icon_ = nullptr;
    std::vector<PangoLayout*> layouts_;
};

// Every view redrawn and the whole screen painted.
void BM_FullFrame200Views(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) {
        for (auto& cell : scene.cells)
            cell->setNeedsDisplay();
        scene.driver.compositor().renderFrame(true);
    }
}
BENCHMARK(BM_FullFrame200Views)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_FullFrame200ViewsFloorStraightCairo(benchmark::State& state) {
    StraightCairoFrame floor;
    for (auto _ : state)
        floor.paint();
}
BENCHMARK(BM_FullFrame200ViewsFloorStraightCairo)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_FullFrameCachedCells(benchmark::State& state) {
    Scene scene;
    for (auto _ : state)
        scene.driver.compositor().renderFrame(true);
}
BENCHMARK(BM_FullFrameCachedCells)->Unit(benchmark::kMillisecond);

void BM_PartialRedrawOneCell(benchmark::State& state) {
    Scene scene;
    int n = 0;
    for (auto _ : state) {
        scene.cells[57]->setText("Changed " + std::to_string(n++));
        scene.driver.compositor().renderFrame();
    }
}
BENCHMARK(BM_PartialRedrawOneCell)->Unit(benchmark::kMillisecond);

// The 1,000 lines: a bold number, then body text under a link.
constexpr int kLaidOutLines = 1000;
constexpr double kLayoutWidth = 600;
std::string numberOfLine(int i) {
    return "Line " + std::to_string(i) + " ";
}
const std::string kRestOfLine = "of attributed text with a link\n";

// The 1,000 paragraphs as the floors give them to Pango: the text and its two fonts.
struct StraightParagraphs {
    PangoContext* context = gfx::detail::pangoContext();
    PangoFontDescription* body = gfx::detail::fontDescription(gfx::Font::system(14));
    PangoFontDescription* bold = gfx::detail::fontDescription(gfx::Font::boldSystem(14));
    std::vector<std::string> texts;

    StraightParagraphs() {
        for (int i = 0; i < kLaidOutLines; ++i)
            texts.push_back(numberOfLine(i) + kRestOfLine);
    }
    ~StraightParagraphs() {
        pango_font_description_free(body);
        pango_font_description_free(bold);
    }
    StraightParagraphs(const StraightParagraphs&) = delete;
    StraightParagraphs& operator=(const StraightParagraphs&) = delete;

    // The fonts of paragraph i (the caller unrefs the list).
    PangoAttrList* fonts(int i) const {
        PangoAttrList* list = pango_attr_list_new();
        const std::size_t number = numberOfLine(i).size();
        add(list, bold, 0, number);
        add(list, body, number, texts[std::size_t(i)].size());
        return list;
    }

private:
    static void add(PangoAttrList* list, PangoFontDescription* font, std::size_t start, std::size_t end) {
        PangoAttribute* a = pango_attr_font_desc_new(font);
        a->start_index = guint(start);
        a->end_index = guint(end);
        pango_attr_list_insert(list, a);
    }
};

void BM_Layout1000Lines(benchmark::State& state) {
    gfx::AttributedString text;
    gfx::Font body = gfx::Font::system(14), bold = gfx::Font::boldSystem(14);
    for (int i = 0; i < kLaidOutLines; ++i) {
        text.append(gfx::AttributedString(numberOfLine(i), {{gfx::attr::Font, bold}}));
        text.append(gfx::AttributedString(
            kRestOfLine, {{gfx::attr::Font, body}, {gfx::attr::Link, std::string("https://x")}}));
    }
    for (auto _ : state) {
        gfx::TextLayout layout(text, kLayoutWidth);
        benchmark::DoNotOptimize(layout.lines().size());
    }
}
BENCHMARK(BM_Layout1000Lines)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The floor: each paragraph itemized with its two fonts and shaped, the extents of its glyphs read, as
// the least Pango does to find a paragraph's line; nothing is kept (a line is drawn from a layout made then).
void BM_Layout1000LinesFloorPangoItems(benchmark::State& state) {
    const StraightParagraphs paragraphs;
    const int width = int(kLayoutWidth * PANGO_SCALE);
    PangoGlyphString* glyphs = pango_glyph_string_new();
    for (auto _ : state) {
        std::size_t fitting = 0;
        for (int i = 0; i < kLaidOutLines; ++i) {
            const std::string& paragraph = paragraphs.texts[std::size_t(i)];
            const int length = int(paragraph.size()) - 1; // the line feed ends it
            PangoAttrList* list = paragraphs.fonts(i);
            GList* items = pango_itemize_with_base_dir(paragraphs.context, PANGO_DIRECTION_LTR,
                                                       paragraph.data(), 0, length, list, nullptr);
            pango_attr_list_unref(list);
            int lineWidth = 0, ascent = 0, descent = 0, height = 0;
            for (GList* at = items; at; at = at->next) {
                auto* item = static_cast<PangoItem*>(at->data);
                pango_shape_item(item, paragraph.data(), int(paragraph.size()), nullptr, glyphs,
                                 PANGO_SHAPE_NONE);
                PangoRectangle logical;
                pango_glyph_string_extents(glyphs, item->analysis.font, nullptr, &logical);
                lineWidth += logical.width;
                ascent = std::max(ascent, -logical.y);
                descent = std::max(descent, logical.y + logical.height);
                PangoFontMetrics* metrics =
                    pango_font_get_metrics(item->analysis.font, item->analysis.language);
                height = std::max(height, pango_font_metrics_get_height(metrics));
                pango_font_metrics_unref(metrics);
                pango_item_free(item);
            }
            g_list_free(items);
            benchmark::DoNotOptimize(ascent + descent + height);
            fitting += lineWidth <= width;
        }
        if (fitting != std::size_t(kLaidOutLines))
            state.SkipWithError("a line does not fit");
    }
    pango_glyph_string_free(glyphs);
}
BENCHMARK(BM_Layout1000LinesFloorPangoItems)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// Beside the floor: each paragraph a Pango layout of its own with its two fonts, as the text engine lays out
// paragraphs that do not fit or that a layout adds to, and every line's extents read; the layouts are kept to
// the end, as a layout keeps its lines to draw them.
void BM_Layout1000LinesFloorStraightPango(benchmark::State& state) {
    const StraightParagraphs paragraphs;
    std::vector<PangoLayout*> layouts;
    for (auto _ : state) {
        std::size_t lines = 0;
        for (int i = 0; i < kLaidOutLines; ++i) {
            const std::string& paragraph = paragraphs.texts[std::size_t(i)];
            PangoLayout* layout = pango_layout_new(paragraphs.context);
            pango_layout_set_text(layout, paragraph.data(), int(paragraph.size()));
            pango_layout_set_font_description(layout, paragraphs.body);
            PangoAttrList* list = paragraphs.fonts(i);
            pango_layout_set_attributes(layout, list);
            pango_attr_list_unref(list);
            pango_layout_set_width(layout, int(kLayoutWidth * PANGO_SCALE));
            pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
            pango_layout_set_line_spacing(layout, 1);
            PangoLayoutIter* iter = pango_layout_get_iter(layout);
            do {
                PangoRectangle logical;
                pango_layout_iter_get_line_extents(iter, nullptr, &logical);
                benchmark::DoNotOptimize(logical);
                ++lines;
            } while (pango_layout_iter_next_line(iter));
            pango_layout_iter_free(iter);
            layouts.push_back(layout);
        }
        benchmark::DoNotOptimize(lines);
        for (PangoLayout* layout : layouts)
            g_object_unref(layout);
        layouts.clear();
    }
}
BENCHMARK(BM_Layout1000LinesFloorStraightPango)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

} // namespace

int main(int argc, char** argv) {
    return bench::runWithFloors(argc, argv,
                                {{"BM_FullFrame200Views", "BM_FullFrame200ViewsFloorStraightCairo"},
                                 {"BM_Layout1000Lines", "BM_Layout1000LinesFloorPangoItems"},
                                 {"BM_Layout1000Lines", "BM_Layout1000LinesFloorStraightPango"}});
}
