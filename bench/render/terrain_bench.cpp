// The terrain's render data and frame lists: one block's rebuild (289 vertices with their normals,
// splatter bytes and water, and the section's chunks) and one frame's terrain lists over a 1008 x
// 1008-cell map (63 x 63 blocks) seen from a playing camera.
#include "core/engine_globals.h"
#include "map/g_ai_map.h"
#include "render/gfx_map_scenes.h"
#include "render/gfx_scene.h"
#include "render/gfx_terrain.h"
#include "render/gfx_terrain_frame.h"
#include "render/gfx_cull.h"
#include "render/gfx_orm.h"
#include "render/gfx_orm_frame.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

// Rolling hills with four splatter layers blended across them and a lake in one corner.
std::unique_ptr<GAIMap> ShapedMap(uint32_t cells) {
    GMapContext context;
    context.view = {1000.0f, 300.0f, 3000.0f, 45.0f, 35.0f, 50.0f, 2000.0f};
    auto map = std::make_unique<GAIMap>(context, 0, "Bench", cells, cells);
    const auto side = static_cast<int32_t>(cells);
    for (int32_t y = 0; y <= side; ++y)
        for (int32_t x = 0; x <= side; ++x) {
            const float h =
                60.0f * std::sin(static_cast<float>(x) * 0.11f) * std::cos(static_cast<float>(y) * 0.07f);
            map->SetElevation(x, y, static_cast<int16_t>(h));
            const auto band = static_cast<uint32_t>((x / 24 + y / 24) % 4);
            map->SetSplatter(x, y, band, 255);
            map->SetSplatter(x, y, (band + 1) % 4, static_cast<uint8_t>((x * 7 + y * 3) % 256));
            if (x < side / 4 && y < side / 4) {
                GWaterRecord water;
                water.surface = 20;
                water.colour = 0x204060;
                water.valueA = 4;
                water.valueB = 8;
                map->SetWater(x, y, water);
            }
        }
    map->RebuildTerrainBlocks(0, 0, side, side);
    return map;
}

class MapEngine {
public:
    MapEngine() { LoadEngineGlobals(); }
    ~MapEngine() { UnloadEngineGlobals(); }
};

// One block's vertices and section summary, on a shore block (hills, two layers, water).
void BM_TerrainBlockBuild(benchmark::State& state) {
    MapEngine engine;
    const auto map = ShapedMap(256);
    for (auto _ : state)
        benchmark::DoNotOptimize(map->BuildTerrainBlock(3, 3));
}

// One block's rebuild as the end of a step runs it on a 4 x 4-block map: the block, the section
// levels, the copy into the second scene buffer and the block-corner heights.
void BM_TerrainBlockRebuild(benchmark::State& state) {
    MapEngine engine;
    const auto map = ShapedMap(64);
    for (auto _ : state)
        map->RebuildTerrainBlocks(20, 20, 21, 21);
}

// The frame's culling over the 63 x 63 blocks of a map without twins: the lists emptied, every section
// classified against the camera, the layers and water in view filed, the reflection walk over the lake,
// the planes fitted, the water pass's list filed on the way. With passes, fog of war is on, so the
// culling also files the fog pass's list (no shadow map).
void TerrainFrameLists(benchmark::State& state, bool passes) {
    MapEngine engine;
    const auto map = ShapedMap(1008);
    GFXScene& scene = MapScene(*map, 0);
    scene.cameraState.farPlane = 6000.0f;
    scene.camera.position = {4200.0f, 3000.0f, 1500.0f};
    scene.camera.forward = {0.0f, 0.6f, -0.8f};
    scene.camera.fieldOfView = 45.0f;
    scene.UpdateFlyCamera(1920, 1080);
    GFXTerrain terrain;
    GFXORM orm;
    const GFXCullSettings settings;
    scene.fogOfWarOn = passes ? 1 : 0;
    // The culling narrows the camera's planes; each frame starts from the camera's update.
    const GCamera updated = scene.camera;
    size_t filed = 0;
    for (auto _ : state) {
        scene.camera = updated;
        GFXTerrainFrame frame(scene, terrain, nullptr);
        GFXORMFrame objects(orm, true);
        GFXCullAndGather(scene, frame, objects, 1.0f, settings);
        filed = frame.List(TerrainAboveWater).Draws().size() + frame.List(TerrainBelowWater).Draws().size() +
                frame.List(TerrainReflection).Draws().size() + frame.PassLists().Fog().size() +
                frame.PassLists().Water().size();
        benchmark::DoNotOptimize(filed);
    }
    state.counters["draws"] = static_cast<double>(filed);
}

void BM_TerrainFrameLists(benchmark::State& state) {
    TerrainFrameLists(state, false);
}

void BM_TerrainFrameListsWithPasses(benchmark::State& state) {
    TerrainFrameLists(state, true);
}

} // namespace

BENCHMARK(BM_TerrainBlockBuild)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TerrainBlockRebuild)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TerrainFrameLists)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TerrainFrameListsWithPasses)->Unit(benchmark::kMicrosecond);
