// A push on the pad menu while three panels are open, headless at 1024 x 768 points and 2x: one iteration is
// one frame of the push at 60 frames a second (the slide from under the last panel, its overshoot, the
// settle and the layout that follows, 0.6 s), from the tap to the last frame (goal: under 16 ms a frame).
// Between two pushes the new panel closes outside the timing. The floor is a frame of the same screen with
// nothing moving.
#include "bench/BenchEvent.h"
#include "bench/FloorRatio.h"

#include "Base/UI/HVNavigationController.h"
#include "Modules/Menu/HVMenuViewControllerIPad.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Driver.h"
#include "Platform/UI/Window.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>

namespace {

constexpr double kPanelFrame = 1.0 / 60;
// The slide (0.3 s), the settle (0.1 s) and the layout after it (0.2 s) at 60 frames a second.
constexpr int kPushFrames = 36;

double processCPUMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct PadMenuScreen {
    ui::Driver driver{{ui::Device::iPad(), true}};
    std::shared_ptr<BenchServices> services = std::make_shared<BenchServices>();
    std::shared_ptr<HVNavigationControllerIPad> root;
    std::shared_ptr<HVMenuViewControllerIPad> menu;

    PadMenuScreen() {
        auto coordinator = store::Coordinator::create(eventModel());
        coordinator->addInMemoryStore();
        services->context = store::Context::create(coordinator, store::Context::Type::Main);
        services->running = importBenchEvent(*services->context, SARVIK_SOURCE_DIR "/Resources/Event42");
        HVScreenServices::setShared(services);
        ui::Application::shared().addImageSearchPath(SARVIK_SOURCE_DIR "/Resources");
        driver.rotate(ui::Orientation::LandscapeLeft);
        menu = std::dynamic_pointer_cast<HVMenuViewControllerIPad>(HVMenuViewController::viewControllerWithType("grid"));
        root = HVNavigationControllerIPad::make(menu);
        ui::ViewController::setRootViewController(driver.mainWindow(), root);
        driver.wait(1);
        for (double width : {0.0, 400.0, 0.5})
            root->pushViewController(panel("Open", width), false);
        driver.wait(1);
    }
    ~PadMenuScreen() {
        ui::ViewController::setRootViewController(driver.mainWindow(), nullptr);
        driver.settle();
        HVScreenServices::setShared(nullptr);
    }
    static std::shared_ptr<HVViewController> panel(const std::string& title, double width) {
        auto screen = std::make_shared<HVViewController>();
        screen->setTitle(title);
        screen->setPanelWidth(width);
        return screen;
    }
};

void BM_PadPanelPushFrame(benchmark::State& state) {
    PadMenuScreen screen;
    if (!screen.menu || screen.menu->viewControllers().size() != 3) {
        state.SkipWithError("the pad menu did not open its panels");
        return;
    }
    int frame = kPushFrames;
    double worst = 0, worstCPU = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        double startCPU = processCPUMilliseconds();
        if (frame == kPushFrames) {
            state.PauseTiming();
            if (screen.menu->viewControllers().size() > 3)
                screen.menu->popViewController(false);
            screen.driver.wait(0.5);
            state.ResumeTiming();
            start = std::chrono::steady_clock::now();
            startCPU = processCPUMilliseconds();
            auto from = screen.menu->viewControllers().back();
            auto* navigation = dynamic_cast<ui::NavigationController*>(from.get());
            static_cast<HVNavigationController&>(*screen.root)
                .pushViewController(PadMenuScreen::panel("Pushed", 0), true, navigation->viewControllers().front().get());
            frame = 0;
        }
        screen.driver.wait(kPanelFrame);
        ++frame;
        worst = std::max(worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        worstCPU = std::max(worstCPU, processCPUMilliseconds() - startCPU);
    }
    state.counters["worst_ms"] = worst;
    // The worst frame's CPU time: on a loaded machine its wall time is mostly waiting for a core.
    state.counters["worst_cpu_ms"] = worstCPU;
}
BENCHMARK(BM_PadPanelPushFrame)->Unit(benchmark::kMillisecond)->Iterations(180)->MeasureProcessCPUTime();

void BM_PadPanelStillFrameFloor(benchmark::State& state) {
    PadMenuScreen screen;
    auto panels = screen.menu->panelsView();
    for (auto _ : state) {
        // Something to paint each frame, as a push has: the panels laid out again where they are.
        panels->setNeedsLayout();
        screen.driver.wait(kPanelFrame);
    }
}
BENCHMARK(BM_PadPanelStillFrameFloor)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(180)
    ->MeasureProcessCPUTime();

} // namespace

int main(int argc, char** argv) {
    return bench::runWithFloors(argc, argv, {{"BM_PadPanelPushFrame", "BM_PadPanelStillFrameFloor"}});
}
