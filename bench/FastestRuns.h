#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace pelmora::bench {

// The console's report, keeping the fastest repetition of each run (the least disturbed by whatever else
// the machine runs) for the ratios a program prints once every run is done.
class FastestRuns : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            auto [time, added] = m_times.try_emplace(run.run_name.str(), run.GetAdjustedRealTime());
            if (!added)
                time->second = std::min(time->second, run.GetAdjustedRealTime());
        }
        ConsoleReporter::ReportRuns(runs);
    }

protected:
    // In the run's unit; 0 for a run that did not take place. A run with manual time is named with
    // "/manual_time" at the end.
    double fastest(const std::string& name) const {
        auto found = m_times.find(name);
        return found == m_times.end() ? 0 : found->second;
    }

private:
    std::map<std::string, double> m_times;
};

// Runs the benchmarks the command line asks for, reported through `reporter`.
inline int runWith(FastestRuns& reporter, int& argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace pelmora::bench
