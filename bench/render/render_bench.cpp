// Render twin benchmark: 10,000 moving twins on a 64 x 64-section map. One step's synchronisation
// (bounds reset, each twin's straight movement set and its section placement, bounds finished) and one
// frame's interpolation of every twin, in nanoseconds per twin, beside plain structs that do the same
// position arithmetic in one array.
#include "bench_scene_grids.h"
#include "objects/g_twin_records.h"
#include "render/gfx_map_object_movement.h"
#include "render/gfx_particle_effect.h"
#include "render/gfx_scene.h"
#include "render/gfx_twin_feed.h"
#include "support/bench_reporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <unordered_map>
#include <vector>

namespace {

// Times two kinds of work on render twins, a step that moves and re-places them and a frame that
// interpolates them, and sets both against the same arithmetic on flat structs. The walkers drive
// the three step benchmarks, so these see the same positions in the same order. TwinScene serves
// the step and frame runs, while the light run keeps its own scene and feeds it records. Every
// benchmark ends in one shared per-twin counter, which main reads back from the reporter to print
// costs and ratios. In a scene, placements come between the reset of the section bounds and their
// finish.
constexpr uint32_t twinCount = 10000;
constexpr uint32_t sections = 64;
// 64 sections of 512 units make a side of 32768.
constexpr float world = sections * 512.0f;

// Each twin walks its own straight line, wrapping at the map's edge.
struct Walker {
    float x, y, dx, dy;
    void Step() {
        x += dx;
        y += dy;
        // One addition or subtraction is enough because a step is at most 10 units: 32765 + 5 =
        // 32770 wraps to 2. Starts and steps are whole numbers, so floats hold them exactly and a
        // wrapped value stays below world.
        if (x < 0.0f || x >= world) x = x < 0.0f ? x + world : x - world;
        if (y < 0.0f || y >= world) y = y < 0.0f ? y + world : y - world;
    }
};

std::vector<Walker> MakeWalkers() {
    std::vector<Walker> walkers(twinCount);
    // The products stay below 2^32 for k under 10,000, and the remainders keep starts inside the
    // map. k = 5 starts at (7595, 11645) and moves by (-5, -3). The remainders become int before
    // the subtraction, since unsigned values would wrap instead of going negative.
    for (uint32_t k = 0; k < twinCount; ++k)
        walkers[k] = {float((k * 7919u) % 32000u), float((k * 104729u) % 32000u), float(int(k % 21) - 10),
                      float(int(k % 17) - 8)};
    return walkers;
}

class TwinScene {
public:
    TwinScene() : scene_(grids_.Source()), walkers_(MakeWalkers()) {
        scene_.ResetSectionBounds();
        for (const Walker& w : walkers_) {
            auto* twin = scene_.NewTwin<GFXParticleEffect>(1, nullptr, 1000.0f);
            twin->extent = 4.0f;
            // Elements 3 and 7 are the x and y translation of a 3 x 4 row-major matrix.
            twin->matrix[3] = w.x;
            twin->matrix[7] = w.y;
            twin->PlaceInSection(scene_, w.x, w.y);
            twins_.push_back(twin);
        }
        scene_.FinishSectionBounds();
    }

    void Step() {
        scene_.ResetSectionBounds();
        for (uint32_t k = 0; k < twinCount; ++k) {
            Walker& w = walkers_[k];
            // Taken before the walker moves, as the movement needs both ends of the step.
            const GFXVec3 from{w.x, w.y, 0.0f};
            w.Step();
            GFXParticleEffect& twin = *twins_[k];
            twin.matrix[3] = w.x;
            twin.matrix[7] = w.y;
            twin.SetMovementStrait(from, {w.x, w.y, 0.0f});
            twin.PlaceInSection(scene_, w.x, w.y);
        }
        scene_.FinishSectionBounds();
    }

    // Twins without a movement are skipped, so a call before the first Step interpolates nothing.
    void Frame(float t) {
        float opacity = 1.0f;
        for (GFXParticleEffect* twin : twins_)
            if (twin->movement) twin->movement->Interpolate(t, {1.0f, 1.0f, 1.0f}, twin->matrix, opacity);
        benchmark::DoNotOptimize(opacity);
    }

    float Probe() const { return twins_[twinCount / 2]->matrix[3]; }

private:
    // Declared before the scene, whose constructor takes its source from these grids.
    BenchSceneGrids grids_{sections};
    GFXScene scene_;
    std::vector<Walker> walkers_;
    std::vector<GFXParticleEffect*> twins_;
};

void PerTwin(benchmark::State& state) {
    // The inverted rate is seconds divided by this value, which comes out as nanoseconds per twin.
    // 100 iterations in 0.05 s give 0.001 / 0.05 = 0.02, inverted to 50 ns.
    state.counters["ns_per_twin"] =
        benchmark::Counter(double(twinCount) * state.iterations() / 1e9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_StepSync(benchmark::State& state) {
    TwinScene scene;
    for (auto _ : state)
        scene.Step();
    benchmark::DoNotOptimize(scene.Probe());
    PerTwin(state);
}

void BM_FrameInterpolate(benchmark::State& state) {
    TwinScene scene;
    // Gives the twins their movements, without which Frame would pass over them.
    scene.Step();
    float t = 0.0f;
    for (auto _ : state) {
        scene.Frame(t);
        // Sixteenths are exact in binary, so t reaches 1.0 itself before it returns to 0.
        t = t >= 1.0f ? 0.0f : t + 0.0625f;
    }
    benchmark::DoNotOptimize(scene.Probe());
    PerTwin(state);
}

// The objects' path: each light's record of the step handed to the scene, its pair of twins found by
// object id as the map's scenes keep them, the twin refreshed and placed.
void BM_LightFeedStep(benchmark::State& state) {
    BenchSceneGrids grids(sections);
    GFXScene scene(grids.Source());
    std::vector<Walker> walkers = MakeWalkers();
    std::vector<GLightTwinRecord> records(twinCount);
    std::unordered_map<uint32_t, GFXTwinPair> pairs;
    for (uint32_t k = 0; k < twinCount; ++k) {
        records[k].objectId = k + 1;
        records[k].maxDrawDistance = 1000.0f;
        records[k].range = 40.0f;
    }
    auto step = [&] {
        scene.ResetSectionBounds();
        for (uint32_t k = 0; k < twinCount; ++k) {
            Walker& w = walkers[k];
            w.Step();
            GLightTwinRecord& record = records[k];
            record.position = {w.x, w.y, 0.0f};
            // The index operator inserts an empty pair the first time an id is seen; later steps
            // find that same entry.
            FeedLightTwin(pairs[record.objectId], 0, scene, record);
        }
        scene.FinishSectionBounds();
    };
    // One untimed step fills the map, so the timed steps measure lookups and not insertions.
    step();
    for (auto _ : state)
        step();
    benchmark::DoNotOptimize(pairs.size());
    PerTwin(state);
}

// The reference: positions and from/to pairs in flat arrays, the step's move and the frame's lerp.
struct PlainTwin {
    float from[3], to[3], matrix[12];
};

void BM_PlainStep(benchmark::State& state) {
    std::vector<Walker> walkers = MakeWalkers();
    std::vector<PlainTwin> twins(twinCount);
    for (auto _ : state)
        for (uint32_t k = 0; k < twinCount; ++k) {
            Walker& w = walkers[k];
            PlainTwin& p = twins[k];
            // The old position must be saved before Step overwrites it.
            p.from[0] = w.x;
            p.from[1] = w.y;
            w.Step();
            p.to[0] = w.x;
            p.to[1] = w.y;
            p.matrix[3] = w.x;
            p.matrix[7] = w.y;
        }
    benchmark::DoNotOptimize(twins.data());
    PerTwin(state);
}

void BM_PlainFrame(benchmark::State& state) {
    // All twins share the same ends; at t = 0.25 the translation is (0.25, 0.5, 0.75).
    std::vector<PlainTwin> twins(twinCount, PlainTwin{{0, 0, 0}, {1, 2, 3}, {}});
    float t = 0.0f;
    for (auto _ : state) {
        for (PlainTwin& p : twins)
            for (int i = 0; i < 3; ++i)
                p.matrix[i * 4 + 3] = p.to[i] * t + p.from[i] * (1.0f - t);
        benchmark::ClobberMemory();
        t = t >= 1.0f ? 0.0f : t + 0.0625f;
    }
    PerTwin(state);
}

// main finds the results by these function names, so a rename has to be made there too.
BENCHMARK(BM_StepSync)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameInterpolate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LightFeedStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainFrame)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    BenchReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const BenchRunTimes* step = reporter.FindFunction("BM_StepSync");
    const BenchRunTimes* frame = reporter.FindFunction("BM_FrameInterpolate");
    const BenchRunTimes* plainStep = reporter.FindFunction("BM_PlainStep");
    const BenchRunTimes* plainFrame = reporter.FindFunction("BM_PlainFrame");
    const BenchRunTimes* feed = reporter.FindFunction("BM_LightFeedStep");
    // A filter on the command line can leave benchmarks out, so the pointers are tested first,
    // then the plain costs that serve as divisors.
    if (step && frame && plainStep && plainFrame && plainStep->Counter("ns_per_twin") > 0 &&
        plainFrame->Counter("ns_per_twin") > 0)
        std::printf(
            "step sync %.1f ns per twin (plain %.1f, ratio %.1f); frame interpolation %.1f ns per twin "
            "(plain %.1f, ratio %.1f)\n",
            step->Counter("ns_per_twin"), plainStep->Counter("ns_per_twin"),
            step->Counter("ns_per_twin") / plainStep->Counter("ns_per_twin"), frame->Counter("ns_per_twin"),
            plainFrame->Counter("ns_per_twin"),
            frame->Counter("ns_per_twin") / plainFrame->Counter("ns_per_twin"));
    if (feed) std::printf("light records fed %.1f ns per twin\n", feed->Counter("ns_per_twin"));
    benchmark::Shutdown();
    return 0;
}
