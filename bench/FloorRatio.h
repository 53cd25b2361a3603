// Runs a bench's benchmarks and then sets each measure against its floor: the two run in interleaved pairs
// of rounds (measure then floor, floor then measure, ...) until the ratio is known to within 5 % (at most 60
// rounds or two and a half minutes, after a first round that is not counted; the spread is printed either
// way), and the ratio is printed in wall time and in the process's CPU time. A measure whose work runs on
// helper threads shows beside a one-thread floor in the CPU ratio; a load that comes and goes on a shared
// machine falls on both sides of a round alike.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>
#include <vector>

namespace bench {

// A measure and its floor, each named as its benchmark is: the function name, then "/" and the arguments
// when it takes any ("BM_Fetch/1"). A floor of several steps names them joined by "+" ("BM_Parse+BM_Save"):
// their times add up. Both sides should measure the process's CPU time (MeasureProcessCPUTime) so that the
// CPU ratio counts every thread; a benchmark that times another program gives that program's CPU time per
// iteration in its counter "program_cpu_ms", which stands for its CPU time here.
struct FloorPair {
    std::string measure;
    std::string floor;
};

// A benchmark's time per iteration, in seconds.
struct FloorTimes {
    double wall = 0;
    double cpu = 0;
};

// Keeps each benchmark's time per iteration from the runs it reports (the mean of its runs; aggregates are
// left out), and with `show` prints the usual console table too.
class FloorTimesReporter : public benchmark::ConsoleReporter {
public:
    explicit FloorTimesReporter(bool show)
        : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Color : OO_None), show_(show) {}

    bool ReportContext(const Context& context) override {
        return show_ ? ConsoleReporter::ReportContext(context) : true;
    }

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            if (run.error_occurred) {
                failed_ = true;
                continue;
            }
            if (run.run_type == Run::RT_Aggregate)
                continue;
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty())
                name += "/" + run.run_name.args;
            const double unit = benchmark::GetTimeUnitMultiplier(run.time_unit);
            Sum& sum = sums_[name];
            sum.wall += run.GetAdjustedRealTime() / unit;
            auto program = run.counters.find("program_cpu_ms");
            sum.cpu += program != run.counters.end() ? double(program->second) / 1e3
                                                     : run.GetAdjustedCPUTime() / unit;
            ++sum.count;
        }
        if (show_)
            ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        if (show_)
            ConsoleReporter::Finalize();
    }

    // Negative when the benchmark (or one of those joined by "+") did not run (filtered out, or failed).
    FloorTimes timesOf(const std::string& name) const {
        if (auto plus = name.find('+'); plus != std::string::npos) {
            const FloorTimes first = timesOf(name.substr(0, plus)), rest = timesOf(name.substr(plus + 1));
            if (first.wall < 0 || rest.wall < 0)
                return {-1, -1};
            return {first.wall + rest.wall, first.cpu + rest.cpu};
        }
        auto found = sums_.find(name);
        if (found == sums_.end() || found->second.count == 0)
            return {-1, -1};
        return {found->second.wall / found->second.count, found->second.cpu / found->second.count};
    }

    bool failed() const { return failed_; }

private:
    struct Sum {
        double wall = 0, cpu = 0;
        int count = 0;
    };
    bool show_;
    bool failed_ = false;
    std::map<std::string, Sum> sums_;
};

namespace detail {

// A filter that runs exactly the benchmark of the name, whatever options its full name carries
// ("BM_Save/iterations:3/process_time").
inline std::string exactFilter(const std::string& name) {
    std::string out = "^";
    for (char c : name) {
        if (std::string_view(".[]{}()*+?^$|\\").find(c) != std::string_view::npos)
            out += '\\';
        out += c;
    }
    return out + "(/[a-z_]+(:[0-9.]+)?)*$";
}

inline std::vector<std::string> stepsOf(const std::string& name) {
    std::vector<std::string> steps;
    std::size_t from = 0;
    for (std::size_t plus; (plus = name.find('+', from)) != std::string::npos; from = plus + 1)
        steps.push_back(name.substr(from, plus - from));
    steps.push_back(name.substr(from));
    return steps;
}

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The half width of the 95 % confidence interval of the ratios' geometric mean, relative to it.
inline double spread(const std::vector<double>& ratios) {
    const std::size_t n = ratios.size();
    if (n < 2)
        return 1;
    double mean = 0, squares = 0;
    for (double r : ratios)
        mean += std::log(r) / double(n);
    for (double r : ratios)
        squares += (std::log(r) - mean) * (std::log(r) - mean);
    return std::expm1(1.96 * std::sqrt(squares / double(n - 1) / double(n)));
}

// The measure against its floor in interleaved rounds; prints the ratio's line.
inline bool runPair(const FloorPair& pair, int fixedRounds) {
    // A ratio that is not stable after the longest of these (a machine whose load swings) is printed with
    // its spread as it stands.
    constexpr int kMinRounds = 4, kMaxRounds = 60;
    constexpr double kMaxSeconds = 150;
    constexpr double kStable = 0.05;
    const auto started = std::chrono::steady_clock::now();
    auto seconds = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    std::vector<double> wallRatios, cpuRatios, measureWall, floorWall, measureCPU, floorCPU;
    const std::vector<std::string> floorSteps = stepsOf(pair.floor);
    auto runSide = [](const std::vector<std::string>& steps, FloorTimesReporter& reporter) {
        for (const auto& step : steps)
            benchmark::RunSpecifiedBenchmarks(&reporter, exactFilter(step));
    };
    // The first round of a pair is not counted: it follows the program's other benchmarks and finds the
    // memory and caches they left, which no later round does. A fixed count of rounds (a check that
    // everything runs) has none.
    const int warmRounds = fixedRounds > 0 ? 0 : 1;
    // SARVIK_FLOOR_TRACE=1 prints every round's times, to see where a ratio's spread comes from.
    static const bool trace = [] {
        const char* value = std::getenv("SARVIK_FLOOR_TRACE");
        return value && std::string_view(value) == "1";
    }();
    for (int round = -warmRounds; fixedRounds > 0 ? round < fixedRounds : round < kMaxRounds; ++round) {
        FloorTimesReporter reporter(false);
        if ((round + warmRounds) % 2 == 0) {
            runSide({pair.measure}, reporter);
            runSide(floorSteps, reporter);
        } else {
            runSide(floorSteps, reporter);
            runSide({pair.measure}, reporter);
        }
        const FloorTimes measure = reporter.timesOf(pair.measure), floor = reporter.timesOf(pair.floor);
        if (reporter.failed() || measure.wall <= 0 || floor.wall <= 0 || measure.cpu <= 0 || floor.cpu <= 0) {
            std::printf("ratio %s / %s: a side failed\n", pair.measure.c_str(), pair.floor.c_str());
            return false;
        }
        if (trace)
            std::printf("  round %d%s: %s %.1f ms wall, %.1f ms cpu; %s %.1f ms wall, %.1f ms cpu\n", round,
                        round < 0 ? " (not counted)" : "", pair.measure.c_str(), measure.wall * 1e3,
                        measure.cpu * 1e3, pair.floor.c_str(), floor.wall * 1e3, floor.cpu * 1e3);
        if (round < 0)
            continue;
        measureWall.push_back(measure.wall);
        floorWall.push_back(floor.wall);
        measureCPU.push_back(measure.cpu);
        floorCPU.push_back(floor.cpu);
        wallRatios.push_back(measure.wall / floor.wall);
        cpuRatios.push_back(measure.cpu / floor.cpu);
        if (fixedRounds == 0 && int(wallRatios.size()) >= kMinRounds &&
            ((spread(wallRatios) <= kStable && spread(cpuRatios) <= kStable) || seconds() > kMaxSeconds))
            break;
    }
    std::printf("ratio %s / %s, %zu rounds:\n"
                "  wall %.3f ms / %.3f ms = %.2fx (+-%.1f%%)\n"
                "  cpu  %.3f ms / %.3f ms = %.2fx (+-%.1f%%)\n",
                pair.measure.c_str(), pair.floor.c_str(), wallRatios.size(), median(measureWall) * 1e3,
                median(floorWall) * 1e3, median(wallRatios), spread(wallRatios) * 100,
                median(measureCPU) * 1e3, median(floorCPU) * 1e3, median(cpuRatios), spread(cpuRatios) * 100);
    std::fflush(stdout);
    return true;
}

} // namespace detail

// In place of BENCHMARK_MAIN's body: the usual run of the benchmarks the command line picks, then each pair
// whose two sides ran, interleaved. SARVIK_FLOOR_ROUNDS=N fixes the pairs' rounds (1 checks that everything
// runs); by default they run until the ratio is stable. Another output format than the console's
// (--benchmark_format) keeps the library's own reporter and prints no ratios. Fails when a benchmark failed.
inline int runWithFloors(int argc, char** argv, std::vector<FloorPair> pairs) {
    bool console = true;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind("--benchmark_format=", 0) == 0 &&
            std::string(argv[i]) != "--benchmark_format=console")
            console = false;
    const char* rounds = std::getenv("SARVIK_FLOOR_ROUNDS");
    const int fixedRounds = rounds && *rounds ? std::max(1, std::atoi(rounds)) : 0;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    bool ok = true;
    if (console) {
        FloorTimesReporter reporter(true);
        benchmark::RunSpecifiedBenchmarks(&reporter);
        ok = !reporter.failed();
        for (const auto& pair : pairs)
            if (reporter.timesOf(pair.measure).wall >= 0 && reporter.timesOf(pair.floor).wall >= 0)
                ok = detail::runPair(pair, fixedRounds) && ok;
    } else {
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    return ok ? 0 : 1;
}

} // namespace bench
