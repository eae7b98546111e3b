// Whole processes timed one after another.
#include "support/bench_process.h"

#include "support/bench_reporter.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs commands as child processes, measures the wall and processor time of each, and prints the
// results as a table. BenchTimeInTurn calls BenchTimeProcess for each command round by round and
// reduces the samples to medians and minimums; BenchPrintProcessTable then sets those beside one
// reference command. The functions keep no state between calls and pass everything through
// arguments and results.
extern char** environ;

namespace {

double Seconds(const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) * 1e-6;
}

// The whole of what the child wrote into the read end of a pipe.
std::string ReadAll(int descriptor) {
    std::string text;
    char chunk[4096];
    for (;;) {
        const ssize_t got = read(descriptor, chunk, sizeof chunk);
        // Zero means that every write end is closed; an error also ends the loop, and the text
        // read so far is returned.
        if (got <= 0) break;
        text.append(chunk, static_cast<std::size_t>(got));
    }
    return text;
}

} // namespace

BenchProcessTime BenchTimeProcess(const std::vector<std::string>& arguments, std::string* errorText) {
    BenchProcessTime result;
    if (arguments.empty()) return result;
    // These pointers refer to the strings in arguments, which must stay unchanged until the spawn.
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    int errorPipe[2] = {-1, -1};
    // Close-on-exec keeps both pipe ends out of the child's program; the copy made by dup2 on
    // standard error lacks the flag and stays open.
    if (errorText && pipe2(errorPipe, O_CLOEXEC) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (errorText) posix_spawn_file_actions_adddup2(&actions, errorPipe[1], STDERR_FILENO);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    // Searches PATH when the name has no slash, and returns an error number instead of setting
    // errno.
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (errorText) {
        // The parent's write end must go first, or ReadAll would never see the end of the pipe.
        // Reading comes before the wait because a child blocked on a full pipe could not exit.
        close(errorPipe[1]);
        if (spawned == 0) *errorText = ReadAll(errorPipe[0]);
        close(errorPipe[0]);
    }
    if (spawned != 0) return result;
    int status = 0;
    rusage usage{};
    // Gives the resource usage of this child alone, not a running total over earlier children.
    const pid_t waited = wait4(child, &status, 0, &usage);
    result.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.cpu = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    // A child ended by a signal has no exit code, so status keeps its initial value.
    if (waited == child && WIFEXITED(status)) result.status = WEXITSTATUS(status);
    return result;
}

// Takes a copy because it sorts. {3, 1, 2} gives 2, and {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5.
double BenchMedian(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::vector<BenchProcessSummary> BenchTimeInTurn(const std::vector<BenchCommand>& commands, int rounds) {
    std::vector<BenchProcessSummary> summaries(commands.size());
    std::vector<std::vector<double>> walls(commands.size()), cpus(commands.size());
    // Round -1 is a warm-up whose times are dropped, though a failure in it still counts: 3 rounds
    // run each command 4 times. Taking turns spreads slow drifts of the machine over all commands.
    for (int round = -1; round < rounds; ++round) {
        for (std::size_t i = 0; i < commands.size(); ++i) {
            const BenchProcessTime time = BenchTimeProcess(commands[i].arguments);
            if (time.status != 0) summaries[i].failed = true;
            if (round < 0) continue;
            walls[i].push_back(time.wall);
            cpus[i].push_back(time.cpu);
        }
    }
    for (std::size_t i = 0; i < commands.size(); ++i) {
        BenchProcessSummary& summary = summaries[i];
        summary.medianWall = BenchMedian(walls[i]);
        summary.medianCpu = BenchMedian(cpus[i]);
        // With no recorded rounds there is no minimum to dereference.
        if (!walls[i].empty()) {
            summary.minWall = *std::min_element(walls[i].begin(), walls[i].end());
            summary.minCpu = *std::min_element(cpus[i].begin(), cpus[i].end());
        }
    }
    return summaries;
}

void BenchPrintProcessTable(const char* heading, const std::vector<BenchCommand>& commands,
                            const std::vector<BenchProcessSummary>& times, std::size_t reference) {
    std::printf("\n%s\n", heading);
    std::printf("%-40s %12s %12s %12s %14s\n", "command", "median wall", "min wall", "median CPU",
                "speed vs ref");
    // The reference must be a valid index, and times must match commands in order and length.
    const BenchProcessSummary& base = times[reference];
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const BenchProcessSummary& t = times[i];
        if (t.failed) {
            std::printf("%-40s failed\n", commands[i].label.c_str());
            continue;
        }
        std::printf("%-40s %12s %12s %12s", commands[i].label.c_str(),
                    BenchDurationText(t.medianWall).c_str(), BenchDurationText(t.minWall).c_str(),
                    BenchDurationText(t.medianCpu).c_str());
        // The ratio is reference time over own time, so above 1 is faster: 30 ms against 20 ms
        // prints 1.50x.
        if (i != reference && !base.failed && t.medianWall > 0 && t.medianCpu > 0)
            std::printf("   %.2fx wall, %.2fx CPU", base.medianWall / t.medianWall,
                        base.medianCpu / t.medianCpu);
        std::printf("\n");
    }
}

// An empty string means that the link could not be read.
std::string BenchSelfPath() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.string();
}
