// Simulation step benchmark: a scenario with one 512 x 512 map and 10,000 objects, each moving every
// step at a creature's pace and mixing its position into the step checksum, stepped as the frame
// drives it (inputs, scene swap, the step on this thread); beside a reference that makes the same moves
// in plain arrays. What the step adds to the objects' own work is its fixed cost: the ID-order walk,
// the map update (re-filing and cell bounds), triggers, the checksum and the interface data.
#include "base/engine_settings.h"
#include "core/engine_globals.h"
#include "core/scenario_owner.h"
#include "map/g_ai_map.h"
#include "objects/g_map_object_base.h"
#include "objects/g_map_object_base_template.h"
#include "scenario/frame_scenario.h"
#include "scenario/g_scenario.h"
#include "script/state.h"
#include "support/bench_engine.h"
#include "support/bench_reporter.h"
#include "support/bench_walker.h"
#include "support/temp_folder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Measures what a full scenario step costs against the same random walks done on plain arrays.
// WalkingTemplate creates WalkingObjects, whose Update moves them and feeds their position to the
// checksum; Step drives the scenario through one frame's sequence of calls. Both benchmarks derive
// start positions and walker seeds from the same formulas, and both keep their own clock around
// the steps alone, reported as ms_per_step. The main function sets up the folder and the engine
// first, then compares those counters by benchmark name.
constexpr uint32_t objectCount = 10000;
constexpr int stepCount = 50;
// At 32 world units per cell the map is 16,384 wide, the same number that bounds the start
// positions below; change them together.
constexpr uint32_t mapCells = 512;

// Hashes the float's exact bit pattern, so even the smallest difference in a position changes the
// input to the checksum.
uint32_t Mix(uint32_t hash, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return MixChecksum(hash, bits);
}

// An object that walks at random and wraps at the map's edges, or stands still when moving is
// false. Its walker is seeded from its ID alone, so each run repeats the same path.
class WalkingObject : public GMapObjectBase {
public:
    WalkingObject(GAIMap& map, GMapObjectBaseTemplate& objectTemplate, uint32_t id,
                  const GMapLocation& location, float hover, const GVector3& forward, const GVector3& up,
                  bool moving)
        : GMapObjectBase(GObjectKind::Plain, map, objectTemplate, id, location.x, location.y,
                         location.walkLevel, hover, forward, up),
          walker_{id * 2654435761u + 1}, moving_(moving) {}
    // Link, unlink and mark must all name the same cell list, here markers.
    void LinkToCell(GMapCell& cell) override { cell.Link(cell.markers, *this); }
    void UnlinkFromCell(GMapCell& cell) override { cell.Unlink(cell.markers, *this); }
    void MarkCellChanged(GMapCell& cell) override { cell.Mark(cell.markers); }
    bool Update(uint32_t, GObjectStepPhase, uint32_t& checksum) override {
        // Objects at rest leave before the walker and the checksum, so they cost the step little
        // more than the visit.
        if (!moving_) return false;
        walker_.Step();
        const float size = Map->WorldWidth();
        const float nextX = WrapToMap(x + walker_.dx, size), nextY = WrapToMap(y + walker_.dy, size);
        // Called while x and y still hold the old position, so both ends of the move are available
        // to it.
        TrackMove(nextX, nextY);
        x = nextX;
        y = nextY;
        checksum = Mix(Mix(checksum, x), y);
        return false;
    }
    void PushToScript(LuaState& state) override { state.PushNil(); }
    void SetRenderPosition(float, float, float) override {}

private:
    BenchWalker walker_;
    bool moving_;
};

class WalkingTemplate : public GMapObjectBaseTemplate {
public:
    WalkingTemplate() : GMapObjectBaseTemplate(GObjectKind::Plain, "Bench-Walker") {}
    GTemplateTypeBits GetTypeBits() const override { return 0x10; }
    GMapObjectBase* CreateObject(GAIMap& map, uint32_t id, const GMapLocation& location, float hover,
                                 const GVector3& forward, const GVector3& up, int32_t) override {
        // IDs start at 1, so a value of 20 picks 20, 40 and so on up to 10,000, which is 500
        // movers; 1 makes every object move. Zero is not allowed, as it is the divisor.
        return new WalkingObject(map, *this, id, location, hover, forward, up, id % moversEvery == 0);
    }
    // One object in this many moves.
    uint32_t moversEvery = 1;
};

// One step as the frame drives it; the step runs on this thread (single-threaded step).
void Step(FrameScenario& scenario) {
    scenario.EndStep();
    scenario.ProcessInputEvents();
    scenario.SwapSceneBuffers();
    scenario.StartStepThread();
    // Finishes the step just started before returning, so its whole cost falls inside the caller's
    // clock.
    scenario.EndStep();
}

void BM_ScenarioStep(benchmark::State& state) {
    LuaState scripts;
    scripts.Open();
    LuaEngineMainState = &scripts;
    engine_settings->singleThreadedStep = true;
    // Declared outside the loop because the objects of each scenario are built with a reference to
    // it.
    WalkingTemplate objectTemplate;
    objectTemplate.moversEvery = static_cast<uint32_t>(state.range(0));
    double seconds = 0;
    uint32_t checksum = 0;
    for (auto _ : state) {
        // A fresh scenario for each iteration puts the objects back at the same start, so every
        // iteration times the same walks.
        auto scenario = MakeScenario(1, 13, scripts);
        RunningFrameScenario() = scenario;
        GAIMap& map = *scenario->Maps().Add("Bench", mapCells, mapCells);
        for (uint32_t k = 0; k < objectCount; ++k) {
            BenchWalker place{k * 2246822519u + 7};
            place.Step();
            // 16384 is 2 to the 14th, so x takes the low 14 bits of the random value and y the
            // next 14, and neither repeats the other.
            const float x = static_cast<float>(place.random % 16384u),
                        y = static_cast<float>((place.random >> 14) % 16384u);
            map.NewObject(scripts, &objectTemplate, k + 1, {x, y, 0}, 0, {1, 0, 0}, {0, 0, 1}, 0);
        }
        // The first step after creating the objects runs before the clock starts, keeping its
        // one-time work out of the result.
        Step(*scenario);
        const auto start = std::chrono::steady_clock::now();
        for (int step = 0; step < stepCount; ++step)
            Step(*scenario);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        checksum = scenario->Step().Checksum();
        RunningFrameScenario().reset();
    }
    benchmark::DoNotOptimize(checksum);
    LuaEngineMainState = nullptr;
    scripts.Close();
    // The benchmark's own time includes building the scenario; this counter does not. With 3
    // iterations of 50 steps, 1.5 seconds come to 10 ms per step.
    state.counters["ms_per_step"] = seconds * 1e3 / (double(state.iterations()) * stepCount);
}

// The same walks and checksum on plain arrays, with no map, index or step around them.
void BM_PlainArrays(benchmark::State& state) {
    const float size = static_cast<float>(mapCells) * 32.0f;
    double seconds = 0;
    uint32_t checksum = 0;
    for (auto _ : state) {
        std::vector<float> xs, ys;
        std::vector<uint32_t> cells;
        std::vector<BenchWalker> walkers;
        for (uint32_t k = 0; k < objectCount; ++k) {
            BenchWalker place{k * 2246822519u + 7};
            place.Step();
            xs.push_back(static_cast<float>(place.random % 16384u));
            ys.push_back(static_cast<float>((place.random >> 14) % 16384u));
            cells.push_back(0);
            // Uses k + 1 because object IDs start at 1, which gives each walker the seed of its
            // counterpart in the scenario.
            walkers.push_back(BenchWalker{(k + 1) * 2654435761u + 1});
        }
        const auto start = std::chrono::steady_clock::now();
        for (int step = 0; step < stepCount; ++step)
            for (size_t k = 0; k < xs.size(); ++k) {
                walkers[k].Step();
                xs[k] = WrapToMap(xs[k] + walkers[k].dx, size);
                ys[k] = WrapToMap(ys[k] + walkers[k].dy, size);
                // Stands in for the cell lookup with squares of 512 units, 32 to a row. The
                // division must come before the multiplication: x = 1000, y = 2000 gives 3 * 32 +
                // 1 = 97.
                cells[k] = static_cast<uint32_t>(ys[k]) / 512 * 32 + static_cast<uint32_t>(xs[k]) / 512;
                checksum = Mix(Mix(checksum, xs[k]), ys[k]);
            }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(cells.data());
    }
    benchmark::DoNotOptimize(checksum);
    state.counters["ms_per_step"] = seconds * 1e3 / (double(state.iterations()) * stepCount);
}

// The argument becomes moversEvery. Argument and iteration count are both part of the reported
// name, so a change here must be repeated in the lookups in main.
BENCHMARK(BM_ScenarioStep)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainArrays)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const test::ScopedTempFolder folder("qm-bench-step-");
    const BenchEngine engine;
    BenchReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const BenchRunTimes* step = reporter.Find("BM_ScenarioStep/1/iterations:3");
    const BenchRunTimes* fewMoving = reporter.Find("BM_ScenarioStep/20/iterations:3");
    const BenchRunTimes* plain = reporter.FindFunction("BM_PlainArrays");
    // A benchmark left out by a command-line filter has no result to compare, and a zero reference
    // time would make the ratio meaningless.
    if (step && plain && plain->Counter("ms_per_step") > 0) {
        const double stepMs = step->Counter("ms_per_step");
        const double plainMs = plain->Counter("ms_per_step");
        std::printf("step of %u moving objects %.3f ms, plain arrays %.3f ms: ratio %.2f\n", objectCount,
                    stepMs, plainMs, stepMs / plainMs);
    }
    if (fewMoving) std::printf("one object in 20 moving: step %.3f ms\n", fewMoving->Counter("ms_per_step"));
    benchmark::Shutdown();
    return 0;
}
