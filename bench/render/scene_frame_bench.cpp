// One 1920 x 1080 frame of an empty 16 x 16-section map (256 x 256 tiles) with HDR on: the pass
// sequence and the HDR chain through the stand-in device, CPU time and device calls per frame, beside
// the device's own empty frame (a clear and Present of the back buffer) in the same run.
#include "bench_render_world.h"
#include "bench_scene_grids.h"
#include "d3d9/d3d9.h"
#include "raster/raster_device.h"
#include "raster/raster_state.h"
#include "render/gfx_scene.h"
#include "render/gfx_scene_frame.h"
#include "render/gfx_scene_passes.h"
#include "support/bench_reporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

uint64_t DeviceCalls() {
    uint64_t calls = 0;
    for (size_t i = 0; i < D3D9CallCount; ++i)
        calls += Raster().device->TotalCount(static_cast<D3D9Call>(i));
    return calls;
}

using FrameEngine = BenchRenderDevice;

void SceneFrameHdr(benchmark::State& state) {
    FrameEngine engine(true);
    BenchSceneGrids grids(16);
    GFXScene scene(grids.Source());
    scene.fogOfWarOn = 0;
    const GFXFrameSwitches switches;
    GFXFrameInputs inputs;
    inputs.stepFraction = 0.5f;
    inputs.frameSeconds = 0.016f;
    inputs.screenWidth = 1920;
    inputs.screenHeight = 1080;
    const auto frame = [&] {
        RasterBeginScene();
        GFXScenePasses(scene, engine.modules, switches).RenderFrame(inputs);
        RasterEndScene();
        RasterPresent();
    };
    frame();
    const uint64_t before = DeviceCalls();
    for (auto _ : state)
        frame();
    state.counters["calls"] =
        static_cast<double>(DeviceCalls() - before) / static_cast<double>(state.iterations());
}

void DeviceEmptyFrame(benchmark::State& state) {
    FrameEngine engine(true);
    for (auto _ : state) {
        RasterBeginScene();
        Raster().device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f, 0);
        RasterEndScene();
        RasterPresent();
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("SceneFrame/HDR/1920x1080", SceneFrameHdr)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("DeviceEmptyFrame/1920x1080", DeviceEmptyFrame)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    BenchReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double frame = reporter.Cpu("SceneFrame/HDR/1920x1080");
    const double empty = reporter.Cpu("DeviceEmptyFrame/1920x1080");
    if (frame > 0 && empty > 0) std::printf("scene frame / empty device frame: %.2fx\n", frame / empty);
    benchmark::Shutdown();
    return 0;
}
