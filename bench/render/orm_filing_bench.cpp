// One frame's filing of 10,000 visible twins of 20 meshes (half animated, 20 bones) into the main batch
// set, alone and with the opaque above-water pass that packs their instance constants and draws them
// through the stand-in device; and a leaf of 10,000 plain static twins of one mesh, for the draws it takes.
#include "bench_render_world.h"
#include "bench_scene_grids.h"
#include "raster/raster_state.h"
#include "render/gfx_modeled_object.h"
#include "render/gfx_orm_frame.h"
#include "render/gfx_scene.h"
#include "render/gfx_scene_passes.h"
#include "support/bench_reporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t TwinCount = 10000;
constexpr uint32_t MeshCount = 20;
constexpr uint32_t BoneCount = 20;

// The engine's globals, a device with the render modules, and the twins with the resources they hold.
class FilingWorld {
public:
    explicit FilingWorld(bool oneMesh) : resources(MeshCount, oneMesh ? MeshCount : MeshCount / 2, BoneCount) {
        scene = std::make_unique<GFXScene>(grids.Source());
        for (uint32_t i = 0; i < TwinCount; ++i) {
            const uint32_t m = oneMesh ? 0 : i % MeshCount;
            const float x = static_cast<float>(i % 100) * 20.0f, y = static_cast<float>(i / 100) * 20.0f;
            GFXModeledObject* twin;
            if (meshes[m]->animated) {
                auto* animated = scene->NewTwin<GFXModeledObject_Ani>(i + 1, nullptr, 5000.0f);
                animated->SetAnimation(&animation, 0.0f);
                twin = animated;
            } else {
                twin = scene->NewTwin<GFXModeledObject>(i + 1, nullptr, 5000.0f);
            }
            twin->SetMesh(meshes[m].get());
            twin->texture.Set(textures[m].get());
            twin->matrix = {1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, 0};
            twin->LinkToSection(scene->SectionAtClamped(x, y));
            twins.push_back(twin);
        }
    }
    ~FilingWorld() {
        scene.reset();
        // Their device buffers go while the device is there.
        meshes.clear();
        textures.clear();
    }

    void File(GFXORMFrame& frame) {
        for (GFXModeledObject* twin : twins)
            if (twin->IsAnimated())
                frame.mainSet.AddAnimated(static_cast<GFXModeledObject_Ani&>(*twin));
            else
                frame.mainSet.AddStatic(*twin);
    }

    BenchRenderDevice device{false};
    GFXRenderModules& modules = device.modules;
    BenchTwinResources resources;
    GAnimation& animation = resources.animation;
    std::vector<std::unique_ptr<GMesh>>& meshes = resources.meshes;
    std::vector<std::unique_ptr<GTexture>>& textures = resources.textures;
    BenchSceneGrids grids{4};
    std::unique_ptr<GFXScene> scene;
    std::vector<GFXModeledObject*> twins;
};

void ReportPerTwin(benchmark::State& state) {
    state.counters["twins"] = TwinCount;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * TwinCount);
}

void FileTwins(benchmark::State& state) {
    FilingWorld world(false);
    for (auto _ : state) {
        GFXORMFrame frame(world.modules.orm, true);
        world.File(frame);
        benchmark::DoNotOptimize(frame.mainSet.TwinCount());
    }
    ReportPerTwin(state);
}

// Filing and the opaque pass; draws per frame from the device's counts.
void FileAndDraw(benchmark::State& state, bool oneMesh) {
    FilingWorld world(oneMesh);
    const auto frame = [&] {
        GFXORMFrame ormFrame(world.modules.orm, true);
        world.File(ormFrame);
        ormFrame.DrawAboveWaterOpaque(*world.scene, 0.5f);
    };
    frame();
    const uint64_t before = Raster().device->TotalCount(D3D9Call::DrawIndexedPrimitive);
    for (auto _ : state)
        frame();
    state.counters["draws"] =
        static_cast<double>(Raster().device->TotalCount(D3D9Call::DrawIndexedPrimitive) - before) /
        static_cast<double>(state.iterations());
    ReportPerTwin(state);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("ORMFile/10000twins/20meshes", FileTwins)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("ORMFileAndDraw/10000twins/20meshes", [](benchmark::State& state) {
        FileAndDraw(state, false);
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("ORMFileAndDraw/10000twins/1mesh", [](benchmark::State& state) {
        FileAndDraw(state, true);
    })->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    BenchReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* name : {"ORMFile/10000twins/20meshes", "ORMFileAndDraw/10000twins/20meshes",
                             "ORMFileAndDraw/10000twins/1mesh"}) {
        const double cpu = reporter.Cpu(name);
        if (cpu > 0) std::printf("%s: %.1f ns per twin\n", name, cpu * 1e9 / TwinCount);
    }
    benchmark::Shutdown();
    return 0;
}
