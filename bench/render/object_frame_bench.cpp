// A whole frame of a 64 x 64-section map with 1,000, 10,000 and 50,000 modeled twins (20 meshes, half of
// them animated with 20 bones) standing in the camera's view: the culling of the three views, the
// filing, every pass's commands through the stand-in device (call recording off, no shader files), fog
// of war and shadows on. CPU time per frame, per visible twin, and the device's draws per frame.
#include "bench_render_world.h"
#include "bench_scene_grids.h"
#include "render/gfx_cull.h"
#include "render/gfx_modeled_object.h"
#include "render/gfx_orm_frame.h"
#include "render/gfx_scene.h"
#include "render/gfx_scene_frame.h"
#include "render/gfx_scene_passes.h"
#include "render/gfx_terrain_frame.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t Sections = 64;
constexpr uint32_t MeshCount = 20;
constexpr uint32_t BoneCount = 20;
// The twins stand in a square this wide around the point the camera looks at.
constexpr float Spread = 1600.0f;
constexpr float Middle = 16384.0f;

class ObjectFrameWorld {
public:
    explicit ObjectFrameWorld(uint32_t twinCount) {
        for (const auto& mesh : resources.meshes) {
            MeshBounds& bounds = mesh->bounds;
            bounds.boxMinimum = {-4, -4, 0};
            bounds.boxMaximum = {4, 4, 8};
            bounds.centre = {0, 0, 4};
            bounds.sphereRadius = 6.0f;
            bounds.cylinderRadius = 4.0f;
            mesh->boundsStale = false;
            mesh->animatedBounds[animation.resourceId] = bounds;
        }
        GFXSceneSource source = grids.Source();
        for (uint32_t y = 0; y < Sections; y += 16)
            for (uint32_t x = 0; x < Sections; x += 16)
                source.fogSections.push_back({x, y, 16, 16, {}});
        scene = std::make_unique<GFXScene>(source);
        scene->ResetSectionBounds();
        const auto side = static_cast<uint32_t>(std::ceil(std::sqrt(static_cast<double>(twinCount))));
        const float step = Spread / static_cast<float>(side);
        for (uint32_t i = 0; i < twinCount; ++i) {
            const uint32_t m = i % MeshCount;
            const float x = Middle - Spread / 2 + static_cast<float>(i % side) * step;
            const float y = Middle - Spread / 2 + static_cast<float>(i / side) * step;
            GFXModeledObject* twin;
            if (meshes[m]->animated) {
                auto* animated = scene->NewTwin<GFXModeledObject_Ani>(i + 1, nullptr, 100000.0f);
                animated->SetAnimation(&animation, 0.0f);
                twin = animated;
            } else {
                twin = scene->NewTwin<GFXModeledObject>(i + 1, nullptr, 100000.0f);
            }
            twin->SetMesh(meshes[m].get());
            twin->texture.Set(textures[m].get());
            twin->matrix = {1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, 0};
            GFXSceneSection& section = scene->SectionAtClamped(x, y);
            twin->fogSection = section.fogSection;
            twin->LinkToSection(section);
        }
        scene->FinishSectionBounds();
        scene->flyMode = 1;
        scene->cameraState.farPlane = 8000.0f;
        scene->camera.position = {Middle, Middle - 1200.0f, 1800.0f};
        scene->camera.forward = {0.0f, 0.55f, -0.835f};
        scene->camera.nearDistance = 1.0f;
        scene->camera.farDistance = 8000.0f;
        scene->camera.fieldOfView = 60.0f;
        inputs.stepFraction = 0.5f;
        inputs.frameSeconds = 0.016f;
        inputs.screenWidth = 1920;
        inputs.screenHeight = 1080;
    }
    ~ObjectFrameWorld() {
        // The twins give their resources back, and the meshes their device buffers, while the device is there.
        scene.reset();
        resources.meshes.clear();
        resources.textures.clear();
    }

    void Frame() {
        RasterBeginScene();
        GFXScenePasses(*scene, modules, switches).RenderFrame(inputs);
        RasterEndScene();
        RasterPresent();
    }
    // The twins the main view files in one frame's culling.
    uint32_t VisibleTwins() {
        PrepareSceneFrame(*scene, inputs);
        GFXTerrainFrame terrainFrame(*scene, modules.terrain, nullptr);
        GFXORMFrame objects(modules.orm, true);
        GFXCullAndGather(*scene, terrainFrame, objects, 0.5f, GFXCullSettings{});
        return objects.mainSet.TwinCount();
    }

    BenchRenderDevice device{true};
    GFXRenderModules& modules = device.modules;
    BenchTwinResources resources{MeshCount, MeshCount / 2, BoneCount};
    GAnimation& animation = resources.animation;
    std::vector<std::unique_ptr<GMesh>>& meshes = resources.meshes;
    std::vector<std::unique_ptr<GTexture>>& textures = resources.textures;
    GFXFrameSwitches switches;
    GFXFrameInputs inputs;
    BenchSceneGrids grids{Sections};
    std::unique_ptr<GFXScene> scene;
};

uint64_t DeviceDraws() {
    return Raster().device->TotalCount(D3D9Call::DrawIndexedPrimitive) +
           Raster().device->TotalCount(D3D9Call::DrawPrimitive) +
           Raster().device->TotalCount(D3D9Call::DrawIndexedPrimitiveUP) +
           Raster().device->TotalCount(D3D9Call::DrawPrimitiveUP);
}

void ObjectFrame(benchmark::State& state) {
    ObjectFrameWorld world(static_cast<uint32_t>(state.range(0)));
    const uint32_t visible = world.VisibleTwins();
    world.Frame();
    const uint64_t before = DeviceDraws();
    for (auto _ : state)
        world.Frame();
    const double frames = static_cast<double>(state.iterations());
    state.counters["visible"] = visible;
    state.counters["draws"] = static_cast<double>(DeviceDraws() - before) / frames;
    state.counters["ns/visible"] =
        benchmark::Counter(static_cast<double>(visible) * frames,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(ObjectFrame)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
