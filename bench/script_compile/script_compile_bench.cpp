// Compile speed: a generated 2 MB script (in the language subset that luac5.4 accepts too) compiled
// by LuaCompile, against `luac5.4 -p` parsing the same file in the same run; prints the ratio.
#include "script/compile.h"
#include "script/error.h"
#include "script/global_state.h"
#include "script/state.h"
#include "support/bench_program.h"
#include "support/bench_reporter.h"
#include "support/temp_folder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

// Generates a Lua script, times LuaCompile on it in this process and luac5.4 on it as a child
// process, then prints how the two compare. Script builds the text once, with Statement and
// Expression drawing their choices from one Sequence, and the rest of the program shares that
// string. BM_Luac54 is registered twice, with the script and with an empty file, so that main can
// subtract process start-up. Results reach main through the reporter by benchmark name, so the
// comparison has to follow the benchmark run.
constexpr size_t scriptSize = 2u << 20;
const char* const luac = "/usr/bin/luac5.4";

// A fixed pseudo-random sequence, so every run compiles the same text.
class Sequence {
public:
    // The state wraps modulo 2^32, and its low 8 bits are dropped before the reduction to
    // 0..bound-1; bound must not be 0. From 12345 the first state is 87628868, shifted 342300, so
    // a first Next(3) gives 0.
    uint32_t Next(uint32_t bound) {
        state_ = state_ * 1664525u + 1013904223u;
        return (state_ >> 8) % bound;
    }

private:
    uint32_t state_ = 12345;
};

std::string Expression(Sequence& s, int depth) {
    static const char* const names[] = {"a", "b", "count", "total", "value", "x", "y"};
    static const char* const operators[] = {" + ", " - ",  " * ",   " / ", " .. ",
                                            " < ", " == ", " and ", " or "};
    // At depth 3 this is true without drawing a number, so an expression started at depth 0 ends
    // with at most 8 leaves.
    if (depth > 2 || s.Next(3) == 0) {
        switch (s.Next(4)) {
        case 0:
            return std::to_string(s.Next(1000));
        case 1:
            return "\"text" + std::to_string(s.Next(50)) + "\"";
        case 2:
            return std::string(names[s.Next(7)]) + "." + names[s.Next(7)];
        default:
            return names[s.Next(7)];
        }
    }
    if (s.Next(5) == 0) return "f" + std::to_string(s.Next(100)) + "(" + Expression(s, depth + 1) + ")";
    // The parentheses fix the grouping, so operators can be drawn without regard to precedence.
    // The text is compiled but not run, so operand types need not fit either.
    return "(" + Expression(s, depth + 1) + operators[s.Next(9)] + Expression(s, depth + 1) + ")";
}

std::string Statement(Sequence& s, int depth) {
    std::string e = Expression(s, 0);
    // Cases 0 to 2 hold no inner statement; past depth 2 only they can be drawn, which ends the
    // recursion.
    switch (depth > 2 ? s.Next(3) : s.Next(7)) {
    case 0:
        return "local v" + std::to_string(s.Next(20)) + " = " + e + "\n";
    case 1:
        return "total.value = " + e + "\n";
    case 2:
        return "print(" + e + ", " + Expression(s, 1) + ")\n";
    case 3:
        return "if " + e + " then\n" + Statement(s, depth + 1) + "else\n" + Statement(s, depth + 1) + "end\n";
    case 4:
        return "for i = 1, " + std::to_string(s.Next(100)) + " do\n" + Statement(s, depth + 1) + "end\n";
    case 5:
        return "while " + e + " do\n" + Statement(s, depth + 1) + "break\nend\n";
    default:
        return "local t = {1, 2, " + e + ", key = " + Expression(s, 1) + "}\n";
    }
}

// The static is filled on the first call, which the benchmarks make before their timing loops.
const std::string& Script() {
    static const std::string text = [] {
        Sequence s;
        std::string out;
        // The size is checked between functions, so the text ends on a whole function at or just
        // past 2097152 bytes.
        for (int function = 0; out.size() < scriptSize; ++function) {
            out += "function f" + std::to_string(function) +
                   "(a, b)\n  local count, total, value, x, y = 0, {}, 1, 2, 3\n";
            // Two parameters, five locals and at most one local from each statement make 27 at
            // function level, well under Lua's limit of 200.
            for (int i = 0; i < 20; ++i)
                out += Statement(s, 0);
            out += "  return count\nend\n";
        }
        return out;
    }();
    return text;
}

// Into the work folder, which main makes and removes.
std::string WriteScript(const std::string& name, const std::string& text) {
    // The temporary stream is flushed and closed at the end of this statement, before a child
    // process opens the file.
    std::ofstream(name, std::ios::binary) << text;
    return name;
}

void IgnoreError(const char*) {}

void BM_CompileOwn(benchmark::State& st) {
    LuaErrorHook = &IgnoreError;
    LuaState state;
    state.Open();
    const std::string& text = Script();
    for (auto _ : st) {
        try {
            benchmark::DoNotOptimize(&LuaCompile(*state.global, text.data(), text.size(), "bench"));
        } catch (const LuaException&) {
            // SkipWithError does not leave the loop by itself, hence the break.
            st.SkipWithError("the generated script does not compile");
            break;
        }
        // Collecting with the clock stopped keeps this work out of the compile time.
        st.PauseTiming();
        state.global->Collect();
        st.ResumeTiming();
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * text.size()));
}
BENCHMARK(BM_CompileOwn)->Unit(benchmark::kMillisecond)->UseRealTime();

// luac5.4 -p on the same text; the start-up of an empty run is measured apart and subtracted.
void BM_Luac54(benchmark::State& st, bool empty) {
    if (access(luac, X_OK) != 0) {
        st.SkipWithError("luac5.4 is not installed");
        return;
    }
    std::string path =
        WriteScript(empty ? "qm_bench_empty.lua" : "qm_bench_script.lua", empty ? "" : Script());
    for (auto _ : st)
        if (BenchRunProgram({luac, "-p", path}) != 0) {
            st.SkipWithError("luac5.4 rejected the generated script");
            break;
        }
    std::filesystem::remove(path);
}
// Wall time is needed because the work happens in a child process. UseRealTime also adds the
// "/real_time" suffix to the names main looks up.
BENCHMARK_CAPTURE(BM_Luac54, script, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Luac54, empty, true)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // `--write-script <path>`: only writes the generated script, for compare.py's whole-process runs.
    if (argc == 3 && std::string(argv[1]) == "--write-script") {
        std::ofstream(argv[2], std::ios::binary) << Script();
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    const test::ScopedTempFolder folder("qm-bench-compile-");
    BenchReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const BenchRunTimes* own = reporter.Find("BM_CompileOwn/real_time");
    const BenchRunTimes* luacScript = reporter.Find("BM_Luac54/script/real_time");
    const BenchRunTimes* luacEmpty = reporter.Find("BM_Luac54/empty/real_time");
    // The ratio needs all three results; if one is missing, no comparison is printed.
    if (own && luacScript && luacEmpty) {
        // With 50 ms for the script and 1 ms for the empty file the reference is 49 ms, so an own
        // time of 98 ms prints a ratio of 2.00.
        const double reference = luacScript->real - luacEmpty->real;
        std::printf(
            "script size %zu bytes; compile %.2f ms, luac5.4 -p %.2f ms (start-up %.2f ms taken off)\n",
            Script().size(), own->real * 1e3, reference * 1e3, luacEmpty->real * 1e3);
        std::printf("ratio own / luac5.4: %.2f (below 1 is faster)\n", own->real / reference);
    }
    benchmark::Shutdown();
    return 0;
}
