// Runs one benchmark program file in a fresh script state, the way a game or a tool runs a script:
// `script_run [-p] <file> [runs]`. With more than one run, the compiled chunk is called that many
// times in the same state (with -p: the file is compiled that many times, not run) and the
// processor time of the first run and the best of the later runs are printed, in seconds
// (run_reference.lua does the same under the reference interpreters).
#include "script/error.h"
#include "script/state.h"
#include "stx/big_allocation.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void PrintError(const char* text) {
    std::fprintf(stderr, "%s", text);
}

double ProcessorSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

} // namespace

int main(int argc, char** argv) {
    // `-p`, as `luac -p`: compile only; the runs then time compilations instead of calls.
    const bool compileOnly = argc > 1 && std::string(argv[1]) == "-p";
    const int first = compileOnly ? 2 : 1;
    if (argc <= first) {
        std::fprintf(stderr, "usage: %s [-p] <program file> [runs]\n", argv[0]);
        return 2;
    }
    const char* path = argv[first];
    const int runs = argc > first + 1 ? std::atoi(argv[first + 1]) : 1;
    LuaErrorHook = LuaDefaultErrorHook = PrintError;
    // As the game does at start-up: compiled functions are heap blocks, megabytes of them.
    stx::grow_heap_in_huge_pages();
    // The file is mapped, not copied: a tool such as luac reads its input through a small buffer,
    // so a copy of the whole text would add its pages to ours alone.
    const int fd = open(path, O_RDONLY);
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0) {
        std::fprintf(stderr, "cannot read %s\n", path);
        return 2;
    }
    const size_t size = static_cast<size_t>(info.st_size);
    void* mapped = size ? mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0) : nullptr;
    close(fd);
    if (mapped == MAP_FAILED) {
        std::fprintf(stderr, "cannot map %s\n", path);
        return 2;
    }
    const std::string_view source(static_cast<const char*>(mapped), size);
    LuaState state;
    state.Open();
    if (!compileOnly && state.LoadBuffer(source.data(), source.size(), path) != 0) return 1;
    double firstRun = 0;
    double best = 0;
    for (int run = 0; run < runs; ++run) {
        double start = ProcessorSeconds();
        if (compileOnly) {
            if (state.LoadBuffer(source.data(), source.size(), path) != 0) return 1;
            state.SetTopIndex(0);
        } else {
            state.SetTopIndex(1);
            state.PushValue(1);
            start = ProcessorSeconds();
            if (state.CallFunction(0, 0) != 0) return 1;
        }
        const double seconds = ProcessorSeconds() - start;
        if (run == 0)
            firstRun = seconds;
        else if (run == 1 || seconds < best)
            best = seconds;
    }
    if (runs > 1) std::printf("%.6f %.6f\n", firstRun, best);
    return 0;
}
