// One 1920 x 1080 frame of an empty 16 x 16-section map (256 x 256 tiles) with HDR on: the pass
// sequence and the HDR chain through the stand-in device, CPU time and device calls per frame, beside
// the device's own empty frame (a clear and Present of the back buffer) in the same run.
#include "bench_render_world.h"
#include "bench_scene_grids.h"
#include "d3d9/d3d9.h"
#include "raster/raster_device.h"
#include "raster/raster_state.h"
#include "render/gfx_fog_textures.h"
#include "render/gfx_modeled_object.h"
#include "render/gfx_scene.h"
#include "render/gfx_scene_frame.h"
#include "render/gfx_scene_passes.h"
#include "support/bench_reporter.h"
#include "units/g_unit_bi_template.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {

// Times render work that goes through the global Raster() device: a full HDR frame, an empty
// frame, the fog texture pass, the minimap image and a bare loop building circle records. Each
// benchmark creates its FrameEngine before any scene, because building a UnitScene already needs
// the texture manager behind Raster(). The main function registers the benchmarks, runs them and
// finds their times again by name for two ratios. DeviceCalls sums running totals, so callers take
// the difference of two readings.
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
    // One frame runs untimed, so first-use work stays out of both the timing and the call count,
    // whose baseline is read right after it.
    frame();
    const uint64_t before = DeviceCalls();
    for (auto _ : state)
        frame();
    // Spreads the calls since the baseline over the timed frames: 5,000 calls in 10 iterations
    // give 500.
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

// 10,000 unit twins of eight players spread over a 16 x 16-section map (one fog section), all in view
// of a camera high above its middle.
class UnitScene {
public:
    static constexpr uint32_t Units = 10000;

    // Initialising scene calls FogSource, which reads grids, so grids must stay declared before
    // scene.
    UnitScene() : grids(16), scene(FogSource()) {
        for (uint32_t i = 0; i < Units; ++i) {
            auto* twin = scene.NewTwin<GFXModeledObject>(i + 1, &keep, 1000.0f);
            // 97 and 61 share no factor with 8100, so positions repeat only after 8,100 units, and
            // all lie between 40 and 8139, inside the 8192-wide map. Unit 100 gets x = 40 + 9700 %
            // 8100 = 1640 and y = 40 + 6100 = 6140.
            const float x = 40.0f + static_cast<float>((i * 97) % 8100),
                        y = 40.0f + static_cast<float>((i * 61) % 8100);
            twin->matrix[3] = x;
            twin->matrix[7] = y;
            twin->groundRadius = 100.0f;
            twin->playerIndex = 1 + i % 8;
            twin->PlaceInSection(scene, x, y);
        }
        scene.FinishSectionBounds();
        scene.playerShowOnMinimap = {0, 1, 1, 1, 1, 1, 1, 1, 1};
        scene.cameraState.boundsMax = {8192.0f, 8192.0f};
        scene.cameraState.farPlane = 100000.0f;
        // From this height the 90-degree view reaches at least 11,250 to each side, even on the
        // shorter axis of 1920 x 1080, while the map's edges are 4,096 away.
        scene.camera.position = {4096.0f, 4096.0f, 20000.0f};
        scene.camera.forward = {0.0f, 0.001f, -0.9999995f};
        scene.camera.fieldOfView = 90.0f;
        scene.UpdateFlyCamera(1920, 1080);
    }

    // The twins are given this object's address, so it is declared first and destroyed after the
    // scene.
    GUnitBITemplate keep{"Keep"};
    BenchSceneGrids grids;
    GFXScene scene;

private:
    GFXSceneSource FogSource() {
        GFXSceneSource source = grids.Source();
        // Creates the target under the name that Take asks for below, so it has to come first.
        Raster().textureManager.GetRenderTarget("BenchFog", 256, 256, D3DFMT_R5G6B5);
        source.fogSections.push_back({0, 0, 16, 16, {}});
        source.fogSections.back().texture.Take("BenchFog");
        return source;
    }
};

void FogTextures(benchmark::State& state) {
    FrameEngine engine(true);
    UnitScene units;
    for (auto _ : state) {
        RasterBeginScene();
        GFXDrawFogofWarTextures(units.scene, engine.modules.fogOfWar, 0.75f);
        RasterEndScene();
    }
}

void MinimapImage(benchmark::State& state) {
    FrameEngine engine(true);
    UnitScene units;
    for (auto _ : state) {
        RasterBeginScene();
        engine.modules.miniMap.DrawImage(units.scene);
        RasterEndScene();
    }
}

// The circle records alone, from the same twins, into one array: what the pre-pass costs beyond
// writing its constants.
void CircleRecords(benchmark::State& state) {
    FrameEngine engine(true);
    UnitScene units;
    // Four floats per unit; the walk does no bounds check and relies on each twin being in just
    // one section's list.
    std::vector<float> records(UnitScene::Units * 4);
    for (auto _ : state) {
        size_t at = 0;
        for (const GFXSceneSection& section : units.scene.Sections())
            for (const GFXMapObjectBase* twin = section.twinLists[0].head; twin; twin = twin->Next()) {
                const auto& modeled = static_cast<const GFXModeledObject&>(*twin);
                // Maps 0 to 8192 onto -1 to 1, with y flipped: a twin at (1640, 6140) gives about
                // (-0.60, -0.50), and its radius of 100 gives 0.024 on both axes.
                records[at++] = 2.0f * modeled.matrix[3] / 8192.0f - 1.0f;
                records[at++] = 1.0f - 2.0f * modeled.matrix[7] / 8192.0f;
                records[at++] = 2.0f * modeled.groundRadius / 8192.0f;
                records[at++] = 2.0f * modeled.groundRadius / 8192.0f;
            }
        benchmark::DoNotOptimize(records.data());
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("SceneFrame/HDR/1920x1080", SceneFrameHdr)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("DeviceEmptyFrame/1920x1080", DeviceEmptyFrame)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("FogTextures/10000", FogTextures)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("MinimapImage/10000", MinimapImage)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("CircleRecords/10000", CircleRecords)->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    BenchReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The names must match the registered ones exactly. Both sides of each ratio are registered
    // with the same time unit.
    const double frame = reporter.Cpu("SceneFrame/HDR/1920x1080");
    const double empty = reporter.Cpu("DeviceEmptyFrame/1920x1080");
    if (frame > 0 && empty > 0) std::printf("scene frame / empty device frame: %.2fx\n", frame / empty);
    const double fog = reporter.Cpu("FogTextures/10000");
    const double records = reporter.Cpu("CircleRecords/10000");
    if (fog > 0 && records > 0) std::printf("fog textures / circle records: %.2fx\n", fog / records);
    benchmark::Shutdown();
    return 0;
}
