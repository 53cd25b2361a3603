// One keystroke in the map's route search over the demo event scaled x100 (30,000 exhibitors with their
// booths), headless on the phone preset: from the text change to the rows shown (the search on the screen's
// queue, its identifiers handed to the main thread, the table reloaded and drawn). Goal: under 50 ms. The
// floor is the same search operation alone, run in place on the same store.
#include "Base/Model/HVMapModule.h"
#include "Base/Model/HVSearchOperation.h"
#include "Base/UI/HVNavigationController.h"
#include "Base/UI/HVScreenRegistry.h"
#include "Modules/Map/HVMapPathViewController.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Store/Predicate.h"
#include "Platform/UI/Driver.h"
#include "Platform/UI/SearchBar.h"
#include "Platform/UI/TableView.h"
#include "bench/ScaledEventStore.h"

#include <benchmark/benchmark.h>

namespace {

// A part of many exhibitors' names, typed as the third letter of a search.
constexpr const char* kText = "rob";

void BM_RouteSearchKeystrokeToRows(benchmark::State& state) {
    auto services = servicesFor(static_cast<int>(state.range(0)));
    HVScreenServices::setShared(services);
    HVScreenRegistry::setShared(std::make_shared<HVScreenRegistry>());
    {
        ui::Driver driver;
        auto search = std::make_shared<HVMapPathViewController>();
        search->setMode(1);
        ui::ViewController::setRootViewController(driver.mainWindow(),
                                                  HVNavigationControllerIPhone::make(search));
        search->waitForSearches();
        driver.settle();
        auto bar = search->searchBar();
        std::size_t rows = 0;
        for (auto _ : state) {
            search->textDidChange(*bar, kText);
            search->waitForSearches();
            fnd::RunLoop::main().runUntilIdle();
            driver.settle();
            state.PauseTiming();
            rows = search->exhibitorsIds().size();
            search->textDidChange(*bar, "");
            search->waitForSearches();
            driver.settle();
            state.ResumeTiming();
        }
        if (rows == 0)
            state.SkipWithError("the search found nothing");
        state.counters["exhibitors"] = static_cast<double>(rows);
        ui::ViewController::setRootViewController(driver.mainWindow(), nullptr);
        driver.settle();
    }
    HVScreenRegistry::setShared(nullptr);
    HVScreenServices::setShared(nullptr);
}
BENCHMARK(BM_RouteSearchKeystrokeToRows)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: the route search's fetch alone, in place.
void BM_RouteSearchOperationInPlace(benchmark::State& state) {
    auto& store = benchStore(static_cast<int>(state.range(0)));
    const std::string pattern = std::string("*") + kText + "*";
    for (auto _ : state) {
        auto operation = std::make_shared<HVSearchOperation>();
        operation->setEntityName("HVExhibitor");
        operation->setPredicate(store::Predicate::format(
            "booths.@count > 0 AND (name CONTAINS[cd] %@ OR ANY booths.name LIKE[cd] %@ OR "
            "ANY booths.booths.map.title LIKE[cd] %@)",
            fnd::Value(kText), fnd::Value(pattern), fnd::Value(pattern)));
        operation->setSortDescriptors({store::SortDescriptor("name")});
        operation->setFetchLimit(HVMapPathViewController::kFetchLimit);
        operation->setPersistentStoreCoordinator(store.coordinator);
        operation->start();
        benchmark::DoNotOptimize(operation->resultsIds().size());
    }
}
BENCHMARK(BM_RouteSearchOperationInPlace)->Arg(100)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
