// Whole benchmark programs compiled and run by the script machine, one benchmark per program file.
#include "script/error.h"
#include "script/global_state.h"
#include "script/state.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

void PrintError(const char* text) {
    std::fprintf(stderr, "%s", text);
}

// One state per program, holding the compiled chunk at stack index 1.
struct Program {
    std::string name;
    std::unique_ptr<LuaState> state;
};

void RunProgram(benchmark::State& timing, Program* program) {
    LuaState& state = *program->state;
    for (auto _ : timing) {
        state.PushValue(1);
        if (state.CallFunction(0, 1) != 0) {
            timing.SkipWithError("the program failed");
            break;
        }
        benchmark::DoNotOptimize(state.ValueAt(-1));
        state.SetTopIndex(1);
        // The run's garbage is freed inside the timed work, as the reference interpreters' own
        // collectors free it while they run: a program whose big arrays are not counted by the
        // collector's estimate would otherwise keep only fresh memory for every run.
        state.global->Collect();
    }
}

} // namespace

int main(int argc, char** argv) {
    LuaErrorHook = LuaDefaultErrorHook = PrintError;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(QM_BENCH_PROGRAMS))
        if (entry.path().extension() == ".fus") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<Program> programs;
    programs.reserve(files.size());
    for (const auto& path : files) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::string source = text.str();
        Program& program = programs.emplace_back(Program{path.stem().string(), std::make_unique<LuaState>()});
        program.state->Open();
        if (program.state->LoadBuffer(source.data(), source.size(), path.filename().c_str()) != 0) return 1;
        benchmark::RegisterBenchmark(program.name.c_str(), RunProgram, &program)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
