// The console report of a bench, ended by the ratio of each measured benchmark to its floor in the same run
// (medians of the runs, repetitions included), in wall time and in CPU time (which a loaded machine disturbs
// less).
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

class FloorRatioReporter : public benchmark::ConsoleReporter {
public:
    struct Ratio {
        std::string label;
        std::vector<std::string> measured, floor; // the times of each list add up
        double goal = 0;                          // printed beside the ratio when set
    };
    explicit FloorRatioReporter(std::vector<Ratio> ratios)
        : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular), ratios_(std::move(ratios)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                times_[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
                cpuTimes_[run.run_name.function_name].push_back(run.GetAdjustedCPUTime());
            }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const auto& ratio : ratios_) {
            double measured = 0, floor = 0, measuredCPU = 0, floorCPU = 0;
            if (!sum(times_, ratio.measured, measured) || !sum(times_, ratio.floor, floor) || floor <= 0 ||
                !sum(cpuTimes_, ratio.measured, measuredCPU) || !sum(cpuTimes_, ratio.floor, floorCPU) ||
                floorCPU <= 0)
                continue;
            std::printf("%s: %.1f against a floor of %.1f, ratio %.2f (CPU %.1f against %.1f, ratio %.2f)",
                        ratio.label.c_str(), measured, floor, measured / floor, measuredCPU, floorCPU,
                        measuredCPU / floorCPU);
            if (ratio.goal > 0)
                std::printf(" (goal %.2f)", ratio.goal);
            std::printf("\n");
        }
        std::fflush(stdout);
    }

private:
    using Times = std::map<std::string, std::vector<double>>;
    static bool sum(const Times& times, const std::vector<std::string>& names, double& out) {
        out = 0;
        for (const auto& name : names) {
            auto found = times.find(name);
            if (found == times.end() || found->second.empty())
                return false;
            auto values = found->second;
            std::sort(values.begin(), values.end());
            const std::size_t n = values.size();
            out += n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
        }
        return true;
    }

    std::vector<Ratio> ratios_;
    Times times_, cpuTimes_;
};

// Runs the benchmarks chosen on the command line with that report.
inline void runWithFloorRatios(std::vector<FloorRatioReporter::Ratio> ratios) {
    FloorRatioReporter reporter(std::move(ratios));
    benchmark::RunSpecifiedBenchmarks(&reporter);
}

} // namespace
