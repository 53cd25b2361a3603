// The demo event scaled x10 or x100, imported once per run into a store file of its own, and services that
// run it: what the search benches share.
#pragma once

#include "Base/Model/EventModel.h"
#include "Base/Model/HVEvent.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Coordinator.h"
#include "bench/BenchEvent.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <unistd.h>

namespace {

// A scaled demo event imported once into a store file of this run.
struct BenchStore {
    // The process id and the scale are both part of the name, so runs side by side, or two scales
    // in one run, never share a folder.
    std::filesystem::path folder;
    std::shared_ptr<store::Coordinator> coordinator;

    explicit BenchStore(const std::string& source, int scale)
        : folder(std::filesystem::temp_directory_path() /
                 ("sarvik-search-bench-" + std::to_string(::getpid()) + "-x" + std::to_string(scale))) {
        std::filesystem::create_directories(folder);
        auto path = (folder / "event.sqlite").string();
        {
            // The importing coordinator and context live only in this block; they are released
            // before the coordinator the benches use opens the same file.
            auto importer = store::Coordinator::create(eventModel());
            importer->addStore(path);
            auto context = store::Context::create(importer);
            // A failed import or save is only reported on stderr; construction goes on with
            // whatever the file holds.
            if (!importBenchEvent(*context, source) || !context->save())
                std::fprintf(stderr, "The bench event was not saved\n");
            importer->waitForCheckpoint();
        }
        coordinator = store::Coordinator::create(eventModel());
        coordinator->addStore(path);
    }
    ~BenchStore() { std::filesystem::remove_all(folder); }
};

// Builds the store on the first call for a scale and returns the same one until the process exits,
// when its folder is removed. Any scale but 100 imports the x10 source: 50 would hold x10 data in
// a folder ending in "-x50".
BenchStore& benchStore(int scale) {
    static std::map<int, std::unique_ptr<BenchStore>> stores;
    auto& s = stores[scale];
    if (!s)
        s = std::make_unique<BenchStore>(scale == 100 ? SARVIK_BENCH_EVENT_X100 : SARVIK_BENCH_EVENT_X10,
                                         scale);
    return *s;
}

class Services : public BenchServices {
public:
    // Without a running event this is 0, not an empty optional.
    std::optional<std::int64_t> eventId() const override { return running ? running->idValue() : 0; }
};

// Each call makes a new main context over the shared coordinator. The first event fetched becomes
// the running one, or null if there is none.
std::shared_ptr<Services> servicesFor(int scale) {
    auto services = std::make_shared<Services>();
    services->context = store::Context::create(benchStore(scale).coordinator, store::Context::Type::Main);
    auto events = services->context->fetch(store::FetchRequest("HVEvent"));
    services->running = events.empty() ? nullptr : std::static_pointer_cast<HVEvent>(events.front());
    return services;
}

} // namespace
