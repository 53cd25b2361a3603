// The rich text view: setting a 2,000-word text with 100 highlights on a 320-point view, laid out and drawn
// (goal: under 16 ms); hit testing a point in it (goal: under 0.1 ms); typing a space at the end of the text
// in the editing mode: the spelling of the last word, links over the text, layout and drawing (under 16 ms).
// The floor of setting the text is Pango laying the same text out straight at the same width and drawing
// the screenful in sight, its highlights behind it, onto a bitmap of the screen's pixels; both ratios are
// printed after the table.
#include "bench/FloorRatio.h"

#include "Base/UI/TroviTextView.h"
#include "Platform/Graphics/Context.h"
#include "Platform/Graphics/TextEngine.h"
#include "Platform/UI/Driver.h"
#include "Platform/UI/Window.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

namespace {

// 2,000 words of 2 to 9 letters, with a highlight every 20 words in one of two colours and an address now and
// then for the link detector.
gfx::AttributedString abstractText() {
    gfx::AttributedString text;
    gfx::Attributes body{{gfx::attr::Font, gfx::Font::system(17)}, {gfx::attr::ForegroundColor, gfx::Color::black()}};
    std::string plain;
    std::vector<gfx::Range> highlights;
    unsigned seed = 7;
    for (int word = 0; word < 2000; ++word) {
        seed = seed * 1103515245 + 12345;
        std::size_t start = plain.size();
        if (word % 250 == 125)
            plain += "www.example.com";
        else
            plain.append(2 + (seed >> 16) % 8, char('a' + (seed >> 8) % 26));
        if (word % 20 == 3)
            highlights.push_back({start, plain.size() - start});
        plain += word % 15 == 14 ? ". " : " ";
    }
    text = gfx::AttributedString(plain, body);
    int n = 0;
    for (gfx::Range r : highlights)
        text.addAttribute(TroviBackgroundColorAttribute,
                          n++ % 2 ? gfx::Color::rgb(1, 1, 0.4) : gfx::Color::rgb(0.6, 1, 0.4), r);
    return text;
}

struct Reader {
    ui::Driver driver;
    std::shared_ptr<TroviTextView> view = std::make_shared<TroviTextView>(gfx::Rect{0, 20, 320, 548});
    gfx::AttributedString text = abstractText();
    Reader() {
        view->setEditable(false);
        view->setFont(gfx::Font::system(17));
        driver.mainWindow().addSubview(view);
        driver.settle();
    }
};

void BM_SetAttributedStringLayoutAndDraw(benchmark::State& state) {
    Reader reader;
    gfx::BitmapContext screen({320, 548}, 2);
    for (auto _ : state) {
        reader.view->setAttributedString(reader.text);
        // What a frame draws of it: the screenful in sight.
        reader.view->drawContentInRect(screen, {0, 0, 304, 548});
    }
    state.counters["lines"] = reader.view->textContentView()->bounds().height() / gfx::Font::system(17).lineHeight();
}
BENCHMARK(BM_SetAttributedStringLayoutAndDraw)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_SetAttributedStringAndFullFrame(benchmark::State& state) {
    Reader reader;
    for (auto _ : state) {
        reader.view->setAttributedString(reader.text);
        reader.driver.compositor().renderFrame(true);
    }
}
BENCHMARK(BM_SetAttributedStringAndFullFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The floor: the text laid out by Pango in one layout at the content's width (304 points), in the view's
// font, and the lines in sight (548 points) drawn at 2x with the highlights filled behind their words.
void BM_SetTextFloorStraightPango(benchmark::State& state) {
    const gfx::AttributedString text = abstractText();
    const std::string utf8 = text.string();
    std::vector<std::pair<std::size_t, std::size_t>> highlights; // byte ranges; the text is ASCII
    text.enumerateAttribute(TroviBackgroundColorAttribute, {0, text.length()},
                            [&](const gfx::AttributeValue& value, gfx::Range r) {
                                if (std::get_if<gfx::Color>(&value))
                                    highlights.push_back({r.location, r.end()});
                            });
    PangoFontDescription* font = gfx::detail::fontDescription(gfx::Font::system(17));
    cairo_surface_t* screen = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 640, 1096);
    for (auto _ : state) {
        PangoLayout* layout = pango_layout_new(gfx::detail::pangoContext());
        pango_layout_set_text(layout, utf8.data(), int(utf8.size()));
        pango_layout_set_font_description(layout, font);
        pango_layout_set_width(layout, 304 * PANGO_SCALE);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_line_spacing(layout, 1);
        cairo_t* cr = cairo_create(screen);
        cairo_scale(cr, 2, 2);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        PangoLayoutIter* iter = pango_layout_get_iter(layout);
        do {
            PangoRectangle logical;
            pango_layout_iter_get_line_extents(iter, nullptr, &logical);
            const double top = logical.y / double(PANGO_SCALE),
                         bottom = top + logical.height / double(PANGO_SCALE);
            if (bottom < 0 || top > 548)
                continue;
            PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
            const std::size_t start = std::size_t(line->start_index), end = start + std::size_t(line->length);
            for (auto [from, to] : highlights) {
                if (to <= start || from >= end)
                    continue;
                int x1 = 0, x2 = 0;
                pango_layout_line_index_to_x(line, int(std::max(from, start)), 0, &x1);
                pango_layout_line_index_to_x(line, int(std::min(to, end)), 0, &x2);
                cairo_set_source_rgb(cr, 1, 1, 0.4);
                cairo_rectangle(cr, 8 + x1 / double(PANGO_SCALE), 8 + top, (x2 - x1) / double(PANGO_SCALE),
                                bottom - top);
                cairo_fill(cr);
            }
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_move_to(cr, 8 + logical.x / double(PANGO_SCALE),
                          8 + pango_layout_iter_get_baseline(iter) / double(PANGO_SCALE));
            pango_cairo_show_layout_line(cr, line);
        } while (pango_layout_iter_next_line(iter));
        pango_layout_iter_free(iter);
        cairo_destroy(cr);
        cairo_surface_flush(screen);
        g_object_unref(layout);
    }
    cairo_surface_destroy(screen);
    pango_font_description_free(font);
}
BENCHMARK(BM_SetTextFloorStraightPango)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_TypeSpaceAtTheEnd(benchmark::State& state) {
    Reader reader;
    reader.view->setEditable(true);
    reader.view->setText(reader.text.string());
    reader.view->becomeFirstResponder();
    reader.view->insertText("Thsi");
    gfx::BitmapContext screen({320, 548}, 2);
    for (auto _ : state) {
        reader.view->insertText(" ");
        reader.view->drawContentInRect(screen, {0, 0, 304, 548});
        state.PauseTiming();
        reader.view->deleteBackward();
        state.ResumeTiming();
    }
    reader.view->resignFirstResponder();
}
BENCHMARK(BM_TypeSpaceAtTheEnd)->Unit(benchmark::kMillisecond);

void BM_HitTestPoint(benchmark::State& state) {
    Reader reader;
    reader.view->setAttributedString(reader.text);
    reader.driver.settle();
    double y = 30;
    for (auto _ : state) {
        y = y > 500 ? 30 : y + 7;
        benchmark::DoNotOptimize(reader.view->closestWhiteSpaceIndexToPoint({150, y}));
    }
}
BENCHMARK(BM_HitTestPoint)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return bench::runWithFloors(argc, argv,
                                {{"BM_SetAttributedStringAndFullFrame", "BM_SetTextFloorStraightPango"},
                                 {"BM_SetAttributedStringLayoutAndDraw", "BM_SetTextFloorStraightPango"}});
}
