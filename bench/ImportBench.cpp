// Importing the demo event scaled x100: simdjson parsing alone (the floor), JSON to values, mapping into a
// context, and saving to a store file.
#include "Base/Model/EventModel.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/ImportOperation.h"
#include "Platform/Foundation/JSON.h"
#include "Platform/Foundation/JSONDOM.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Coordinator.h"

#include "tools/demoevent/Bzip2.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>

namespace {

struct Texts {
    std::string event, modules;
};

const Texts& texts() {
    static const Texts t{demoevent::readBzip2File(SARVIK_BENCH_EVENT "/Event.json").value_or(""),
                         demoevent::readBzip2File(SARVIK_BENCH_EVENT "/Modules.json").value_or("")};
    return t;
}

std::string storePath() {
    auto dir = std::filesystem::temp_directory_path() / "sarvik-import-bench";
    std::filesystem::create_directories(dir);
    return (dir / "event.sqlite").string();
}

struct Store {
    std::shared_ptr<store::Coordinator> coordinator;
    std::shared_ptr<store::Context> context;
    std::shared_ptr<HVEvent> event;
    ImportOperation parser;

    explicit Store(bool file) {
        coordinator = store::Coordinator::create(eventModel());
        if (file) {
            auto path = storePath();
            std::filesystem::remove(path);
            std::filesystem::remove(path + "-wal");
            std::filesystem::remove(path + "-shm");
            coordinator->addStore(path);
        } else {
            coordinator->addInMemoryStore();
        }
        context = store::Context::create(coordinator);
        event = HVEvent::insertInManagedObjectContext(*context);
        parser.setEvent(event);
    }

    bool import(const fnd::Value& eventJSON, const fnd::Value& modulesJSON) {
        std::optional<HVError> error;
        return event->parseJSON(eventJSON, &parser, 3, &error) &&
               event->parseModulesJSON(modulesJSON, &parser, 4, &error);
    }
};

void setBytes(benchmark::State& state) {
    state.SetBytesProcessed(std::int64_t(state.iterations()) *
                            std::int64_t(texts().event.size() + texts().modules.size()));
}

// The floor: simdjson's DOM parse of the same texts.
void BM_SimdjsonParse(benchmark::State& state) {
    simdjson::dom::parser parser;
    for (auto _ : state) {
        fnd::json::Element a, b;
        benchmark::DoNotOptimize(fnd::json::parse(parser, texts().event, a));
        benchmark::DoNotOptimize(fnd::json::parse(parser, texts().modules, b));
    }
    setBytes(state);
}
BENCHMARK(BM_SimdjsonParse)->Unit(benchmark::kMillisecond);

// JSON texts to Values (what the import reads).
void BM_ParseToValues(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(fnd::parseJSON(texts().event));
        benchmark::DoNotOptimize(fnd::parseJSON(texts().modules));
    }
    setBytes(state);
}
BENCHMARK(BM_ParseToValues)->Unit(benchmark::kMillisecond);

// Mapping the parsed Values into a fresh context (no save).
void BM_Map(benchmark::State& state) {
    auto eventJSON = fnd::parseJSON(texts().event);
    auto modulesJSON = fnd::parseJSON(texts().modules);
    for (auto _ : state) {
        state.PauseTiming();
        auto s = std::make_unique<Store>(false);
        state.ResumeTiming();
        if (!s->import(eventJSON, modulesJSON))
            state.SkipWithError("import failed");
        state.PauseTiming();
        s.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Map)->Unit(benchmark::kMillisecond);

// Saving the imported context to a new store file.
void BM_Save(benchmark::State& state) {
    auto eventJSON = fnd::parseJSON(texts().event);
    auto modulesJSON = fnd::parseJSON(texts().modules);
    for (auto _ : state) {
        state.PauseTiming();
        auto s = std::make_unique<Store>(true);
        s->import(eventJSON, modulesJSON);
        state.ResumeTiming();
        if (!s->context->save())
            state.SkipWithError("save failed");
        state.PauseTiming();
        s.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond);

// The whole import: texts to a saved store.
void BM_WholeImport(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto s = std::make_unique<Store>(true);
        state.ResumeTiming();
        auto eventJSON = fnd::parseJSON(texts().event);
        auto modulesJSON = fnd::parseJSON(texts().modules);
        if (!s->import(eventJSON, modulesJSON) || !s->context->save())
            state.SkipWithError("import failed");
        state.PauseTiming();
        s.reset();
        state.ResumeTiming();
    }
    setBytes(state);
}
BENCHMARK(BM_WholeImport)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Decompress the event before any benchmark runs, so no timing includes it.
    if (texts().event.empty() || texts().modules.empty()) {
        std::fprintf(stderr, "ImportBench: cannot read the event in %s\n", SARVIK_BENCH_EVENT);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
