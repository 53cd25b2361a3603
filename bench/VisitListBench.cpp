// The visit plan's exhibitor list over a plan of 5,000 of the 30,000 exhibitors of the demo event scaled x100,
// headless: opening it sorted by hall with the highlighted exhibitors first (the fetch, the sections and the
// first frame), and scrolling it one screen per frame. Goals: under 20 ms to open, under 4 ms a frame. The
// floor is the plain 10,000-row table of TableScrollBench's kind scrolled the same way in the same run.
#include "bench/BenchEvent.h"
#include "bench/FixedCount.h"
#include "bench/FloorRatio.h"
#include "bench/TableScrollSupport.h"

#include "Base/Model/HVEvent.h"
#include "Base/Model/HVModule.h"
#include "Base/Model/HVVisit.h"
#include "Base/Model/HVVisitModule.h"
#include "Base/UI/HVFetchedResultsController.h"
#include "Base/UI/HVNavigationController.h"
#include "Modules/Visit/HVVisitExhibitorsViewController.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/FetchRequest.h"
#include "Platform/UI/Driver.h"
#include "Platform/UI/Window.h"

#include <benchmark/benchmark.h>

namespace {

constexpr std::size_t PlanSize = bench::atEventScale(5000);

// The x100 event imported once into a store file of this run, with every sixth exhibitor planned and the
// exhibitor module listing by hall first.
void planEverySixthExhibitor(store::Context& context, const std::shared_ptr<HVEvent>& imported) {
    if (auto exhibitors = imported ? imported->moduleWithName("exhibitor") : nullptr)
        exhibitors->setAttributeValue("sort", fnd::Value("hall,alpha,country"));
    auto visitModule =
        std::dynamic_pointer_cast<HVVisitModule>(imported ? imported->moduleWithName("visit") : nullptr);
    auto visit = visitModule ? visitModule->visit() : nullptr;
    store::FetchRequest request("HVExhibitor");
    request.sortDescriptors = {store::SortDescriptor("id")};
    auto all = context.fetch(request);
    std::size_t planned = 0;
    for (std::size_t i = 0; visit && i < all.size() && planned < PlanSize; i += 6, ++planned) {
        auto record = context.insertObject("HVVisitExhibitor");
        record->setToOne("exhibitor", all[i]);
        visit->addToMany("exhibitors", record);
    }
}

BenchEventFile& benchStore() {
    static BenchEventFile s("sarvik-visit-bench", SARVIK_BENCH_EVENT, planEverySixthExhibitor);
    return s;
}

using Services = BenchServices;

struct Screen {
    ui::Driver driver;
    std::shared_ptr<Services> services = std::make_shared<Services>();
    std::shared_ptr<HVVisitExhibitorsViewController> list;

    Screen() {
        services = benchStore().services();
        HVScreenServices::setShared(services);
    }
    ~Screen() { HVScreenServices::setShared(nullptr); }

    void open() {
        list = std::make_shared<HVVisitExhibitorsViewController>();
        ui::ViewController::setRootViewController(driver.mainWindow(), HVNavigationControllerIPhone::make(list));
        driver.settle();
    }
};

// A new list to its first frame: the plan fetched by hall with the highlighted first, sections and index.
void BM_VisitExhibitorListOpenByHall(benchmark::State& state) {
    Screen screen;
    screen.open();
    if (screen.list->sortingMode() != std::string("hall") || screen.list->sectionNameKeyPath() != "sectionHall")
        state.SkipWithError("the list does not open by hall with the highlighted first");
    for (auto _ : state) {
        state.PauseTiming();
        screen.list.reset();
        ui::ViewController::setRootViewController(screen.driver.mainWindow(), nullptr);
        screen.driver.settle();
        state.ResumeTiming();
        screen.open();
    }
    state.counters["rows"] = static_cast<double>(screen.list->fetchedResultsController()->fetchedObjects().size());
    state.counters["sections"] = static_cast<double>(screen.list->fetchedResultsController()->sections().size());
}
BENCHMARK(BM_VisitExhibitorListOpenByHall)->Unit(benchmark::kMillisecond);

void BM_VisitExhibitorListByHallScrollOneScreenPerFrame(benchmark::State& state) {
    Screen screen;
    screen.open();
    auto rows = screen.list->fetchedResultsController()->fetchedObjects().size();
    if (rows < PlanSize)
        state.SkipWithError("fewer planned exhibitors than the plan of the x100 event (5,000)");
    benchtables::scrollOneScreenPerFrame(state, screen.driver, *screen.list->tableView());
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_VisitExhibitorListByHallScrollOneScreenPerFrame)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

// The floor: the plain table of TableScrollBench, scrolled the same way in the same run.
void BM_PlainTableScrollOneScreenPerFrame(benchmark::State& state) {
    benchtables::plainTableScrollOneScreenPerFrame(state);
}
BENCHMARK(BM_PlainTableScrollOneScreenPerFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

} // namespace

int main(int argc, char** argv) {
    return bench::runWithFloors(
        argc, argv, {{"BM_VisitExhibitorListByHallScrollOneScreenPerFrame", "BM_PlainTableScrollOneScreenPerFrame"}});
}
