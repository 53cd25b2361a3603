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
// Whole process: the program started on the warm home with a script that reaches the menu, saves a
// screenshot of it and ends, timed from its spawn to its exit, beside `/bin/true` spawned and reaped the same
// way (what any process costs here); its peak resident memory is the peak_mib counter.
#include "Apps/sarvik/SarvikScreens.h"
#include "Base/App/HVHeadlessRunner.h"
#include "Base/Core/HVAppConfig.h"
#include "Platform/Crypto/Crypto.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Directories.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UserDefaults.h"

#include "FixedCount.h"
#include "FloorRatio.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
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
// otherwise), and what that first start does once its menu is up (the push token it keeps, say) done, as a
// visitor's next start finds it. The settings file sits in the home, where the program looks for it.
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
        HVHeadlessRunner runner({ui::Device::iPhone(), 120});
        runner.launch();
        runner.untilMenu();
        runner.idle();
        std::ofstream(benchHome() / "menu.steps") << "launch\nmenu\n";
        std::ofstream(benchHome() / "whole.steps")
            << "launch\nmenu\nscreenshot " << (benchHome() / "menu.png").string() << "\n";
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
    // Wall seconds until it said the awaited line (until its exit when none is awaited); negative on failure.
    double seconds = -1;
    // CPU seconds (user and system) of the whole run, to its exit.
    double cpuSeconds = 0;
    // Its peak resident memory, in MiB.
    double peakMiB = 0;
};

// Starts the program with the arguments and times it until it says a line that begins with `awaited`, or,
// when that is empty, until it exits with status 0.
ProgramRun runProgramHere(std::vector<std::string> arguments, const std::string& awaited) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    auto started = std::chrono::steady_clock::now();
    auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    ProgramRun run;
    if (spawned != 0) {
        close(pipeEnds[0]);
        return run;
    }
    FILE* out = fdopen(pipeEnds[0], "r");
    char line[512];
    // What it says after the awaited line, and its end, are not timed then.
    while (out && std::fgets(line, sizeof line, out)) {
        if (!awaited.empty() && run.seconds < 0 && std::string(line).rfind(awaited, 0) == 0)
            run.seconds = elapsed();
    }
    if (out)
        std::fclose(out);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (awaited.empty())
        run.seconds = WIFEXITED(status) && WEXITSTATUS(status) == 0 ? elapsed() : -1;
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    run.peakMiB = double(usage.ru_maxrss) / 1024;
    return run;
}

// Starts the programs from a small process forked as the bench starts. The kernel counts a spawned program's
// peak memory from the process it was spawned from (the spawn shares that process's memory until the exec),
// and the bench grows to an application's size with its starts in process: spawned from the bench itself,
// every program would show the bench's peak.
class Spawner {
public:
    // Forks the process; call it first thing in main, before any thread starts.
    static void start() {
        int requests[2], answers[2];
        if (pipe(requests) != 0 || pipe(answers) != 0)
            return;
        pid_t pid = fork();
        if (pid == 0) {
            close(requests[1]);
            close(answers[0]);
            serve(requests[0], answers[1]);
        }
        close(requests[0]);
        close(answers[1]);
        if (pid > 0) {
            instance().requests_ = requests[1];
            instance().answers_ = answers[0];
        }
    }

    // Runs the program in the spawning process (here when it did not start).
    static ProgramRun run(const std::vector<std::string>& arguments, const std::string& awaited) {
        const Spawner& self = instance();
        if (self.requests_ < 0)
            return runProgramHere(arguments, awaited);
        std::string request;
        for (const auto& argument : arguments)
            request += argument + '\0';
        request += awaited;
        const auto size = std::uint32_t(request.size());
        ProgramRun run;
        if (!writeAll(self.requests_, &size, sizeof size) ||
            !writeAll(self.requests_, request.data(), size) || !readAll(self.answers_, &run, sizeof run))
            return {};
        return run;
    }

private:
    static Spawner& instance() {
        static Spawner spawner;
        return spawner;
    }

    [[noreturn]] static void serve(int requests, int answers) {
        for (std::uint32_t size = 0; readAll(requests, &size, sizeof size);) {
            std::string request(size, '\0');
            if (!readAll(requests, request.data(), size))
                break;
            std::vector<std::string> arguments;
            std::size_t from = 0;
            for (std::size_t end; (end = request.find('\0', from)) != std::string::npos; from = end + 1)
                arguments.push_back(request.substr(from, end - from));
            ProgramRun run = runProgramHere(arguments, request.substr(from));
            if (!writeAll(answers, &run, sizeof run))
                break;
        }
        _exit(0);
    }

    static bool readAll(int fd, void* data, std::size_t size) {
        for (auto* at = static_cast<char*>(data); size > 0;) {
            ssize_t n = read(fd, at, size);
            if (n <= 0)
                return false;
            at += n;
            size -= std::size_t(n);
        }
        return true;
    }

    static bool writeAll(int fd, const void* data, std::size_t size) {
        for (const auto* at = static_cast<const char*>(data); size > 0;) {
            ssize_t n = write(fd, at, size);
            if (n <= 0)
                return false;
            at += n;
            size -= std::size_t(n);
        }
        return true;
    }

    int requests_ = -1, answers_ = -1;
};

ProgramRun runProgram(const std::vector<std::string>& arguments, const std::string& awaited) {
    return Spawner::run(arguments, awaited);
}

std::string programPath() {
    const char* other = std::getenv("SARVIK_LAUNCH_PROGRAM");
    return other && *other ? other : SARVIK_PROGRAM;
}

// Starts the program on the home and times it until it reports the menu.
ProgramRun programToMenu(const fs::path& home) {
    return runProgram({programPath(), "--headless", "--script", (benchHome() / "menu.steps").string(),
                       "--home", home.string()},
                      "ok 2: menu");
}

// Each repetition's process time and peak memory, beside the watch's time.
void reportRun(benchmark::State& state, const ProgramRun& run) {
    state.SetIterationTime(run.seconds);
    state.counters["program_cpu_ms"] = run.cpuSeconds * 1000;
    state.counters["peak_mib"] = run.peakMiB;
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
        reportRun(state, run);
    }
}

void BM_ProgramWholeStart(benchmark::State& state) {
    setUp();
    for (auto _ : state) {
        fs::path home = freshHome("whole", true);
        ProgramRun run = runProgram({programPath(), "--headless", "--script",
                                     (benchHome() / "whole.steps").string(), "--home", home.string()},
                                    "");
        fs::remove_all(home);
        if (run.seconds < 0) {
            state.SkipWithError("the program did not reach the menu, save its picture and end well");
            break;
        }
        reportRun(state, run);
    }
}
BENCHMARK(BM_ProgramWholeStart)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(bench::fixedCount(10));

void BM_TrueProcess(benchmark::State& state) {
    for (auto _ : state) {
        ProgramRun run = runProgram({"/bin/true"}, "");
        if (run.seconds < 0) {
            state.SkipWithError("/bin/true failed");
            break;
        }
        reportRun(state, run);
    }
}
BENCHMARK(BM_TrueProcess)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(bench::fixedCount(10));

void BM_ColdStartWithEventInStore(benchmark::State& state) {
    inProcess(state, true);
}
BENCHMARK(BM_ColdStartWithEventInStore)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(bench::fixedCount(10))
    ->MeasureProcessCPUTime();

void BM_ColdStartImportingShippedData(benchmark::State& state) {
    inProcess(state, false);
}
BENCHMARK(BM_ColdStartImportingShippedData)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(bench::fixedCount(5))
    ->MeasureProcessCPUTime();

void BM_ProgramColdStartWithEventInStore(benchmark::State& state) {
    program(state, true);
}
BENCHMARK(BM_ProgramColdStartWithEventInStore)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(bench::fixedCount(10));

void BM_ProgramColdStartImportingShippedData(benchmark::State& state) {
    program(state, false);
}
BENCHMARK(BM_ProgramColdStartImportingShippedData)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(bench::fixedCount(5));

} // namespace

int main(int argc, char** argv) {
    Spawner::start();
    int status = bench::runWithFloors(
        argc, argv,
        {{"BM_ProgramWholeStart", "BM_TrueProcess"},
         {"BM_ProgramColdStartWithEventInStore", "BM_ColdStartWithEventInStore"},
         {"BM_ProgramColdStartImportingShippedData", "BM_ColdStartImportingShippedData"}});
    std::error_code error;
    fs::remove_all(benchHome(), error);
    return status;
}
