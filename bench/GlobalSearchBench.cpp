// One keystroke of the options panel's global search over the demo event scaled x10 and x100 (about 74,000
// searchable objects), from the text change to the completion of the last of its operations, which run on
// the panel's operation queue (goal at x100: under 20 ms); then each kind's operations alone at x100, which
// shows the kind the keystroke waits for. The floor is the exhibitors' operation alone, run in place on the
// same store.
#include "Base/Model/HVEvent.h"
#include "Base/UI/HVOptionsViewController.h"
#include "Base/UI/HVScreenServices.h"
#include "Base/UI/HVSearchOperation.h"
#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Predicate.h"
#include "Platform/UI/SearchBar.h"
#include "bench/ScaledEventStore.h"

#include <benchmark/benchmark.h>

namespace {

std::size_t searchableObjects(store::Context& context) {
    std::size_t count = 0;
    for (const char* entity :
         {"HVEntity", "HVExhibitor", "HVConference", "HVProduct", "HVSpeaker", "HVPartner", "HVMap"})
        count += context.count(store::FetchRequest(entity));
    return count;
}

// A word part that many names hold, typed as the third letter of a search.
constexpr const char* kText = "rob";

void BM_GlobalSearchKeystroke(benchmark::State& state) {
    const int scale = static_cast<int>(state.range(0));
    auto services = servicesFor(scale);
    HVScreenServices::setShared(services);
    auto panel = std::make_shared<HVOptionsViewController>();
    panel->setManagedObjectContext(services->context);
    ui::SearchBar bar;
    for (auto _ : state) {
        panel->textDidChange(bar, kText);
        panel->operationQueue().waitUntilAllOperationsAreFinished();
        state.PauseTiming();
        // The completions' hand-overs to the main thread, and back to no text.
        fnd::RunLoop::main().runUntilIdle();
        panel->textDidChange(bar, "");
        state.ResumeTiming();
    }
    state.counters["objects"] = static_cast<double>(searchableObjects(*services->context));
    panel.reset();
    fnd::RunLoop::main().runUntilIdle();
    HVScreenServices::setShared(nullptr);
}
BENCHMARK(BM_GlobalSearchKeystroke)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each kind's operations of the keystroke alone on the panel's queue, to see which one the keystroke waits
// for.
const std::pair<const char*, void (HVOptionsViewController::*)(const std::string&)> kKinds[] = {
    {"entities", &HVOptionsViewController::queueSearchOperationForEntityModulesWithText},
    {"exhibitors", &HVOptionsViewController::queueSearchOperationForExhibitorsWithText},
    {"conferences", &HVOptionsViewController::queueSearchOperationForConferencesWithText},
    {"products", &HVOptionsViewController::queueSearchOperationForProductsWithText},
    {"speakers", &HVOptionsViewController::queueSearchOperationForSpeakersWithText},
    {"partners", &HVOptionsViewController::queueSearchOperationForPartnersWithText},
    {"maps", &HVOptionsViewController::queueSearchOperationForMapsWithText},
};

void BM_GlobalSearchOneKind(benchmark::State& state) {
    const auto& [name, queue] = kKinds[state.range(0)];
    state.SetLabel(name);
    auto services = servicesFor(static_cast<int>(state.range(1)));
    HVScreenServices::setShared(services);
    auto panel = std::make_shared<HVOptionsViewController>();
    panel->setManagedObjectContext(services->context);
    ui::SearchBar bar;
    for (auto _ : state) {
        state.PauseTiming();
        panel->textDidChange(bar, "");
        fnd::RunLoop::main().runUntilIdle();
        state.ResumeTiming();
        (panel.get()->*queue)(kText);
        panel->operationQueue().waitUntilAllOperationsAreFinished();
    }
    panel.reset();
    fnd::RunLoop::main().runUntilIdle();
    HVScreenServices::setShared(nullptr);
}
BENCHMARK(BM_GlobalSearchOneKind)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6}, {100}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The floor: the exhibitors' fetch alone, in place.
void BM_ExhibitorSearchOperationInPlace(benchmark::State& state) {
    const int scale = static_cast<int>(state.range(0));
    auto& store = benchStore(scale);
    for (auto _ : state) {
        auto operation = std::make_shared<HVSearchOperation>();
        operation->setEntityName("HVExhibitor");
        operation->setPredicate(store::Predicate::format(
            "(name CONTAINS[cd] %@) OR (stand CONTAINS[cd] %@) OR (hall CONTAINS[cd] %@)", kText, kText,
            kText));
        operation->setSortDescriptors({store::SortDescriptor("name")});
        operation->setFetchLimit(100);
        operation->setPersistentStoreCoordinator(store.coordinator);
        operation->start();
        benchmark::DoNotOptimize(operation->resultsIds().size());
    }
}
BENCHMARK(BM_ExhibitorSearchOperationInPlace)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
