// Headless frames of a screen of 200 views with text and images at 2x (full and one changed cell), and
// laying out 1,000 lines of attributed text.
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Graphics/TextLayout.h"
#include "Platform/UI/Driver.h"
#include "Platform/UI/Window.h"

#include <benchmark/benchmark.h>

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

void BM_FullFrame200Views(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) {
        for (auto& cell : scene.cells)
            cell->setNeedsDisplay();
        scene.driver.compositor().renderFrame(true);
    }
}
BENCHMARK(BM_FullFrame200Views)->Unit(benchmark::kMillisecond);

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

void BM_Layout1000Lines(benchmark::State& state) {
    gfx::AttributedString text;
    gfx::Font body = gfx::Font::system(14), bold = gfx::Font::boldSystem(14);
    for (int i = 0; i < 1000; ++i) {
        text.append(gfx::AttributedString("Line " + std::to_string(i) + " ", {{gfx::attr::Font, bold}}));
        text.append(
            gfx::AttributedString("of attributed text with a link\n",
                                  {{gfx::attr::Font, body}, {gfx::attr::Link, std::string("https://x")}}));
    }
    for (auto _ : state) {
        gfx::TextLayout layout(text, 600);
        benchmark::DoNotOptimize(layout.lines().size());
    }
}
BENCHMARK(BM_Layout1000Lines)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
