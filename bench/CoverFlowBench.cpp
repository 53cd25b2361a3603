// Dragging the cover flow across 500 pictures, headless on the phone preset (scale 2): one finger move of
// one cover (60 points) and one painted frame per step; each picture is handed over once, when its index
// is first asked for, and stored with its reflection. The floor is the same view painted without a move.
// Goal: under 8 ms per frame. The bands of a frame are made on several threads: run it unpinned, or on as
// many cores as a device has, to see the frame time a user sees.
#include "Modules/Catalogue/WyReelflowView.h"
#include "Platform/Graphics/Context.h"
#include "Platform/UI/Driver.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/Window.h"

#include <benchmark/benchmark.h>

#include <map>

namespace {

constexpr std::int64_t count = 500;

// Hands over a picture of its own colour for each index asked, at once.
class Pictures : public WyReelflowViewDataSource {
public:
    void requestImageForIndex(WyReelflowView& view, std::int64_t index) override {
        ++asked[index];
        gfx::BitmapContext picture({150, 150}, 2);
        picture.setFillColor(gfx::Color::rgb(double(index % 7) / 7, double(index % 5) / 5, double(index % 3) / 3));
        picture.fillRect({0, 0, 150, 150});
        view.setImage(picture.makeImage(), index);
        view.setHighlight(index % 15 == 0, index);
    }
    gfx::ImagePtr defaultImage() override { return nullptr; }
    std::map<std::int64_t, int> asked;
};

struct Stage {
    ui::Driver driver;
    std::shared_ptr<Pictures> pictures = std::make_shared<Pictures>();
    std::shared_ptr<WyReelflowView> view = WyReelflowView::make({0, 0, 320, 480});

    Stage() {
        driver.mainWindow().addSubview(view);
        view->setDataSource(pictures);
        view->setNumberOfImages(count);
        driver.settle();
    }
};

void BM_CoverFlowDragFrame(benchmark::State& state) {
    Stage stage;
    double x = 300;
    stage.driver.touchDown({x, 300});
    stage.driver.touchMove({x -= 12, 300});
    for (auto _ : state) {
        if (stage.view->selectedIndex() >= count - 1) {
            state.PauseTiming();
            stage.driver.touchUp({x, 300});
            stage.view->setSelectedCover(0);
            stage.view->centerOnSelectedCover(false);
            stage.driver.settle();
            x = 300;
            stage.driver.touchDown({x, 300});
            stage.driver.touchMove({x -= 12, 300});
            state.ResumeTiming();
        }
        stage.driver.touchMove({x -= 60, 300});
        stage.driver.advance(1.0 / 60);
        stage.driver.settle();
    }
    stage.driver.touchUp({x, 300});
    int most = 0;
    for (const auto& [index, times] : stage.pictures->asked)
        most = std::max(most, times);
    state.counters["pictures"] = double(stage.pictures->asked.size());
    state.counters["mostAskedPerPicture"] = most;
}
BENCHMARK(BM_CoverFlowDragFrame)->Unit(benchmark::kMillisecond);

// The floor: the same cover flow painted again without a move.
void BM_CoverFlowStillFrame(benchmark::State& state) {
    Stage stage;
    for (auto _ : state) {
        stage.view->scrollView()->setNeedsDisplay();
        stage.driver.compositor().renderFrame(true);
    }
}
BENCHMARK(BM_CoverFlowStillFrame)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
