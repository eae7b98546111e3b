// The recording console reporter and the ratio line of the benchmark programs.
#include "support/bench_reporter.h"

#include <cstdio>

// Keeps the times of finished runs in seconds under their printed names, so ratios can be worked
// out after the console table. The library hands results to ReportRuns, which fills runs_ and
// order_ and then passes them on to the console base class. The look-ups read only those two
// members, and a missing run or counter comes back as null or 0, which the ratio line takes as
// nothing to print.
double BenchRunTimes::Counter(const std::string& name) const {
    const auto found = counters.find(name);
    return found == counters.end() ? 0.0 : found->second;
}

void BenchReporter::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        // The iteration check covers plain runs only, so aggregates such as a median still get
        // stored.
        if (run.error_occurred || (run.run_type == Run::RT_Iteration && run.iterations <= 0)) continue;
        // The adjusted times are per iteration in the run's unit (aggregates included).
        const double unit = benchmark::GetTimeUnitMultiplier(run.time_unit);
        BenchRunTimes times;
        // With milliseconds the multiplier is 1000, so an adjusted time of 2.5 becomes 0.0025 s.
        times.real = run.GetAdjustedRealTime() / unit;
        times.cpu = run.GetAdjustedCPUTime() / unit;
        for (const auto& [name, counter] : run.counters)
            times.counters[name] = counter.value;
        times.functionName = run.run_name.function_name;
        const std::string name = run.benchmark_name();
        // A repeated name overwrites the earlier times but keeps its first place in order_, which
        // therefore holds no duplicates.
        if (runs_.insert_or_assign(name, std::move(times)).second) order_.push_back(name);
    }
    ConsoleReporter::ReportRuns(runs);
}

const BenchRunTimes* BenchReporter::Find(const std::string& name) const {
    const auto found = runs_.find(name);
    return found == runs_.end() ? nullptr : &found->second;
}

const BenchRunTimes* BenchReporter::Find(const std::string& name, const std::string& statistic) const {
    // For "BM_Read" and "median" this tries "BM_Read_median" before the plain name.
    const BenchRunTimes* aggregate = Find(name + "_" + statistic);
    return aggregate ? aggregate : Find(name);
}

const BenchRunTimes* BenchReporter::FindFunction(const std::string& functionName) const {
    for (const std::string& name : order_)
        if (runs_.at(name).functionName == functionName) return &runs_.at(name);
    return nullptr;
}

double BenchReporter::Cpu(const std::string& name) const {
    const BenchRunTimes* times = Find(name);
    return times ? times->cpu : 0.0;
}

double BenchReporter::Real(const std::string& name) const {
    const BenchRunTimes* times = Find(name);
    return times ? times->real : 0.0;
}

std::string BenchDurationText(double seconds) {
    static const struct {
        double scale;
        const char* unit;
    } units[] = {{1e9, "ns"}, {1e6, "us"}, {1e3, "ms"}};
    char text[32];
    // Takes the first unit giving less than 1000: 0.0025 s is 2500000 ns, then 2500 us, so it
    // prints as "2.50 ms".
    for (const auto& u : units)
        if (seconds * u.scale < 1000) {
            std::snprintf(text, sizeof text, "%.2f %s", seconds * u.scale, u.unit);
            return text;
        }
    std::snprintf(text, sizeof text, "%.2f s", seconds);
    return text;
}

double PrintCpuRatio(const BenchReporter& reporter, const std::string& name, const std::string& reference) {
    const double time = reporter.Cpu(name), base = reporter.Cpu(reference);
    if (time <= 0 || base <= 0) return 0;
    std::printf("%-36s %12s, %6.2f x %s (%s)\n", name.c_str(), BenchDurationText(time).c_str(), time / base,
                reference.c_str(), BenchDurationText(base).c_str());
    return time / base;
}
