// Creature step benchmark: two armies (1,000, 5,000 and 10,000 creatures in all) on a 512 x 512 map
// with the path map built, each ordered to attack its opposite number, then stepped
// like the scenario's object pass (heart beat, seek and re-path phases by position) followed by the
// map's update. Reports the orders' path searches once, and per step the median and 99th percentile
// in milliseconds of wall-clock and of processor time, with the peak resident memory and a digest
// of the end state.
#include "base/engine_settings.h"
#include "creatures/creature_hooks.h"
#include "creatures/g_unit_creature.h"
#include "creatures/g_unit_creature_template.h"
#include "map/g_ai_map.h"
#include "objects/g_object_id_index.h"
#include "path/gpathmap.h"
#include "raster/g_animation.h"
#include "script/state.h"
#include "support/bench_engine.h"
#include "support/bench_reporter.h"
#include "support/temp_folder.h"
#include "units/g_unit_world.h"
#include "units/unit_services.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr int stepCount = 160;

GMapContext Context(GObjectIDIndex* index) {
    GMapContext context;
    context.objectIndex = index;
    context.view = {1000.0f, 300.0f, 3000.0f, 45.0f, 35.0f, 50.0f, 2000.0f};
    return context;
}

// Puts the stand-in in the slot, not owned, and hands back what was there.
template <class Interface>
std::shared_ptr<Interface> Borrow(EngineService<Interface>& service, Interface* standIn) {
    if (!service.exists()) service.create();
    return service.exchange(std::shared_ptr<Interface>(std::shared_ptr<Interface>(), standIn));
}

double Milliseconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The processor time of this thread: on a machine busy with other work, the step's own cost.
double ThreadMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

void BM_CreatureBattle(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    GUnitServicesForUnits services;
    GCreatureHooksForUnits hooks;
    // Two players at war, nobody watching: the plain world.
    GUnitWorld world;
    auto savedWorld = Borrow<GUnitWorld>(unit_world, &world);
    auto savedServices = Borrow<GUnitServices>(unit_services, &services);
    auto savedHooks = Borrow<GCreatureHooks>(creature_hooks, &hooks);
    LuaState scripts;
    scripts.Open();
    LuaState* previousMain = LuaEngineMainState;
    LuaEngineMainState = &scripts;
    engine_settings->unitAIEnabled = true;
    engine_settings->pathMapUpdatesPerStep = 1000;
    std::vector<double> steps, cpuSteps;
    double ordersMs = 0.0;
    int fighting = 0;
    uint32_t endState = 0;
    for (auto _ : state) {
        // The template outlives the map, whose destruction deletes its creatures.
        GUnitCreatureTemplate soldiers("Bench-Soldier");
        soldiers.CollisionRadius = 4.0f;
        soldiers.Weapons.resize(1);
        soldiers.Weapons[0].weapon.Range = 4.0f;
        soldiers.HitPointCap = 100;
        soldiers.View = 200.0f;
        // Attacks play a two-second swing that strikes once a second.
        GAnimation swing(1, "bench-swing");
        swing.length = 2.0f;
        swing.events = {{1, 0.5f}, {1, 1.5f}};
        soldiers.Animations[1] = &swing;
        scripts.PushNumber(1.0f);
        soldiers.Handler(GCreatureEvent::OnAttack) = scripts.MakeRef(-1);
        soldiers.Handler(GCreatureEvent::OnAttackReady) = scripts.MakeRef(-1);
        scripts.SetTopIndex(0);
        GObjectIDIndex index;
        GAIMap map(Context(&index), 0, "Bench", 512, 512);
        map.PathMap()->update_area(GPathMapChange(0, 0, map.WorldWidth(), map.WorldHeight()));
        map.UpdatePathMap(false);
        // Two blocks 16 units apart in each direction, 400 units between the armies' fronts.
        const int columns = 50;
        std::vector<GUnitCreature*> creatures;
        for (int k = 0; k < count; ++k) {
            const int army = k % 2;
            const int i = k / 2;
            const float depth = static_cast<float>(i / columns) * 16.0f;
            const float x = army == 0 ? 2000.0f - depth : 2400.0f + depth;
            const float y = 1000.0f + static_cast<float>(i % columns) * 16.0f;
            GMapObjectBase* object =
                map.NewObject(scripts, &soldiers, static_cast<uint32_t>(k + 1), {x, y, 0}, 0,
                              {army == 0 ? 1.0f : -1.0f, 0, 0}, {0, 0, 1}, 1 + army);
            creatures.push_back(object->As<GUnitCreature>());
        }
        const auto ordersStart = std::chrono::steady_clock::now();
        // Each creature is ordered onto its opposite number in the other army.
        for (size_t k = 0; k < creatures.size(); ++k)
            creatures[k]->AttackUnit(scripts, *creatures[k ^ 1], false, true);
        ordersMs = Milliseconds(std::chrono::steady_clock::now() - ordersStart);
        map.Update(0);
        steps.clear();
        cpuSteps.clear();
        uint32_t hash = 0;
        for (uint32_t n = 0; n < stepCount; ++n) {
            const auto start = std::chrono::steady_clock::now();
            const double cpuStart = ThreadMilliseconds();
            for (size_t i = 0; i < creatures.size(); ++i) {
                GUnitCreature* c = creatures[i];
                if (c->Flags & (GMapObjectFlags::Removed | GMapObjectFlags::Garrisoned)) continue;
                const GObjectStepPhase phase{i % 4 == (n + 2) % 4, i % 8 == n % 8, i % 20 == n % 20};
                c->Update(n & 1, phase, hash);
            }
            map.Update(n & 1);
            steps.push_back(Milliseconds(std::chrono::steady_clock::now() - start));
            cpuSteps.push_back(ThreadMilliseconds() - cpuStart);
        }
        benchmark::DoNotOptimize(hash);
        fighting = 0;
        endState = 0;
        for (GUnitCreature* c : creatures) {
            if (c->Action.type & GCreatureActionType::StationaryCombat) ++fighting;
            for (uint32_t value : {std::bit_cast<uint32_t>(c->x), std::bit_cast<uint32_t>(c->y),
                                   static_cast<uint32_t>(c->HitPoints), c->Action.type})
                endState = (endState ^ value) * 16777619u;
        }
    }
    std::sort(steps.begin(), steps.end());
    std::sort(cpuSteps.begin(), cpuSteps.end());
    const auto at = [](const std::vector<double>& sorted, double q) {
        return sorted[std::min(sorted.size() - 1, size_t(q * double(sorted.size())))];
    };
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["median_ms"] = at(steps, 0.5);
    state.counters["p99_ms"] = at(steps, 0.99);
    state.counters["cpu_median_ms"] = at(cpuSteps, 0.5);
    state.counters["cpu_p99_ms"] = at(cpuSteps, 0.99);
    state.counters["orders_ms"] = ordersMs;
    state.counters["fighting_at_end"] = fighting;
    state.counters["peak_MB"] = double(usage.ru_maxrss) / 1024.0;
    // Where every creature ended, its hit points and action: equal figures mean equal simulations.
    state.counters["end_state"] = endState;
    LuaEngineMainState = previousMain;
    unit_world.exchange(savedWorld);
    creature_hooks.exchange(savedHooks);
    unit_services.exchange(savedServices);
}

BENCHMARK(BM_CreatureBattle)->Arg(1000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const test::ScopedTempFolder folder("qm-bench-creatures-");
    const BenchEngine engine;
    BenchReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
