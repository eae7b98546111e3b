// Object grid benchmark: 10,000 objects made from a template on a 512 x 512 map, each moved every step
// for 100 steps (queued and re-filed by the map update, which also rebuilds the cells' bounds),
// looked up by ID, then deleted; the same with only one object in 20 moving (the rest stand still,
// as most of a battle's buildings and idle units do); beside a reference that makes the same moves
// in plain arrays (position, cell index, an ID-to-slot table) without lists, queues or bounds.
#include "core/engine_globals.h"
#include "map/g_ai_map.h"
#include "map/g_map_cell.h"
#include "objects/g_map_object_base.h"
#include "objects/g_marker_object.h"
#include "objects/g_object_id_index.h"
#include "raster/raster_state.h"
#include "raster/texture_manager.h"
#include "script/state.h"
#include "support/bench_engine.h"
#include "support/bench_reporter.h"
#include "support/bench_walker.h"
#include "support/temp_folder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

// Each iteration makes the objects, steps them, looks them up and deletes them, with clock
// readings between the phases so that each gets its own sum of seconds. The sums leave the
// benchmarks as counters, which main fetches by function name to print the ratio. The plain array
// version starts its walkers from the same seeds and fills the step and lookup counters under the
// same names, so the two can be divided. The map outlives the iterations, so each must delete its
// objects before the next uses the same IDs again.
constexpr int objectCount = 10000;
constexpr int stepCount = 100;
// At 32 units a cell the map is 16384 units wide. That number also stands as a literal in the
// start positions, and the cell index of the plain arrays assumes it, so they have to change
// together.
constexpr uint32_t mapCells = 512;

GMapContext Context(GObjectIDIndex* index) {
    GMapContext context;
    context.objectIndex = index;
    context.view = {1000.0f, 300.0f, 3000.0f, 45.0f, 35.0f, 50.0f, 2000.0f};
    return context;
}

// Moves every movingEvery-th object each step; the others stay where they were made.
void RunObjectGrid(benchmark::State& state, uint32_t movingEvery) {
    // Declared before the map, and so destroyed after it, because the map's context holds its
    // address.
    GObjectIDIndex index;
    GAIMap map(Context(&index), 0, "Bench", mapCells, mapCells);
    GMarkerObjectTemplate objectTemplate("Bench-Walker");
    LuaState scripts; // OnCreated of these objects does nothing with it
    const float size = map.WorldWidth();
    double stepSeconds = 0, lookupSeconds = 0, lifeSeconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        std::vector<GMapObjectBase*> objects;
        std::vector<BenchWalker> walkers;
        for (uint32_t k = 0; k < objectCount; ++k) {
            // The product wraps at 32 bits and spreads neighbouring k far apart: k = 0 gives the
            // seed 1, k = 1 gives 2654435762. BM_PlainArrays must use the same formula to walk the
            // same paths.
            BenchWalker walker{k * 2654435761u + 1};
            walker.Step();
            // 16384 is 2 to the 14th, so x takes the low 14 bits and y the next 14: a random value
            // of 5 * 16384 + 7 gives x = 7 and y = 5.
            const float x = static_cast<float>(walker.random % 16384u),
                        y = static_cast<float>((walker.random >> 14) % 16384u);
            objects.push_back(
                map.NewObject(scripts, &objectTemplate, k + 1, {x, y, 0}, 0, {1, 0, 0}, {0, 0, 1}, 0));
            walkers.push_back(walker);
        }
        auto made = std::chrono::steady_clock::now();
        for (int step = 0; step < stepCount; ++step) {
            // With movingEvery at 20 this visits 0, 20, up to 9980: 500 of the 10,000 objects.
            for (size_t k = 0; k < objects.size(); k += movingEvery) {
                GMapObjectBase& object = *objects[k];
                walkers[k].Step();
                const float x = WrapToMap(object.x + walkers[k].dx, size),
                            y = WrapToMap(object.y + walkers[k].dy, size);
                // TrackMove gets the new position while the object still holds the old one, so
                // both are at hand during the call; x and y are written only afterwards.
                object.TrackMove(x, y);
                object.x = x;
                object.y = y;
            }
            map.Update();
        }
        auto stepped = std::chrono::steady_clock::now();
        uint64_t found = 0;
        // Looks up every ID from 1 to 10,000 in each pass, whatever share of the objects moved, so
        // the lookup counter has the same divisor in both grid benchmarks.
        for (int step = 0; step < stepCount; ++step)
            for (uint32_t k = 0; k < objectCount; ++k)
                found += index.Find(k + 1) != nullptr;
        benchmark::DoNotOptimize(found);
        auto looked = std::chrono::steady_clock::now();
        for (GMapObjectBase* object : objects)
            map.DeleteObject(object);
        auto deleted = std::chrono::steady_clock::now();
        stepSeconds += std::chrono::duration<double>(stepped - made).count();
        lookupSeconds += std::chrono::duration<double>(looked - stepped).count();
        // Adds the time before the steps and the time after the lookups, leaving out what lies
        // between.
        lifeSeconds += std::chrono::duration<double>((made - start) + (deleted - looked)).count();
    }
    // Five iterations make 5 * 10,000 * 100 = 5,000,000 object steps, so one second in total comes
    // to 0.2 us. Objects that stand still count too: with few moving, this is the cost per object
    // present, not per move.
    const double perObjectStep = 1e6 / (double(state.iterations()) * objectCount * stepCount);
    state.counters["us_per_object_step"] = stepSeconds * perObjectStep;
    state.counters["us_per_lookup"] = lookupSeconds * perObjectStep;
    // No stepCount here, as an object is made and deleted once per iteration.
    state.counters["us_per_create_delete"] = lifeSeconds * 1e6 / (double(state.iterations()) * objectCount);
}

void BM_ObjectGrid(benchmark::State& state) {
    RunObjectGrid(state, 1);
}

void BM_ObjectGridFewMoving(benchmark::State& state) {
    RunObjectGrid(state, 20);
}

// The same walks on plain arrays: the position, its clamped cell index, and one lookup per object
// through a hash map from ID to slot.
void BM_PlainArrays(benchmark::State& state) {
    const float size = static_cast<float>(mapCells) * 32.0f;
    double stepSeconds = 0, lookupSeconds = 0;
    for (auto _ : state) {
        std::vector<float> xs, ys;
        std::vector<uint32_t> cells;
        std::vector<BenchWalker> walkers;
        std::unordered_map<uint32_t, uint32_t> slots;
        for (uint32_t k = 0; k < objectCount; ++k) {
            BenchWalker walker{k * 2654435761u + 1};
            walker.Step();
            xs.push_back(static_cast<float>(walker.random % 16384u));
            ys.push_back(static_cast<float>((walker.random >> 14) % 16384u));
            cells.push_back(0);
            walkers.push_back(walker);
            slots.emplace(k + 1, k);
        }
        // The clock starts after the arrays and the hash map are filled, so their setup is in
        // neither counter.
        auto start = std::chrono::steady_clock::now();
        for (int step = 0; step < stepCount; ++step)
            for (size_t k = 0; k < xs.size(); ++k) {
                walkers[k].Step();
                xs[k] = WrapToMap(xs[k] + walkers[k].dx, size);
                ys[k] = WrapToMap(ys[k] + walkers[k].dy, size);
                // Cells here are 512 units wide, 32 to a row: x = 1000, y = 600 gives 1 * 32 + 1 =
                // 33. The casts come before the divisions, so these drop the remainder.
                cells[k] = static_cast<uint32_t>(ys[k]) / 512 * 32 + static_cast<uint32_t>(xs[k]) / 512;
            }
        benchmark::DoNotOptimize(cells.data());
        auto stepped = std::chrono::steady_clock::now();
        uint64_t found = 0;
        for (int step = 0; step < stepCount; ++step)
            for (uint32_t k = 0; k < objectCount; ++k)
                found += slots.count(k + 1);
        benchmark::DoNotOptimize(found);
        auto looked = std::chrono::steady_clock::now();
        stepSeconds += std::chrono::duration<double>(stepped - start).count();
        lookupSeconds += std::chrono::duration<double>(looked - stepped).count();
    }
    const double perObjectStep = 1e6 / (double(state.iterations()) * objectCount * stepCount);
    state.counters["us_per_object_step"] = stepSeconds * perObjectStep;
    state.counters["us_per_lookup"] = lookupSeconds * perObjectStep;
}

// A fixed count keeps the library from choosing the number of iterations by elapsed time.
BENCHMARK(BM_ObjectGrid)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ObjectGridFewMoving)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PlainArrays)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const test::ScopedTempFolder folder("qm-bench-objects-");
    const BenchEngine engine;
    BenchReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const BenchRunTimes* grid = reporter.FindFunction("BM_ObjectGrid");
    const BenchRunTimes* plain = reporter.FindFunction("BM_PlainArrays");
    // A filter on the command line can leave either benchmark out, and the ratio needs both and a
    // divisor above zero.
    if (grid && plain && plain->Counter("us_per_object_step") > 0) {
        const double gridStep = grid->Counter("us_per_object_step");
        const double plainStep = plain->Counter("us_per_object_step");
        std::printf(
            "grid %.4f us per object and step, plain arrays %.4f: ratio %.2f (target: grid under 0.2)\n",
            gridStep, plainStep, gridStep / plainStep);
    }
    if (const BenchRunTimes* few = reporter.FindFunction("BM_ObjectGridFewMoving"))
        std::printf("one object in 20 moving: grid %.4f us per object and step\n",
                    few->Counter("us_per_object_step"));
    // Done while engine still exists, as it is destroyed only when main returns.
    Raster().textureManager.DeleteAll();
    benchmark::Shutdown();
    return 0;
}
