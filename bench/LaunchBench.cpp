// Cold start of the application headless to the first frame of the event's menu: with the demo event already
// in the store (warm store), and with the demo event imported from the shipped data (first start).
// In process: each repetition makes a new application (delegate, windows, store, event manager) in a fresh
// home folder; what a process pays once (libraries, fonts, caches in memory) is paid by the first only.
// Program: each repetition starts `sarvik --headless` anew and stops the watch when it reports the menu; its
// CPU time (the whole run, to its exit) is the program_cpu_ms counter, since the bench's own CPU time does
// not include a child's.
// The splash runs on the virtual clock either way, so its seconds cost nothing here.
// Each program start is set against the same start in process, its floor. SARVIK_LAUNCH_PROGRAM names
// another build of the program to start (an older one, to compare in the same run).
#include "Apps/sarvik/SarvikScreens.h"
#include "Base/App/HVHeadlessRunner.h"
#include "Base/Core/HVAppConfig.h"
#include "Platform/Crypto/Crypto.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Directories.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UserDefaults.h"

#include "FloorRatio.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

fs::path benchHome() {
    return fs::temp_directory_path() / ("sarvik-launch-bench-" + std::to_string(getpid()));
}

void useHome(const fs::path& home) {
    fnd::setDocumentsDirectory((home / "Documents").string());
    fnd::setCachesDirectory((home / "Caches").string());
    // A configuration keeps the folders it first made: a new one for the new home.
    HVAppConfig::setCurrent(std::make_shared<HVAppConfig>(fnd::Bundle::main()->path() + "/Info.plist"));
}

// Launches and runs until the menu is up; true when it is.
bool startToMenu() {
    HVHeadlessRunner runner({ui::Device::iPhone(), 120});
    runner.launch();
    return runner.untilMenu();
}

// The warm home: the demo event imported once, its disclaimer accepted (the gate waits for a person
// otherwise). The settings file sits in the home, where the program looks for it.
void setUp() {
    static bool done = [] {
        fnd::setLogSink([](std::string_view) {});
        sarvik::installScreens();
        fs::remove_all(benchHome());
        fs::create_directories(benchHome() / "warm");
        fnd::UserDefaults::setStandardPath((benchHome() / "warm" / "defaults.plist").string());
        fnd::UserDefaults::standard().setString(
            crypto::md5Hex(std::string("Welcome") +
                           "This demo event is imaginary: every name in it is invented."),
            "HVSplashViewControllerDisclaimerCheck");
        fnd::UserDefaults::standard().synchronize();
        useHome(benchHome() / "warm");
        startToMenu();
        std::ofstream(benchHome() / "menu.steps") << "launch\nmenu\n";
        return true;
    }();
    (void)done;
}

// A fresh home for one repetition: a copy of the warm one, or only its settings.
fs::path freshHome(const std::string& name, bool withStore) {
    static int n = 0;
    fs::path home = benchHome() / (name + "-" + std::to_string(n++));
    if (withStore) {
        fs::copy(benchHome() / "warm", home, fs::copy_options::recursive);
    } else {
        fs::create_directories(home);
        fs::copy(benchHome() / "warm" / "defaults.plist", home / "defaults.plist");
    }
    return home;
}

void inProcess(benchmark::State& state, bool withStore) {
    setUp();
    for (auto _ : state) {
        state.PauseTiming();
        fs::path home = freshHome(withStore ? "warm" : "cold", withStore);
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

struct ProgramRun {
    // Wall seconds until it reported the menu; negative on failure.
    double seconds = -1;
    // CPU seconds (user and system) of the whole run, to its exit.
    double cpuSeconds = 0;
};

// Starts the program on the home and times it until it reports the menu.
ProgramRun programToMenu(const fs::path& home) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    const char* other = std::getenv("SARVIK_LAUNCH_PROGRAM");
    std::string program = other && *other ? other : SARVIK_PROGRAM, script = (benchHome() / "menu.steps").string(),
                homeText = home.string();
    std::vector<char*> argv = {program.data(), const_cast<char*>("--headless"), const_cast<char*>("--script"),
                               script.data(),  const_cast<char*>("--home"),     homeText.data(),
                               nullptr};
    auto started = std::chrono::steady_clock::now();
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    ProgramRun run;
    if (spawned == 0) {
        FILE* out = fdopen(pipeEnds[0], "r");
        char line[512];
        while (out && std::fgets(line, sizeof line, out)) {
            if (std::string(line).rfind("ok 2: menu", 0) == 0) {
                run.seconds =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
                break;
            }
        }
        // The rest of what it says, and its end, are not timed.
        while (out && std::fgets(line, sizeof line, out)) {
        }
        if (out)
            std::fclose(out);
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
        run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    } else {
        close(pipeEnds[0]);
    }
    return run;
}

void program(benchmark::State& state, bool withStore) {
    setUp();
    for (auto _ : state) {
        fs::path home = freshHome(withStore ? "pwarm" : "pcold", withStore);
        ProgramRun run = programToMenu(home);
        fs::remove_all(home);
        if (run.seconds < 0) {
            state.SkipWithError("the program did not show the menu");
            break;
        }
        state.SetIterationTime(run.seconds);
        state.counters["program_cpu_ms"] = run.cpuSeconds * 1000;
    }
}

void BM_ColdStartWithEventInStore(benchmark::State& state) {
    inProcess(state, true);
}
BENCHMARK(BM_ColdStartWithEventInStore)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(10)
    ->MeasureProcessCPUTime();

void BM_ColdStartImportingShippedData(benchmark::State& state) {
    inProcess(state, false);
}
BENCHMARK(BM_ColdStartImportingShippedData)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->MeasureProcessCPUTime();

void BM_ProgramColdStartWithEventInStore(benchmark::State& state) {
    program(state, true);
}
BENCHMARK(BM_ProgramColdStartWithEventInStore)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(10);

void BM_ProgramColdStartImportingShippedData(benchmark::State& state) {
    program(state, false);
}
BENCHMARK(BM_ProgramColdStartImportingShippedData)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5);

} // namespace

int main(int argc, char** argv) {
    int status = bench::runWithFloors(
        argc, argv,
        {{"BM_ProgramColdStartWithEventInStore", "BM_ColdStartWithEventInStore"},
         {"BM_ProgramColdStartImportingShippedData", "BM_ColdStartImportingShippedData"}});
    std::error_code error;
    fs::remove_all(benchHome(), error);
    return status;
}
