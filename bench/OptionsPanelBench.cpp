// The options panel's opening slide over the exhibitor list of the demo event, headless on a phone at 2x:
// one iteration is one frame of the 0.3 s slide at 60 frames a second, the first one building the panel
// (goal: under 8 ms a frame); apart, the first frame of a screen's first opening, which also blurs the
// shadow. The floor is the same list's main view moved by hand, frame by frame, the same
// 300 points, without the panel behind it; the ratio of the slide's frames to it is printed after the table.
#include "bench/ExhibitorListSupport.h"
#include "bench/FloorRatio.h"

#include "Base/Model/EventModel.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVExhibitor.h"
#include "Base/Model/ImportOperation.h"
#include "Base/UI/HVBiColorTableViewController.h"
#include "Base/UI/HVMainView.h"
#include "Base/UI/HVNavigationController.h"
#include "Base/UI/HVOptionGroup.h"
#include "Base/UI/HVScreenServices.h"
#include "Base/UI/HVTableViewCell.h"
#include "Platform/Foundation/JSON.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Coordinator.h"
#include "Platform/UI/Driver.h"
#include "Platform/UI/Window.h"
#include "tools/demoevent/Bzip2.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>

namespace {

constexpr double kFrame = 1.0 / 60;
// 0.3 s at 60 frames a second.
constexpr int kSlideFrames = 18;

double processCPUMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

class Services : public HVScreenServices {
public:
    std::shared_ptr<HVEvent> running;
    std::shared_ptr<store::Context> context;
    bool hasEventManager() const override { return true; }
    std::optional<std::int64_t> eventId() const override { return running->idValue(); }
    std::shared_ptr<HVEvent> event() const override { return running; }
    std::shared_ptr<store::Context> managedObjectContext() const override { return context; }
};

// The demo event in memory, as the screens read it.
std::shared_ptr<Services> demoEvent() {
    auto services = std::make_shared<Services>();
    auto coordinator = store::Coordinator::create(eventModel());
    coordinator->addInMemoryStore();
    services->context = store::Context::create(coordinator, store::Context::Type::Main);
    services->running = HVEvent::insertInManagedObjectContext(*services->context);
    ImportOperation parser;
    parser.setEvent(services->running);
    auto read = [](const char* name) {
        return fnd::parseJSON(
            demoevent::readBzip2File(std::string(SARVIK_SOURCE_DIR "/Resources/Event42/") + name).value_or(""));
    };
    std::optional<HVError> error;
    if (!services->running->parseJSON(read("Event.json"), &parser, 3, &error) ||
        !services->running->parseModulesJSON(read("Modules.json"), &parser, 4, &error) ||
        !services->context->save())
        std::fprintf(stderr, "The demo event did not import\n");
    return services;
}

// The exhibitor list as its module configures the base, with the options a list offers.
class ExhibitorList : public benchlists::ExhibitorList {
public:
    ExhibitorList() {
        setTitle("Exhibitors");
        options.addSortingOptions({"By name", "By hall", "By stand"}, {}, [] {});
        options.addFilteringOption("Favourites only", nullptr, [] {})->setSubTitle("Exhibitors you marked");
        auto halls = std::make_shared<HVOptionGroup>("Halls");
        for (const char* hall : {"Hall A", "Hall B", "Hall C"})
            halls->addOption(std::make_shared<HVOption>(hall));
        options.customOptions()->options().push_back(halls);
    }
};

struct Screen {
    ui::Driver driver{{ui::Device::iPhone(), true}};
    std::shared_ptr<Services> services = demoEvent();
    std::shared_ptr<ExhibitorList> list;

    Screen() {
        HVScreenServices::setShared(services);
        auto menu = std::make_shared<HVViewController>();
        auto nav = HVNavigationControllerIPhone::make(menu);
        ui::ViewController::setRootViewController(driver.mainWindow(), nav);
        driver.settle();
        list = std::make_shared<ExhibitorList>();
        nav->pushViewController(list, false);
        driver.wait(0.5);
    }
    ~Screen() { HVScreenServices::setShared(nullptr); }
};

// Frames of the slides, one per iteration; between two slides the panel closes outside the timing.
void BM_OptionsPanelOpeningSlideFrame(benchmark::State& state) {
    Screen screen;
    auto main = screen.list->mainView();
    // One slide untimed: the frames must take the view all the way.
    screen.list->options.toggleOptionsPanel();
    for (int i = 0; i < kSlideFrames; ++i)
        screen.driver.wait(kFrame);
    if (main->frame().x() != -300 || !screen.list->options.optionsViewController()) {
        state.SkipWithError("the panel did not open");
        return;
    }
    int frame = kSlideFrames;
    double worst = 0, worstCPU = 0;
    std::int64_t slides = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        double startCPU = processCPUMilliseconds();
        if (frame == kSlideFrames) {
            state.PauseTiming();
            screen.list->options.closeOptionsPanel();
            screen.driver.wait(0.4);
            state.ResumeTiming();
            start = std::chrono::steady_clock::now();
            startCPU = processCPUMilliseconds();
            screen.list->options.toggleOptionsPanel(); // what the options button does
            frame = 0;
            ++slides;
        }
        screen.driver.wait(kFrame);
        ++frame;
        worst = std::max(
            worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        worstCPU = std::max(worstCPU, processCPUMilliseconds() - startCPU);
    }
    state.counters["worst_ms"] = worst;
    // The worst frame's CPU time: on a loaded machine its wall time is mostly waiting for a core.
    state.counters["worst_cpu_ms"] = worstCPU;
    state.counters["slides"] = static_cast<double>(slides);
}
BENCHMARK(BM_OptionsPanelOpeningSlideFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The first frame of a list's first opening: the panel is built and the shadow blurred (later openings
// reuse the blurred shadow). Each iteration pushes a new list, untimed.
void BM_OptionsPanelFirstOpeningFrame(benchmark::State& state) {
    Screen screen;
    for (auto _ : state) {
        state.PauseTiming();
        auto list = std::make_shared<ExhibitorList>();
        screen.list->navController()->pushViewController(list, false);
        screen.driver.wait(0.5);
        state.ResumeTiming();
        list->options.toggleOptionsPanel();
        screen.driver.wait(kFrame);
        state.PauseTiming();
        list->options.closeOptionsPanel();
        screen.driver.wait(0.4);
        list->navController()->popViewController(false);
        screen.driver.wait(0.5);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OptionsPanelFirstOpeningFrame)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30)
    ->MeasureProcessCPUTime();

// The floor: the same main view moved 300 points in as many frames, nothing behind it.
void BM_MainViewMovedByHandFrame(benchmark::State& state) {
    Screen screen;
    auto main = screen.list->mainView();
    const gfx::Rect rest = main->frame();
    int frame = 0;
    for (auto _ : state) {
        frame = frame % kSlideFrames + 1;
        gfx::Rect moved = rest;
        moved.origin.x = -300.0 * frame / kSlideFrames;
        main->setFrame(moved);
        screen.driver.wait(kFrame);
    }
    main->setFrame(rest);
}
BENCHMARK(BM_MainViewMovedByHandFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

} // namespace

int main(int argc, char** argv) {
    return bench::runWithFloors(argc, argv,
                                {{"BM_OptionsPanelOpeningSlideFrame", "BM_MainViewMovedByHandFrame"}});
}
