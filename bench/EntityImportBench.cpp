// Importing a generic entity module of 20,000 entities with 8 fields each, 200 categories and 5 sorting
// modes: mapping into a context, and the save that computes the derived keys and writes a store file. The run
// ends with an update's ratio to the first import of the same module (the goal: at most 1.5x).
#include "bench/EntityModuleSupport.h"
#include "bench/FixedCount.h"
#include "bench/FloorRatio.h"

#include <benchmark/benchmark.h>

namespace {

using benchentities::json;
using benchentities::kEntities;
using Store = benchentities::Store;

// Mapping into a fresh context, without saving.
void BM_EntityModuleMap(benchmark::State& state) {
    json();
    for (auto _ : state) {
        state.PauseTiming();
        auto s = std::make_unique<Store>(false);
        state.ResumeTiming();
        if (!s->import())
            state.SkipWithError("import failed");
        state.PauseTiming();
        s.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kEntities);
}
BENCHMARK(BM_EntityModuleMap)->Unit(benchmark::kMillisecond);

// Mapping and the first save to a store file, as the event parser saves an import: the derived keys
// (sections, colours, sorting values, category counts) are computed in that save.
void BM_EntityModuleImportAndSave(benchmark::State& state) {
    json();
    for (auto _ : state) {
        state.PauseTiming();
        auto s = std::make_unique<Store>(true);
        state.ResumeTiming();
        if (!s->import() || !s->save())
            state.SkipWithError("import failed");
        state.PauseTiming();
        s.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kEntities);
}
BENCHMARK(BM_EntityModuleImportAndSave)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// An update that lists every entity again with the same content, on a saved store, as the program runs it:
// a new private context for each import (the first import's context and its objects gone), the event and the
// module read from the store, each entity's fields replaced and the replaced ones deleted in the same save.
// Letting go of the context before is not timed, as the first import's teardown is not.
void BM_EntityModuleUpdate(benchmark::State& state) {
    json();
    auto s = std::make_unique<Store>(true);
    if (!s->import() || !s->save()) {
        state.SkipWithError("first import failed");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        s->dropContext();
        state.ResumeTiming();
        if (!s->openNewContext() || !s->import() || !s->save())
            state.SkipWithError("update failed");
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kEntities);
}
BENCHMARK(BM_EntityModuleUpdate)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::fixedCount(3))
    ->MeasureProcessCPUTime();

} // namespace

int main(int argc, char** argv) {
    return bench::runWithFloors(argc, argv, {{"BM_EntityModuleUpdate", "BM_EntityModuleImportAndSave"}});
}
