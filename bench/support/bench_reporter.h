// The console reporter every benchmark program uses: it prints the usual table and keeps each run's
// times and counters, so the program can print its ratios to the references after the table.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

// Seconds per iteration on the wall clock and the processor clock, and the run's counters as
// reported (rates already divided by time).
struct BenchRunTimes {
    double real = 0;
    double cpu = 0;
    std::map<std::string, double> counters;
    std::string functionName;

    double Counter(const std::string& name) const;
};

class BenchReporter : public benchmark::ConsoleReporter {
public:
    using benchmark::ConsoleReporter::ConsoleReporter;

    void ReportRuns(const std::vector<Run>& runs) override;

    // A run by the name the table prints ("Decode/DXT1", "BM_Read/real_time"); null for one that did
    // not run (filtered out, or it failed).
    const BenchRunTimes* Find(const std::string& name) const;
    // A statistic ("median", "min") of a repeated benchmark; a benchmark run once stands for all of
    // its statistics.
    const BenchRunTimes* Find(const std::string& name, const std::string& statistic) const;
    // The first run of a benchmark function, whatever its arguments and options add to its name.
    const BenchRunTimes* FindFunction(const std::string& functionName) const;

    // Processor or wall seconds per iteration; 0 for a run that is missing.
    double Cpu(const std::string& name) const;
    double Real(const std::string& name) const;

private:
    std::map<std::string, BenchRunTimes> runs_;
    std::vector<std::string> order_;
};

// Prints "<name>  <time>, <ratio> x <reference> (<time>)" from processor times, with each time in
// the unit that suits it; prints nothing when either run is missing. Returns the ratio (0 if none).
double PrintCpuRatio(const BenchReporter& reporter, const std::string& name, const std::string& reference);

// A duration in seconds as text in ns, us, ms or s, whichever keeps three to four digits.
std::string BenchDurationText(double seconds);
