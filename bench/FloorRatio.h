// Runs a bench's benchmarks and, after the usual table, prints each measure's time over its floor's, both
// measured in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace bench {

// A measure and its floor, each named as its benchmark is: the function name, then "/" and the arguments
// when it takes any ("BM_Fetch/1"). A floor of several steps names them joined by "+" ("BM_Parse+BM_Save"):
// their times add up.
struct FloorPair {
    std::string measure;
    std::string floor;
};

// The console table, keeping each benchmark's wall time per iteration: the median of its repetitions
// where it has several, else the mean of its runs.
class FloorRatioReporter : public benchmark::ConsoleReporter {
public:
    explicit FloorRatioReporter(std::vector<FloorPair> pairs)
        : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Color : OO_None), pairs_(std::move(pairs)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            if (run.error_occurred)
                continue;
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty())
                name += "/" + run.run_name.args;
            double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            Times& times = times_[name];
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == "median")
                    times.median = seconds;
            } else {
                times.sum += seconds;
                ++times.count;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const auto& pair : pairs_) {
            double measure = timeOf(pair.measure), floor = timeOf(pair.floor);
            if (measure > 0 && floor > 0)
                std::printf("ratio %s / %s: %.3f ms / %.3f ms = %.2fx\n", pair.measure.c_str(), pair.floor.c_str(),
                            measure * 1e3, floor * 1e3, measure / floor);
        }
        std::fflush(stdout);
    }

private:
    struct Times {
        double median = -1;
        double sum = 0;
        int count = 0;
    };
    // Seconds; negative when the benchmark (or one of those joined by "+") did not run (filtered out, or
    // failed).
    double timeOf(const std::string& name) const {
        if (auto plus = name.find('+'); plus != std::string::npos) {
            const double first = timeOf(name.substr(0, plus)), rest = timeOf(name.substr(plus + 1));
            return first >= 0 && rest >= 0 ? first + rest : -1;
        }
        auto found = times_.find(name);
        if (found == times_.end())
            return -1;
        if (found->second.median >= 0)
            return found->second.median;
        return found->second.count ? found->second.sum / found->second.count : -1;
    }

    std::vector<FloorPair> pairs_;
    std::map<std::string, Times> times_;
};

// In place of BENCHMARK_MAIN's body. Another output format than the console's (--benchmark_format) keeps
// the library's own reporter and prints no ratios.
inline int runWithFloors(int argc, char** argv, std::vector<FloorPair> pairs) {
    bool console = true;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind("--benchmark_format=", 0) == 0 &&
            std::string(argv[i]) != "--benchmark_format=console")
            console = false;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (console) {
        FloorRatioReporter reporter(std::move(pairs));
        benchmark::RunSpecifiedBenchmarks(&reporter);
    } else {
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
