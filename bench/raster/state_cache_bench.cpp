// The cost of the render-state cache per call: a frame of 100,000 redundant sets and a frame of 100,000
// changing sets, against the reference of 100,000 sets made straight to the device without the cache.
#include "core/engine_globals.h"
#include "d3d9/d3d9.h"
#include "raster/raster_device.h"
#include "raster/raster_state.h"
#include "raster/raster_state_cache.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

namespace {

constexpr int SetsPerFrame = 100'000;

// States the engine's passes switch all the time.
constexpr std::array<D3DRENDERSTATETYPE, 8> states = {
    D3DRS_ZENABLE,  D3DRS_ZWRITEENABLE, D3DRS_ALPHATESTENABLE, D3DRS_ALPHABLENDENABLE,
    D3DRS_CULLMODE, D3DRS_ZFUNC,        D3DRS_SRCBLEND,        D3DRS_DESTBLEND};

void SetCounters(benchmark::State& state) {
    state.counters["per_call"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * SetsPerFrame,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void RedundantSets(benchmark::State& state) {
    std::array<DWORD, states.size()> current{};
    for (size_t i = 0; i < states.size(); ++i)
        current[i] = Raster().renderStates[states[i]];
    for (auto _ : state)
        for (int i = 0; i < SetsPerFrame; ++i)
            RasterSetRenderState(states[i & 7], current[i & 7]);
    SetCounters(state);
}

void ChangingSets(benchmark::State& state) {
    DWORD flip = 0;
    for (auto _ : state) {
        for (int i = 0; i < SetsPerFrame; ++i) {
            // Every eighth call starts a new pass with the other value, so every call changes its state.
            if ((i & 7) == 0) flip ^= 1;
            RasterSetRenderState(states[i & 7], 2 + flip);
        }
    }
    SetCounters(state);
}

void DirectDeviceSets(benchmark::State& state) {
    IDirect3DDevice9* device = Raster().device;
    DWORD flip = 0;
    for (auto _ : state) {
        for (int i = 0; i < SetsPerFrame; ++i) {
            if ((i & 7) == 0) flip ^= 1;
            RasterDeviceSetRenderState(device, states[i & 7], 2 + flip);
        }
    }
    SetCounters(state);
}

BENCHMARK(RedundantSets)->Unit(benchmark::kMicrosecond);
BENCHMARK(ChangingSets)->Unit(benchmark::kMicrosecond);
BENCHMARK(DirectDeviceSets)->Unit(benchmark::kMicrosecond);

// Keeps each run's time per frame so the ratios to the reference can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                frameTimes[run.benchmark_name()] =
                    run.real_accumulated_time / static_cast<double>(run.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> frameTimes;
};

} // namespace

int main(int argc, char** argv) {
    // The log and the capabilities file go to a folder of their own, removed afterwards.
    const std::filesystem::path previous = std::filesystem::current_path();
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "qm-bench-raster";
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
    LoadEngineGlobals();
    RasterConstruct();
    RasterSetUp(reinterpret_cast<HWND>(uintptr_t{1}));
    // Keeping every call's record would measure the stand-in's recorder, not the cache.
    Raster().device->SetCallRecording(false);

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const double reference = reporter.frameTimes["DirectDeviceSets"];
    for (const char* name : {"RedundantSets", "ChangingSets"}) {
        const double time = reporter.frameTimes[name];
        if (reference > 0 && time > 0)
            std::printf("%s: %.2f ns per call, %.3f x the uncached device call (%.2f ns)\n", name,
                        time * 1e9 / SetsPerFrame, time / reference, reference * 1e9 / SetsPerFrame);
    }

    RasterTakeDown();
    RasterDestruct();
    UnloadEngineGlobals();
    benchmark::Shutdown();
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);
    return 0;
}
