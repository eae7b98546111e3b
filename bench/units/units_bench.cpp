// Unit step benchmark: 10,000 BI units of one template on a 512 x 512 map, each updated every step
// for 100 steps (heartbeat turns without a handler, resource decay, animation, the garrison check,
// regeneration, visibility and the thorough synchronisation hash), beside a reference that does the
// same arithmetic on plain structs in one array.
#include "base/engine_settings.h"
#include "map/g_ai_map.h"
#include "objects/g_object_id_index.h"
#include "raster/raster_state.h"
#include "raster/texture_manager.h"
#include "script/state.h"
#include "support/bench_engine.h"
#include "support/bench_reporter.h"
#include "support/temp_folder.h"
#include "units/g_unit_bi.h"
#include "units/g_unit_bi_template.h"
#include "units/sync_hash.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Times the engine's unit update against a loop over plain structs, with equal unit and step
// counts and the same starting positions, so the two costs can be divided. Each benchmark folds
// its results into one running hash and reports microseconds per unit and step as a counter. The
// main function sets up the work folder and the engine before running them, then reads both
// counters back from the reporter and prints the ratio.
constexpr int unitCount = 10000;
constexpr int stepCount = 100;

GMapContext Context(GObjectIDIndex* index) {
    GMapContext context;
    context.objectIndex = index;
    context.view = {1000.0f, 300.0f, 3000.0f, 45.0f, 35.0f, 50.0f, 2000.0f};
    return context;
}

void BM_UnitUpdate(benchmark::State& state) {
    // The template outlives the map, whose destruction deletes its units.
    GUnitBITemplate unitTemplate("Bench-Unit");
    // Declared before the map because the map's context holds its address; locals are destroyed in
    // reverse order, so the map goes first.
    GObjectIDIndex index;
    GAIMap map(Context(&index), 0, "Bench", 512, 512);
    unitTemplate.ResourceAmount = 1e6f;
    unitTemplate.ResourceDecayRate = 4.0f;
    unitTemplate.HitPointCap = 100;
    LuaState scripts;
    // This is a global engine setting, so it is switched off again once the timed loop is over.
    engine_settings->thoroughOutOfSyncCheck = true;
    std::vector<GUnitBI*> units;
    for (uint32_t k = 0; k < unitCount; ++k) {
        // 97 shares no factor with 16000, so the 10,000 x values all differ; unit 200 lands at x =
        // 19400 - 16000 = 3400, y = 12200.
        const float x = static_cast<float>((k * 97u) % 16000u), y = static_cast<float>((k * 61u) % 16000u);
        units.push_back(static_cast<GUnitBI*>(
            map.NewObject(scripts, &unitTemplate, k + 1, {x, y, 0}, 0, {1, 0, 0}, {0, 0, 1}, 1 + k % 8)));
        // Starts below the cap of 100, as the reference's units do.
        units.back()->HitPoints = 50;
    }
    uint32_t hash = 0;
    for (auto _ : state)
        for (int step = 0; step < stepCount; ++step)
            for (size_t k = 0; k < units.size(); ++k)
                units[k]->Update(step & 1, {(k & 3) == 0, false, false}, hash);
    // Using the hash here keeps the compiler from dropping the work that produced it.
    benchmark::DoNotOptimize(hash);
    engine_settings->thoroughOutOfSyncCheck = false;
    // Five iterations make 5 million unit steps, so the value is 5; as an inverted rate, 2 s of
    // measured time gives 2 / 5 = 0.4 us.
    state.counters["us_per_unit_step"] =
        benchmark::Counter(double(unitCount) * stepCount * state.iterations() / 1e6,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Holds just the values the reference loop reads, changes or hashes, side by side in one array.
struct PlainUnit {
    uint32_t id;
    float x, y, hover, elevation, animationPosition, resourceAmount;
    float forward[2];
    int32_t hitPoints, hitPointCap;
    uint32_t random;
};

void BM_PlainStructs(benchmark::State& state) {
    std::vector<PlainUnit> units(unitCount);
    for (uint32_t k = 0; k < unitCount; ++k)
        units[k] = {
            k + 1, float((k * 97u) % 16000u), float((k * 61u) % 16000u), 0, 0, 0, 1e6f, {1, 0}, 50, 100, k};
    uint32_t hash = 0;
    for (auto _ : state)
        for (int step = 0; step < stepCount; ++step)
            for (PlainUnit& u : units) {
                // Takes off 0.0625 a step, 31.25 over 500 steps, so an amount of 1e6 never runs
                // out and the branch is taken every time.
                if (u.resourceAmount > 0) u.resourceAmount -= 0.25f / 4.0f;
                if (u.hitPoints < u.hitPointCap) u.hitPoints += 0;
                hash = SyncHashMix(hash, u.id);
                hash = SyncHashMix(hash, FloatBits(u.x) ^ FloatBits(u.y));
                // Directions are hashed in steps of 1/2048: {1, 0} gives 0 ^ 2048. The cast goes
                // through int32_t because converting a negative float straight to unsigned is
                // undefined.
                hash = SyncHashMix(hash, uint32_t(int32_t(u.forward[1] * 2048)) ^
                                             uint32_t(int32_t(u.forward[0] * 2048)));
                hash = SyncHashMix(hash, FloatBits(u.hover));
                hash = SyncHashMix(hash, FloatBits(u.elevation));
                hash = SyncHashMix(hash, FloatBits(u.animationPosition));
                hash = SyncHashMix(hash, uint32_t(u.hitPoints));
                // Unsigned arithmetic wraps by definition; each unit's sequence starts from its
                // index, so unit 0 goes from 0 to 7919.
                u.random = u.random * 104729u + 7919u;
                hash = SyncHashMix(hash, u.random);
            }
    benchmark::DoNotOptimize(hash);
    state.counters["us_per_unit_step"] =
        benchmark::Counter(double(unitCount) * stepCount * state.iterations() / 1e6,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The fixed iteration count gives both benchmarks the same number of steps, whatever their speed.
BENCHMARK(BM_UnitUpdate)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PlainStructs)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Made before the engine and so destroyed after it.
    const test::ScopedTempFolder folder("qm-bench-units-");
    const BenchEngine engine;
    BenchReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Looked up by function because the printed name also carries the iteration option.
    const BenchRunTimes* units = reporter.FindFunction("BM_UnitUpdate");
    const BenchRunTimes* plain = reporter.FindFunction("BM_PlainStructs");
    // A filter on the command line can leave either benchmark out, and then no ratio is printed.
    if (units && plain && plain->Counter("us_per_unit_step") > 0)
        std::printf("unit update %.4f us per unit and step, plain structs %.4f: ratio %.2f\n",
                    units->Counter("us_per_unit_step"), plain->Counter("us_per_unit_step"),
                    units->Counter("us_per_unit_step") / plain->Counter("us_per_unit_step"));
    // Textures are deleted while the engine object still exists; it is destroyed only when main
    // returns.
    Raster().textureManager.DeleteAll();
    benchmark::Shutdown();
    return 0;
}
