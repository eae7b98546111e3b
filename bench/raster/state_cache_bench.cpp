// The cost of the render-state cache per call: a frame of 100,000 redundant sets and a frame of 100,000
// changing sets, against the reference of 100,000 sets made straight to the device without the cache.
#include "d3d9/d3d9.h"
#include "raster/raster_device.h"
#include "raster/raster_state.h"
#include "raster/raster_state_cache.h"
#include "support/bench_engine.h"
#include "support/bench_reporter.h"
#include "support/temp_folder.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>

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

} // namespace

int main(int argc, char** argv) {
    const test::ScopedTempFolder folder("qm-bench-raster-");
    const BenchEngine engine(BenchRaster::device);
    benchmark::Initialize(&argc, argv);
    BenchReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const double reference = reporter.Real("DirectDeviceSets");
    for (const char* name : {"RedundantSets", "ChangingSets"}) {
        const double time = reporter.Real(name);
        if (reference > 0 && time > 0)
            std::printf("%s: %.2f ns per call, %.3f x the uncached device call (%.2f ns)\n", name,
                        time * 1e9 / SetsPerFrame, time / reference, reference * 1e9 / SetsPerFrame);
    }
    benchmark::Shutdown();
    return 0;
}
