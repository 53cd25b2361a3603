// The event manager against the organiser-server stand-in on loopback: the first start of the demo event
// scaled x10 and x100 up to eventManagerDidStart (download, import, merge, prefetch), and an update of 100
// changed exhibitors into the x100 store (check, download, import, merge).
#include "Base/Core/HVAppConfig.h"
#include "Base/Core/HVDevice.h"
#include "Base/Model/HVEvent.h"
#include "Base/Network/HVEventManager.h"
#include "Base/Network/HVRequest.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Directories.h"
#include "Platform/Foundation/JSON.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Settle.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Net/ImageCache.h"
#include "Platform/Store/Any.h"
#include "Platform/Store/Context.h"
#include "tools/demoevent/Bzip2.h"
#include "tools/eventserver/EventServer.h"

#include "FixedCount.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// One folder per run, removed at its end: the bench of another work tree may run at the same time.
const fs::path kRoot = fs::temp_directory_path() / ("sarvik-sync-bench-" + std::to_string(::getpid()));
struct RemoveRoot {
    ~RemoveRoot() {
        std::error_code ignored;
        fs::remove_all(kRoot, ignored);
    }
} removeRootAtExit;

struct Started : HVEventManagerDelegate {
    int started = 0, failed = 0;
    void eventManagerDidStart(HVEventManager&) override { ++started; }
    void eventManagerFailedToStart(HVEventManager&) override { ++failed; }
};

// Demo-event addresses point at the stand-in's files. Written out in full here (in one pass): the stand-in's
// own placeholder substitution is not what is measured.
std::string servedFrom(const std::string& text, const std::string& files) {
    const std::string from = "https://demo.sarvik.example/files/";
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, start)) {
        out.append(text, start, at - start);
        out += files;
        start = at + from.size();
    }
    out.append(text, start, std::string::npos);
    return out;
}

class Environment {
public:
    Environment() {
        fs::remove_all(kRoot);
        fs::create_directories(kRoot / "bundle");
        fnd::setCachesDirectory((kRoot / "Caches").string());
        fnd::Bundle::setMainPath((kRoot / "bundle").string()); // nothing shipped: everything downloads
        fnd::UserDefaults::setStandardPath((kRoot / "defaults.plist").string());

        config = std::make_shared<HVAppConfig>(info("http://127.0.0.1:1"));
        eventserver::Options options;
        options.apiKey3 = config->apiKey3();
        options.apiKey4 = config->apiKey4();
        server = std::make_unique<eventserver::EventServer>(options);
        server->start();
        config = std::make_shared<HVAppConfig>(info(server->baseURL()));
        HVAppConfig::setCurrent(config);
        HVDeviceSources sources = HVDeviceSources::system();
        sources.preferredLanguages = [] { return std::vector<std::string>{"en"}; };
        device = std::make_shared<HVDevice>(sources);
        HVRequestEnvironment environment;
        environment.config = [this] { return config; };
        environment.device = [this] { return device; };
        environment.runningEventId = [] { return std::optional<std::int64_t>(42); };
        HVRequestEnvironment::set(environment);
    }

    // The shipped configuration, its servers moved to the stand-in.
    static fnd::Value info(const std::string& base) {
        fnd::Value info = HVAppConfig(std::string(SARVIK_INFO_PLIST)).info();
        fnd::Value sarvik = info["Sarvik"];
        sarvik.set("server", fnd::Value::dictionary({{"3", base}, {"4", base}}));
        info.set("Sarvik", sarvik);
        return info;
    }

    // Publishes the demo event written at `scale` by the build.
    void publish(const std::string& folder) {
        eventserver::EventContent content;
        const std::string files = server->baseURL() + "/files/42/";
        content.eventJSON = servedFrom(demoevent::readBzip2File(folder + "/Event.json").value_or(""), files);
        content.modulesJSON =
            servedFrom(demoevent::readBzip2File(folder + "/Modules.json").value_or(""), files);
        content.filesFolder = SARVIK_DEMO_EVENT; // the pictures are the same at every scale
        modulesJSON = content.modulesJSON;
        eventJSON = content.eventJSON;
        server->publish(42, content);
    }

    // A first start from nothing: no store and no cached image, on disk or in memory.
    void clearStore() {
        HVAppConfig::setCurrent(config = std::make_shared<HVAppConfig>(info(server->baseURL())));
        fs::remove_all(kRoot / "Caches");
        net::ImageCache::shared().clearMemory();
    }

    // Starts a new manager and runs the main loop until it started.
    std::shared_ptr<HVEventManager> startManager(Started& delegate, const std::shared_ptr<Started>& owner) {
        auto manager = HVEventManager::create();
        manager->setEventId(42);
        manager->setDelegate(owner);
        manager->start();
        fnd::RunLoop::main().runUntil([&] { return delegate.started + delegate.failed > 0; }, 600);
        return manager;
    }

    std::shared_ptr<HVAppConfig> config;
    std::shared_ptr<HVDevice> device;
    std::unique_ptr<eventserver::EventServer> server;
    std::string eventJSON, modulesJSON;
};

Environment& environment() {
    static Environment e;
    return e;
}

void firstStart(benchmark::State& state, const std::string& folder) {
    auto& env = environment();
    env.publish(folder);
    std::size_t bytes = env.eventJSON.size() + env.modulesJSON.size();
    for (auto _ : state) {
        state.PauseTiming();
        env.clearStore();
        auto delegate = std::make_shared<Started>();
        state.ResumeTiming();
        auto manager = env.startManager(*delegate, delegate);
        if (delegate->started != 1)
            state.SkipWithError("the event did not start");
        state.PauseTiming();
        manager->cancel();
        manager.reset();
        fnd::RunLoop::main().runUntilIdle();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * bytes));
}

void BM_FirstStartX10(benchmark::State& state) {
    firstStart(state, SARVIK_BENCH_EVENT_X10);
}
BENCHMARK(BM_FirstStartX10)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FirstStartX100(benchmark::State& state) {
    firstStart(state, SARVIK_BENCH_EVENT_X100);
}
BENCHMARK(BM_FirstStartX100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::fixedCount(3));

// The modules delta of 100 changed exhibitors, one modules version on.
std::string changedExhibitors(const std::string& modulesText, int count, int round) {
    fnd::Value modules = fnd::parseJSON(modulesText);
    fnd::Value exhibitorModule = modules["modules"]["exhibitor"][0];
    fnd::Value list;
    const auto& exhibitors = exhibitorModule["exhibitors"]["list"];
    for (int i = 0; i < count && i < int(exhibitors.size()); ++i) {
        fnd::Value item = exhibitors[i];
        item.set("name", fmt::format("{} ({})", item["name"].asText(), round));
        list.append(item);
    }
    fnd::Value delta = fnd::Value::dictionary(
        {{"version", modules["version"].asInt() + round},
         {"modules",
          fnd::Value::dictionary(
              {{"exhibitor", fnd::Value::array({fnd::Value::dictionary(
                                 {{"_id", exhibitorModule["_id"]},
                                  {"exhibitors", fnd::Value::dictionary({{"delete", fnd::Value::array()},
                                                                         {"list", list}})}})})}})}});
    return delta.toJSON();
}

void BM_UpdateOf100ExhibitorsIntoX100(benchmark::State& state) {
    auto& env = environment();
    env.publish(SARVIK_BENCH_EVENT_X100);
    env.clearStore();
    auto delegate = std::make_shared<Started>();
    auto manager = env.startManager(*delegate, delegate);
    if (delegate->started != 1) {
        state.SkipWithError("the event did not start");
        return;
    }
    const std::string baseModules = env.modulesJSON;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++round;
        const int from = manager->event()->modulesVersionValue();
        eventserver::EventContent content;
        content.eventJSON = env.eventJSON;
        fnd::Value modules = fnd::parseJSON(baseModules);
        modules.set("version", from + 1);
        content.modulesJSON = modules.toJSON();
        content.modulesDeltas[from] = changedExhibitors(baseModules, 100, round);
        env.server->publish(42, content);
        state.ResumeTiming();
        manager->checkUpdateWithThreshold(false);
        // Until the check, its downloads and the import are over: the loop wakes as each ends.
        const bool settled = fnd::settle().settled;
        state.PauseTiming();
        if (!settled || manager->isCheckingUpdate() || manager->isApplyingUpdate()) {
            state.SkipWithError("the update did not end");
            break;
        }
        // Until the model has exhibitors the delta is read but brings no item.
        const bool hasExhibitors = manager->managedObjectContext()->entity("HVExhibitor") != nullptr;
        auto item = manager->itemOfType("HVExhibitor", 1);
        if (manager->event()->modulesVersionValue() != from + 1 ||
            (hasExhibitors && (!item || item->value("name").value().textOr("").find(
                                            fmt::format("({})", round)) == std::string::npos))) {
            state.SkipWithError("the update did not arrive");
            break;
        }
        state.ResumeTiming();
    }
    manager->cancel();
}
BENCHMARK(BM_UpdateOf100ExhibitorsIntoX100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::fixedCount(5));

} // namespace

BENCHMARK_MAIN();
