// Whole-process timing for the comparisons with outside tools: a command started afresh (start-up
// included), its wall time and the processor time it and its children used, and several commands run
// in turn round after round so that a change of load falls on all of them alike.
#pragma once

#include <string>
#include <vector>

struct BenchProcessTime {
    double wall = 0; // seconds from the start to the end of the wait
    double cpu = 0;  // user and system seconds of the process
    int status = -1; // exit code, or -1 when it could not be started or did not exit normally
};

// Runs arguments (arguments[0] looked up on PATH when it has no slash) with its standard output sent
// to /dev/null; its standard error goes to errorText when given, else stays the caller's.
BenchProcessTime BenchTimeProcess(const std::vector<std::string>& arguments,
                                  std::string* errorText = nullptr);

struct BenchCommand {
    std::string label;
    std::vector<std::string> arguments;
};

struct BenchProcessSummary {
    double medianWall = 0, minWall = 0, medianCpu = 0, minCpu = 0;
    bool failed = false; // a run did not start or exited with a non-zero code
};

// One untimed run of each command (so every command finds the files cached), then rounds rounds of
// one timed run of each command in turn. Returns each command's summary, in the order given.
std::vector<BenchProcessSummary> BenchTimeInTurn(const std::vector<BenchCommand>& commands, int rounds);

// Prints "label  median wall, min wall, median CPU" for each command and the ratio of the reference's
// median to each other command's (above 1: faster than the reference), under a heading.
void BenchPrintProcessTable(const char* heading, const std::vector<BenchCommand>& commands,
                            const std::vector<BenchProcessSummary>& times, std::size_t reference);

// The path of the running program, so a benchmark can time itself as a whole process.
std::string BenchSelfPath();

// The median of values (the mean of the middle two for an even count); 0 when empty.
double BenchMedian(std::vector<double> values);
