// Outside reference programs started for benchmarks.
#include "support/bench_program.h"

#include <spawn.h>
#include <sys/wait.h>

// Spawns the command directly, waits for that one child, and turns a failed start, a failed wait
// or death by a signal into -1.
extern char** environ;

int BenchRunProgram(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return -1;
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    // The spawn call finds the end of the arguments by this null.
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}
