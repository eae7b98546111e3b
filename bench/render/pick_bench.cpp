// Picking benchmark on a 64 x 64-section map of rolling hills: the terrain walk of a grazing diagonal
// ray (the worst case: its line stays within the height range of every section it crosses) and a pick
// under the mouse among 10,000 sphere-icon twins, in microseconds per call.
#include "bench_scene_grids.h"
#include "path/gpath_mesh_instance.h"
#include "render/gfx_modeled_object.h"
#include "render/gfx_pick.h"
#include "render/gfx_scene.h"
#include "render/gfx_sphere_icon.h"

#include <benchmark/benchmark.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr uint32_t sections = 64;
constexpr uint32_t gridSide = sections * 16 + 1;
constexpr uint32_t twinCount = 10000;

// Rolling hills over the whole map.
struct Hills : BenchSceneGrids {
    Hills() : BenchSceneGrids(sections) {
        for (uint32_t y = 0; y < gridSide; ++y)
            for (uint32_t x = 0; x < gridSide; ++x)
                elevation[y * gridSide + x] =
                    static_cast<int16_t>(40.0 * std::sin(x * 0.37) * std::cos(y * 0.23));
    }
};

// Section height ranges as the step's bounds pass sets them.
void SetHeightRanges(GFXScene& scene) {
    for (uint32_t sy = 0; sy < sections; ++sy)
        for (uint32_t sx = 0; sx < sections; ++sx) {
            GFXSceneSection& section = scene.Section(sx, sy);
            int32_t low = INT32_MAX, high = INT32_MIN;
            for (uint32_t j = 0; j <= 16; ++j)
                for (uint32_t i = 0; i <= 16; ++i) {
                    const int32_t h = scene.GetElevation(sx * 16 + i, sy * 16 + j);
                    low = std::min(low, h);
                    high = std::max(high, h);
                }
            section.minElevation = low;
            section.maxElevation = high;
        }
}

void BM_IntersectTerrainGrazing(benchmark::State& state) {
    static const Hills hills;
    GFXScene scene(hills.Source());
    SetHeightRanges(scene);
    GFXPickRay ray;
    ray.origin = {1.0f, 1.0f, 20.0f};
    ray.direction = Normalised({1.0f, 1.0f, -0.0001f});
    ray.depthNormal = ray.direction;
    ray.depthDistance = -Dot(ray.direction, ray.origin);
    uint32_t searched = 0;
    for (const GFXSceneSection& section : scene.Sections()) {
        const float x0 = section.x * 512.0f, y0 = section.y * 512.0f;
        // The same face test the walk uses, counted once for the report.
        searched += path_line_meets_box({ray.origin[0], ray.origin[1], ray.origin[2]},
                                        {ray.direction[0], ray.direction[1], ray.direction[2]},
                                        {x0, y0, float(section.minElevation)},
                                        {x0 + 512.0f, y0 + 512.0f, float(section.maxElevation)});
    }
    for (auto _ : state) {
        GFXTerrainHit hit;
        float best = FLT_MAX;
        scene.IntersectTerrain(ray, true, hit, best);
        benchmark::DoNotOptimize(hit);
    }
    state.counters["sections_walked"] = searched;
}

void BM_PickUnderMouse(benchmark::State& state) {
    static const Hills hills;
    GFXScene scene(hills.Source());
    SetHeightRanges(scene);
    scene.ResetSectionBounds();
    for (uint32_t k = 0; k < twinCount; ++k) {
        auto* icon = scene.NewTwin<GFXSphereIcon>(k + 1, nullptr, 1000.0f);
        // Spread over the middle 8 x 8 sections, where the camera looks.
        const float x = 14336.0f + float((k * 7919u) % 4096u), y = 14336.0f + float((k * 104729u) % 4096u);
        icon->position = {x, y, scene.GetTerrainHeight(x, y) + 8.0f};
        icon->radius = 6.0f;
        icon->PlaceInSection(scene, x, y);
    }
    scene.FinishSectionBounds();
    scene.camera.position = {15360.0f, 14000.0f, 900.0f};
    scene.camera.forward = stx::math::normalize(GCamera::vec3{1024.0f, 2384.0f, -900.0f});
    scene.camera.nearDistance = 10.0f;
    scene.camera.farDistance = 5000.0f;
    scene.camera.fieldOfView = 60.0f;
    scene.camera.Update(1280, 720);
    uint32_t hits = 0;
    float clip = -0.9f;
    for (auto _ : state) {
        GFXPickRecord record;
        scene.GetObjectUnderMouse(record, clip, 0.1f);
        hits += record.twin != nullptr;
        clip = clip > 0.9f ? -0.9f : clip + 0.01f;
    }
    state.counters["hit_share"] = double(hits) / double(state.iterations());
}

} // namespace

BENCHMARK(BM_IntersectTerrainGrazing)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PickUnderMouse)->Unit(benchmark::kMicrosecond);
