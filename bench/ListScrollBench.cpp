// The store-backed list of the 30,000 exhibitors of the demo event scaled x100, headless: scrolling one
// screen per frame with sections and their headers (rows faulted in batches of 20 from the store file), and
// one keystroke of a five-letter search to the reloaded search table; and the catalogue's exhibitor list
// switching between its sorting modes to the first frame, and scrolled by hall. The floor is the plain
// 10,000-row table of TableScrollBench's kind scrolled the same way in the same run; the scrolls' ratios to
// it are printed after the table.
#include "bench/BenchEvent.h"
#include "bench/ExhibitorListSupport.h"
#include "bench/FloorRatio.h"
#include "bench/TableScrollSupport.h"

#include "Base/Model/HVEvent.h"
#include "Base/Model/HVExhibitor.h"
#include "Base/UI/HVBiColorTableViewController.h"
#include "Base/UI/HVFetchedResultsController.h"
#include "Base/UI/HVNavigationController.h"
#include "Base/UI/HVTableViewCell.h"
#include "Modules/Catalogue/HVExhibitorsViewController.h"
#include "Platform/Store/Context.h"
#include "Platform/UI/Driver.h"
#include "Platform/UI/TextField.h"
#include "Platform/UI/Window.h"

#include <benchmark/benchmark.h>

namespace {

// The x100 event imported once into a store file of this run.
BenchEventFile& benchStore() {
    static BenchEventFile s("sarvik-list-bench", SARVIK_BENCH_EVENT);
    return s;
}

using Services = BenchServices;

// As the exhibitor list configures the base, with the rows of the catalogue.
class ExhibitorList : public benchlists::ExhibitorList {
public:
    ExhibitorList() { setRowHeight(44); }
};

struct Screen {
    ui::Driver driver;
    std::shared_ptr<Services> services = std::make_shared<Services>();
    std::shared_ptr<ExhibitorList> list;

    Screen() {
        services->context = store::Context::create(benchStore().coordinator, store::Context::Type::Main);
        HVScreenServices::setShared(services);
        list = std::make_shared<ExhibitorList>();
        ui::ViewController::setRootViewController(driver.mainWindow(), HVNavigationControllerIPhone::make(list));
        driver.settle();
    }
    ~Screen() { HVScreenServices::setShared(nullptr); }
};

void BM_ExhibitorListScrollOneScreenPerFrame(benchmark::State& state) {
    Screen screen;
    auto table = screen.list->tableView();
    int rows = 0;
    for (int s = 0; s < table->numberOfSections(); ++s)
        rows += table->numberOfRowsInSection(s);
    if (rows < 30000)
        state.SkipWithError("fewer than 30,000 exhibitors");
    benchtables::scrollOneScreenPerFrame(state, screen.driver, *table);
    state.counters["rows"] = rows;
}
BENCHMARK(BM_ExhibitorListScrollOneScreenPerFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The catalogue's exhibitor list itself (sorting modes, highlighted first, visit rows with icons).
struct CatalogueScreen {
    ui::Driver driver;
    std::shared_ptr<Services> services = std::make_shared<Services>();
    std::shared_ptr<HVExhibitorsViewController> list;

    CatalogueScreen() {
        services = benchStore().services();
        HVScreenServices::setShared(services);
        list = std::make_shared<HVExhibitorsViewController>();
        ui::ViewController::setRootViewController(driver.mainWindow(), HVNavigationControllerIPhone::make(list));
        driver.settle();
    }
    ~CatalogueScreen() { HVScreenServices::setShared(nullptr); }
};

// From the alphabetical mode to the hall mode, to the first frame, the hall's sections computed afresh.
void BM_ExhibitorListSwitchToHall(benchmark::State& state) {
    CatalogueScreen screen;
    if (screen.list->sortingModes().size() < 2)
        state.SkipWithError("the list has no hall mode");
    for (auto _ : state) {
        state.PauseTiming();
        screen.list->sort(0);
        screen.driver.settle();
        store::FetchedResultsController::deleteCacheWithName("cacheHVExhibitorsViewControllerHallHighlightedTop");
        state.ResumeTiming();
        screen.list->sort(1);
        screen.driver.settle();
    }
    state.counters["rows"] = static_cast<double>(screen.list->fetchedResultsController()->fetchedObjects().size());
}
BENCHMARK(BM_ExhibitorListSwitchToHall)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// Back and forth between two modes whose caches exist, to the first frame each time.
void BM_ExhibitorListSwitchBetweenCachedModes(benchmark::State& state) {
    CatalogueScreen screen;
    screen.list->sort(1);
    screen.driver.settle();
    std::size_t mode = 0;
    for (auto _ : state) {
        screen.list->sort(mode);
        screen.driver.settle();
        mode = 1 - mode;
    }
}
BENCHMARK(BM_ExhibitorListSwitchBetweenCachedModes)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_ExhibitorListByHallScrollOneScreenPerFrame(benchmark::State& state) {
    CatalogueScreen screen;
    screen.list->sort(1);
    screen.driver.settle();
    benchtables::scrollOneScreenPerFrame(state, screen.driver, *screen.list->tableView());
}
BENCHMARK(BM_ExhibitorListByHallScrollOneScreenPerFrame)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

// The floor: the plain table of TableScrollBench, scrolled the same way in the same run.
void BM_PlainTableScrollOneScreenPerFrame(benchmark::State& state) {
    benchtables::plainTableScrollOneScreenPerFrame(state);
}
BENCHMARK(BM_PlainTableScrollOneScreenPerFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The fifth letter of a search: the fetch runs at once and the search table is reloaded and painted.
void BM_ExhibitorSearchFifthKeystroke(benchmark::State& state) {
    Screen screen;
    auto bar = screen.list->searchBar();
    screen.driver.tap(screen.driver.screenCenter(bar->searchField()));
    screen.driver.settle();
    // A word of a real name, so that the search finds something.
    auto any = std::static_pointer_cast<HVExhibitor>(screen.list->fetchedResultsController()->fetchedObjects()[100]);
    std::string word = any->name().substr(0, 5);
    screen.list->searchBarSetText(word.substr(0, 4));
    screen.list->setSearchText(word.substr(0, 4));
    screen.driver.settle();
    for (auto _ : state) {
        screen.driver.type(word.substr(4, 1));
        screen.driver.settle();
        state.PauseTiming();
        // Back to four letters: their search waits on the clock, which does not move here.
        screen.driver.type("\b");
        screen.driver.settle();
        state.ResumeTiming();
    }
    state.counters["found"] = static_cast<double>(screen.list->searchFetchedResultsController()->fetchedObjects().size());
}
BENCHMARK(BM_ExhibitorSearchFifthKeystroke)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return bench::runWithFloors(
        argc, argv,
        {{"BM_ExhibitorListScrollOneScreenPerFrame", "BM_PlainTableScrollOneScreenPerFrame"},
         {"BM_ExhibitorListByHallScrollOneScreenPerFrame", "BM_PlainTableScrollOneScreenPerFrame"}});
}
