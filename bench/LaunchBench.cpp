// Cold start of the application headless to the first frame of the event's menu: with the demo event already
// in the store (warm store), and with the demo event imported from the shipped data (first start). Each
// iteration makes a new application (delegate, windows, store, event manager) in a fresh home folder; the
// splash runs on the virtual clock, so its seconds cost nothing here.
#include "Base/App/HVHeadlessRunner.h"
#include "Base/Core/HVAppConfig.h"
#include "Platform/Crypto/Crypto.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Directories.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UI/NavigationController.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

fs::path benchHome() {
    return fs::temp_directory_path() / "sarvik-launch-bench";
}

void useHome(const fs::path& home) {
    fnd::setDocumentsDirectory((home / "Documents").string());
    fnd::setCachesDirectory((home / "Caches").string());
    // A configuration keeps the folders it first made: a new one for the new home.
    HVAppConfig::setCurrent(std::make_shared<HVAppConfig>(fnd::Bundle::main()->path() + "/Info.plist"));
}

// Launches, waits for the import, then for the menu to be pushed; true when the menu is up.
bool startToMenu() {
    HVHeadlessRunner runner({ui::Device::iPhone(), 120});
    runner.launch();
    runner.idle();
    return runner.runUntil(
        [&] {
            auto navigation = runner.delegate()->navigationController();
            return navigation && navigation->viewControllers().size() >= 2 &&
                   !navigation->presentedViewController() && !navigation->isTransitioning();
        },
        120);
}

void setUp() {
    static bool done = [] {
        fnd::setLogSink([](std::string_view) {});
        fs::remove_all(benchHome());
        fs::create_directories(benchHome());
        fnd::UserDefaults::setStandardPath((benchHome() / "defaults.plist").string());
        // The demo event's disclaimer counts as accepted: the gate waits for a person otherwise.
        fnd::UserDefaults::standard().setString(
            crypto::md5Hex(std::string("Welcome") +
                           "This demo event is imaginary: every name in it is invented."),
            "HVSplashViewControllerDisclaimerCheck");
        // The warm home: the demo event imported once.
        useHome(benchHome() / "warm");
        startToMenu();
        return true;
    }();
    (void)done;
}

void BM_ColdStartWithEventInStore(benchmark::State& state) {
    setUp();
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::path home = benchHome() / ("warm-" + std::to_string(n++));
        fs::copy(benchHome() / "warm", home, fs::copy_options::recursive);
        useHome(home);
        state.ResumeTiming();
        if (!startToMenu()) {
            state.SkipWithError("the menu did not show");
            break;
        }
        state.PauseTiming();
        fs::remove_all(home);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ColdStartWithEventInStore)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ColdStartImportingShippedData(benchmark::State& state) {
    setUp();
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::path home = benchHome() / ("cold-" + std::to_string(n++));
        useHome(home);
        state.ResumeTiming();
        if (!startToMenu()) {
            state.SkipWithError("the menu did not show");
            break;
        }
        state.PauseTiming();
        fs::remove_all(home);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ColdStartImportingShippedData)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
