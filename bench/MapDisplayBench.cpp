// Showing a map: from displayMap (with the kiosk pin) to the first presented frame, at 2x on a 375 x 667
// screen, for the demo event's largest map (about 100 booths) and for the largest map of the demo event
// scaled x50 (about 5,000 booths), again in the same view and in a new view as the map screen makes at each
// opening; beside the floor of presenting one more frame of the scene already built. The goal: the demo map
// under 150 ms. The run ends with each showing's ratio to its floor.
// Panning a map on the map screen with one finger, in 2D and 3D, for the same two maps: from the driver's
// touch move to the presented frame (the display link's frame of the map view, read back, and the window
// composed). The goal: under 16 ms a frame in 2D for the demo map. The map view renders on llvmpipe's
// threads: the wall-clock time is the figure, and the CPU column is the whole process's (those threads
// included), so that a frame shows what it costs on a loaded machine as well.
#include "Base/Model/EventModel.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVMap.h"
#include "Base/Model/HVMapBooths.h"
#include "Base/Model/HVMapModule.h"
#include "Base/Model/ImportOperation.h"
#include "Base/Network/HVFileLoader.h"
#include "Base/UI/HVMapPin.h"
#include "Base/UI/HVNavigationController.h"
#include "Base/UI/HVScreenServices.h"
#include "Modules/Map/HVCameraGL.h"
#include "Modules/Map/HVMapGLView.h"
#include "Modules/Map/HVMapViewController.h"
#include "Modules/Map/HVTextureManagerGL.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Directories.h"
#include "Platform/Foundation/JSON.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Coordinator.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Driver.h"
#include "Platform/UI/Window.h"

#include "bench/FloorRatio.h"
#include "tools/demoevent/Bzip2.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <malloc.h>
#include <numbers>
#include <time.h>
#include <unistd.h>

namespace {

// One imported event and the map of it with the most booths.
struct ShownEvent {
    std::shared_ptr<store::Coordinator> coordinator;
    std::shared_ptr<store::Context> context;
    std::shared_ptr<HVEvent> event;
    std::shared_ptr<HVMap> map;
    std::size_t booths = 0;

    explicit ShownEvent(const std::filesystem::path& folder) {
        coordinator = store::Coordinator::create(eventModel());
        coordinator->addInMemoryStore();
        context = store::Context::create(coordinator);
        event = HVEvent::insertInManagedObjectContext(*context);
        ImportOperation parser;
        parser.setEvent(event);
        std::optional<HVError> error;
        auto eventText = demoevent::readBzip2File((folder / "Event.json").string()),
             modulesText = demoevent::readBzip2File((folder / "Modules.json").string());
        if (!eventText || !modulesText)
            return;
        const fnd::Value modules = fnd::parseJSON(*modulesText);
        if (!event->parseJSON(fnd::parseJSON(*eventText), &parser, 3, &error) ||
            !event->parseModulesJSON(modules, &parser, 4, &error))
            return;
        auto module = std::dynamic_pointer_cast<HVMapModule>(event->moduleWithName("map"));
        if (!module || !module->parseJSON(modules["modules"]["map"][0], &parser, 3, &error))
            return;
        for (const auto& candidate : module->maps()) {
            const std::size_t count = candidate->booths() ? candidate->booths()->booths().size() : 0;
            if (!map || count > booths) {
                map = candidate;
                booths = count;
            }
        }
    }
};

ShownEvent& demoEvent() {
    static ShownEvent event(SARVIK_SOURCE_DIR "/Resources/Event42");
    return event;
}

ShownEvent& scaledEvent() {
    static ShownEvent event(SARVIK_BENCH_EVENT_X50);
    return event;
}

std::shared_ptr<HVMapGLView> makeView() {
    auto view = std::make_shared<HVMapGLView>(gfx::Rect{0, 0, 375, 667});
    view->setContentScaleFactor(2);
    view->setNeedsLayout();
    view->layoutIfNeeded();
    // Tiles, logos and type images come from the shipped demo event, as in the application.
    view->setFileLoader(std::make_shared<HVFileLoader>(42));
    return view;
}

void showToFirstFrame(benchmark::State& state, ShownEvent& event) {
    if (!event.map) {
        state.SkipWithError("the event could not be imported");
        return;
    }
    auto view = makeView();
    auto kiosk = std::make_shared<HVMapPin>();
    kiosk->setTitle1("You are here");
    kiosk->setTitle2("Kiosk");
    kiosk->setPosition(event.map->bornePoint().value_or(gfx::Point{1000, 800}));
    for (auto _ : state) {
        view->displayMap(event.map, {kiosk});
        fnd::RunLoop::main().runUntilIdle();
        view->draw();
    }
    state.counters["booths"] = double(event.booths);
    state.counters["groups"] = double(view->scene().boothsGroupsGL().size());
}

// Opening the map screen anew: a view of its own each time (its context, label font and logos' first
// upload), to its first frame.
void showInANewView(benchmark::State& state, ShownEvent& event) {
    if (!event.map) {
        state.SkipWithError("the event could not be imported");
        return;
    }
    for (auto _ : state) {
        auto view = makeView();
        view->displayMap(event.map, {});
        fnd::RunLoop::main().runUntilIdle();
        view->draw();
        state.PauseTiming();
        view.reset();
        fnd::RunLoop::main().runUntilIdle();
        state.ResumeTiming();
    }
}

// The floor: one more frame of the scene already built.
void presentBuiltScene(benchmark::State& state, ShownEvent& event) {
    if (!event.map) {
        state.SkipWithError("the event could not be imported");
        return;
    }
    auto view = makeView();
    view->displayMap(event.map, {});
    fnd::RunLoop::main().runUntilIdle();
    view->draw();
    for (auto _ : state) {
        view->redraw();
        view->draw();
    }
}

void BM_DisplayDemoMap(benchmark::State& state) {
    showToFirstFrame(state, demoEvent());
}
BENCHMARK(BM_DisplayDemoMap)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_FrameOfDemoMapFloor(benchmark::State& state) {
    presentBuiltScene(state, demoEvent());
}
BENCHMARK(BM_FrameOfDemoMapFloor)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_DisplayMapOf5000Booths(benchmark::State& state) {
    showToFirstFrame(state, scaledEvent());
}
BENCHMARK(BM_DisplayMapOf5000Booths)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_DisplayMapOf5000BoothsInANewView(benchmark::State& state) {
    showInANewView(state, scaledEvent());
}
BENCHMARK(BM_DisplayMapOf5000BoothsInANewView)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_FrameOfMapOf5000BoothsFloor(benchmark::State& state) {
    presentBuiltScene(state, scaledEvent());
}
BENCHMARK(BM_FrameOfMapOf5000BoothsFloor)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The CPU time of the main thread alone: what it spends making a frame, apart from llvmpipe's threads.
double mainThreadCPUSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The running event of the map screen: its store and the demo event's files (plan tiles, icons).
class PanServices : public HVScreenServices {
public:
    explicit PanServices(ShownEvent& shown) : shown_(shown) {}
    std::optional<std::int64_t> eventId() const override { return 42; }
    std::shared_ptr<HVEvent> event() const override { return shown_.event; }
    std::shared_ptr<store::Context> managedObjectContext() const override { return shown_.context; }

private:
    ShownEvent& shown_;
};

void panMap(benchmark::State& state, ShownEvent& event, bool mode3D) {
    if (!event.map) {
        state.SkipWithError("the event could not be imported");
        return;
    }
    fnd::UserDefaults::standard().setBool(mode3D, HVMapViewController::k3DModeEnabledKey);
    ui::Driver driver(ui::Driver::Options{ui::Device::iPhone6()});
    HVScreenServices::setShared(std::make_shared<PanServices>(event));
    auto screen = std::make_shared<HVMapViewController>();
    screen->addMap(event.map);
    ui::ViewController::setRootViewController(driver.mainWindow(),
                                              HVNavigationControllerIPhone::make(screen));
    // Frames until the plan's tiles and icons have arrived.
    for (int round = 0; round < 4; ++round) {
        driver.wait(0.05);
        if (auto view = screen->mapGLView(); view && view->textureManager())
            view->textureManager()->waitForWorker();
    }
    driver.wait(0.05);
    auto view = screen->mapGLView();
    if (!view || view->mode3D() != mode3D) {
        state.SkipWithError(mode3D ? "the map does not show in 3D" : "the map does not show in 2D");
    } else {
        // The finger goes down in the middle of the map and moves round a circle of 60 points, a step a
        // frame: the plan follows it back and forth without reaching its edges. One turn first, untimed,
        // starts the pan and loads what the circle shows.
        const gfx::Point centre = driver.screenCenter(*view);
        const double radius = 60, step = 2 * std::numbers::pi / 60;
        double angle = 0;
        auto move = [&] {
            angle += step;
            driver.touchMove({centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)});
            driver.wait(1.0 / 60);
        };
        driver.touchDown({centre.x + radius, centre.y});
        for (int i = 0; i < 60; ++i)
            move();
        if (view->textureManager())
            view->textureManager()->waitForWorker();
        const _HVMatrix4 before = view->camera().eye()->matrix();
        move();
        if (std::equal(before.m, before.m + 16, view->camera().eye()->matrix().m))
            state.SkipWithError("the finger does not move the map");
        const double mainBefore = mainThreadCPUSeconds();
        for (auto _ : state)
            move();
        state.counters["main_cpu_ms"] = benchmark::Counter((mainThreadCPUSeconds() - mainBefore) * 1000,
                                                           benchmark::Counter::kAvgIterations);
        driver.touchUp({centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)});
        state.counters["booths"] = double(event.booths);
    }
    ui::ViewController::setRootViewController(driver.mainWindow(), nullptr);
    driver.settle();
    HVScreenServices::setShared(nullptr);
    fnd::UserDefaults::standard().removeObjectForKey(HVMapViewController::k3DModeEnabledKey);
}

void BM_PanDemoMap2D(benchmark::State& state) {
    panMap(state, demoEvent(), false);
}
BENCHMARK(BM_PanDemoMap2D)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

void BM_PanDemoMap3D(benchmark::State& state) {
    panMap(state, demoEvent(), true);
}
BENCHMARK(BM_PanDemoMap3D)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

void BM_PanMapOf5000Booths2D(benchmark::State& state) {
    panMap(state, scaledEvent(), false);
}
BENCHMARK(BM_PanMapOf5000Booths2D)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

void BM_PanMapOf5000Booths3D(benchmark::State& state) {
    panMap(state, scaledEvent(), true);
}
BENCHMARK(BM_PanMapOf5000Booths3D)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

} // namespace

// One folder per run, removed once everything that writes into it has gone: the bench of another work tree
// may run at the same time.
const std::filesystem::path& cachesFolder() {
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("MapDisplayBench-" + std::to_string(::getpid()));
    return path;
}

void removeCaches() {
    std::error_code ignored;
    std::filesystem::remove_all(cachesFolder(), ignored);
}

int main(int argc, char** argv) {
    cachesFolder();
    std::atexit(removeCaches);
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    ui::Screen::main().setDevice(ui::Device::iPhone6()); // 375 x 667 points at 2x
    const std::filesystem::path& caches = cachesFolder();
    fnd::setCachesDirectory(caches.string());
    fnd::UserDefaults::setStandardPath((caches / "defaults.plist").string());
    fnd::Bundle::setMainPath(SARVIK_SOURCE_DIR "/Resources");
    ui::Application::shared().addImageSearchPath(SARVIK_SOURCE_DIR "/Resources");
    return bench::runWithFloors(argc, argv,
                                {{"BM_DisplayDemoMap", "BM_FrameOfDemoMapFloor"},
                                 {"BM_DisplayMapOf5000Booths", "BM_FrameOfMapOf5000BoothsFloor"},
                                 {"BM_DisplayMapOf5000BoothsInANewView", "BM_FrameOfMapOf5000BoothsFloor"}});
}
