// One beacon ranging pass as the application runs it on each change of the beacons in range: the stored
// evaluators of 10 events with 20 triggers each read from the user defaults, evaluated, and written back.
// Goal: under 20 ms a pass.
#include "Base/Model/EventModel.h"
#include "Base/Model/HVBeaconModule.h"
#include "Base/Model/HVBeaconTrigger.h"
#include "Base/Model/HVBeaconTriggerEvaluator.h"
#include "Platform/Foundation/Archive.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Coordinator.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

namespace {

constexpr int kEvents = 10;
constexpr int kTriggers = 20;
const std::string kUUID = "76C3D322-3ADD-4CBB-87E5-5E587F9CBA52";

std::string beaconCall(int minor) {
    return "beacon(" + kUUID + "_1_" + std::to_string(minor) + ")";
}

// The stored evaluators of every event, as the imports leave them.
void storeTriggers() {
    HVBeaconTriggerEvaluator::registerClass();
    auto coordinator = store::Coordinator::create(eventModel());
    coordinator->addInMemoryStore();
    auto context = store::Context::create(coordinator);
    std::vector<fnd::Archived::Entry> events;
    for (int event = 0; event < kEvents; ++event) {
        std::vector<fnd::Archived> evaluators;
        for (int i = 0; i < kTriggers; ++i) {
            auto trigger = HVBeaconTrigger::insertInManagedObjectContext(*context);
            trigger->setId(fnd::Value("t" + std::to_string(i)));
            trigger->setName(fnd::Value("Trigger " + std::to_string(i)));
            trigger->setAction(fnd::Value(beaconCall(i) + " && countLT(1000000) || (" + beaconCall(i + 1) +
                                          " && interval(60) && countGE(2))"));
            trigger->setCount(fnd::Value(beaconCall(i + 2) + " || countE(0)"));
            evaluators.emplace_back(std::make_shared<HVBeaconTriggerEvaluator>(*trigger));
        }
        events.emplace_back(std::to_string(100 + event), fnd::Archived::set(std::move(evaluators)));
    }
    HVBeaconModule::encodeTriggersWithDictionary(fnd::Archived::dictionary(std::move(events)));
}

void BM_BeaconEvaluationPass(benchmark::State& state) {
    fnd::setLogSink([](std::string_view) {});
    const auto path =
        std::filesystem::temp_directory_path() / ("beacon-bench-" + std::to_string(::getpid()) + ".plist");
    fnd::UserDefaults::setStandardPath(path.string());
    storeTriggers();
    const std::set<std::string> sets[2] = {{kUUID + "_1_3", kUUID + "_1_4"}, {kUUID + "_1_5"}};
    int pass = 0;
    for (auto _ : state)
        HVBeaconModule::evaluateTriggersWithBeacons(sets[pass++ % 2]);
    state.counters["goal_ms"] = 20;
    std::filesystem::remove(path);
}
BENCHMARK(BM_BeaconEvaluationPass)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
