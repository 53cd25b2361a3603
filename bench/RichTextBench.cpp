// The rich text view: setting a 2,000-word text with 100 highlights on a 320-point view, laid out and drawn
// (goal: under 16 ms); hit testing a point in it (goal: under 0.1 ms); typing a space at the end of the text
// in the editing mode: the spelling of the last word, links over the text, layout and drawing (under 16 ms).
#include "Base/UI/TroviTextView.h"
#include "Platform/Graphics/Context.h"
#include "Platform/UI/Driver.h"
#include "Platform/UI/Window.h"

#include <benchmark/benchmark.h>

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
BENCHMARK(BM_SetAttributedStringLayoutAndDraw)->Unit(benchmark::kMillisecond);

void BM_SetAttributedStringAndFullFrame(benchmark::State& state) {
    Reader reader;
    for (auto _ : state) {
        reader.view->setAttributedString(reader.text);
        reader.driver.compositor().renderFrame(true);
    }
}
BENCHMARK(BM_SetAttributedStringAndFullFrame)->Unit(benchmark::kMillisecond);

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

BENCHMARK_MAIN();
