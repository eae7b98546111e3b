// Creature step benchmark: a battle of two armies (1,000, 4,000 and 10,000 creatures in all, ten ranks
// deep, the front widening with the count) on a 512 x 512 map with the path map built. Each creature
// runs at the other side attacking what it meets; the armies meet in the warm-up steps, then the
// measured steps run as the scenario's object pass (heart beat, seek and re-path phases by position)
// followed by the map's update. Reports per step the median and 99th percentile in milliseconds of
// wall-clock and of processor time, the hit points lost and creatures fallen in the measured steps,
// the shares engaged and striking, the peak resident memory and a digest of the end state; it fails
// when no blow lands or fewer than half the creatures are engaged.
#include "base/engine_settings.h"
#include "creatures/creature_hooks.h"
#include "creatures/g_unit_creature.h"
#include "creatures/g_unit_creature_template.h"
#include "map/g_ai_map.h"
#include "objects/g_object_id_index.h"
#include "path/gpathmap.h"
#include "raster/g_animation.h"
#include "scenario/scenario_step.h"
#include "script/state.h"
#include "stx/big_allocation.h"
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

// The armies are ten ranks deep, as in the demo battle; more creatures make a wider front.
constexpr int ranks = 10;
constexpr float spacing = 16.0f;
// Between the fronts at the start: the armies meet within the warm-up steps, before timing starts.
constexpr float startGap = 16.0f;
constexpr int warmUpSteps = 40;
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

// A fixed jitter of up to 3 units either way, so that the ranks are not exact lattices.
float Jitter(uint32_t k) {
    k = (k ^ 61u) ^ (k >> 16);
    k *= 9u;
    k ^= k >> 4;
    k *= 0x27d4eb2du;
    k ^= k >> 15;
    return static_cast<float>(k % 601u) / 100.0f - 3.0f;
}

// The demo battle's soldier: runs at what it sees (view 320), strikes every three steps, and takes
// about twenty blows, so the front ranks fall during the measured steps and the ranks behind seek
// new targets.
struct Soldiers {
    explicit Soldiers(LuaState& scripts)
        : soldiers("Bench-Soldier"), strike(1, "bench-strike"), ready(2, "bench-ready") {
        soldiers.CollisionRadius = 5.0f;
        soldiers.PathingRadius = 6.0f;
        soldiers.View = 320.0f;
        soldiers.HitPointCap = 120;
        soldiers.DefenceRating = 4;
        GCreatureWeapon& weapon = soldiers.Weapons[0].weapon;
        weapon.Range = 8.0f;
        weapon.HitRating = 14;
        weapon.Damage[GDamageType::Slashing] = 6;
        soldiers.Stance = GCombatStance::Aggressive;
        // The strike lands its blow half-way through; the ready pose between strikes has none.
        strike.length = 0.5f;
        strike.events = {{1, 0.25f}};
        ready.length = 0.25f;
        Attach();
        scripts.PushNumber(1.0f);
        soldiers.Handler(GCreatureEvent::OnAttack) = scripts.MakeRef(-1);
        scripts.PushNumber(2.0f);
        soldiers.Handler(GCreatureEvent::OnAttackReady) = scripts.MakeRef(-1);
        scripts.SetTopIndex(0);
    }
    void Attach() {
        soldiers.Animations[1] = &strike;
        soldiers.Animations[2] = &ready;
    }
    GUnitCreatureTemplate soldiers;
    GAnimation strike, ready;
};

// One step as the scenario's object pass takes it (every object in ID order, the removed deleted),
// then the map's update.
void Step(GObjectIDIndex& index, GAIMap& map, uint32_t n, uint32_t& hash) {
    uint32_t i = 0;
    index.ForEachWithin(ObjectPassCreationMargin, [&](GMapObjectBase* object) {
        const uint32_t position = i++;
        if (object->Flags & GMapObjectFlags::Garrisoned) return;
        const GObjectStepPhase phase{position % 4 == (n - 2) % 4, position % 8 == n % 8,
                                     position % 20 == n % 20};
        const bool remove = (object->Flags & GMapObjectFlags::Removed) || object->Update(n & 1, phase, hash);
        if (remove) object->Map->DeleteObject(object);
    });
    map.Update(n & 1);
}

// The standing creatures' hit points together, and how many stand, strike (a stationary combat
// action) or are engaged (striking or closing in on a target).
struct BattleCount {
    int64_t hitPoints = 0;
    int standing = 0, striking = 0, engaged = 0;
};

BattleCount Count(GObjectIDIndex& index) {
    BattleCount count;
    index.ForEach([&](GMapObjectBase* object) {
        GUnitCreature* c = object->As<GUnitCreature>();
        if (!c || (c->Flags & GMapObjectFlags::Removed) || c->HitPoints <= 0) return;
        ++count.standing;
        count.hitPoints += c->HitPoints;
        if (c->Action.Type() & GCreatureActionType::StationaryCombat) ++count.striking;
        if (c->Action.Type() & GCreatureActionType::AttackKinds) ++count.engaged;
    });
    return count;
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
    double engagedShare = 0.0, strikingShare = 0.0;
    BattleCount first, last;
    uint32_t endState = 0;
    for (auto _ : state) {
        // The template outlives the map, whose destruction deletes its creatures.
        Soldiers soldiers(scripts);
        GObjectIDIndex index;
        GAIMap map(Context(&index), 0, "Bench", 512, 512);
        map.PathMap()->update_area(GPathMapChange(0, 0, map.WorldWidth(), map.WorldHeight()));
        map.UpdatePathMap(false);
        // Two armies ten ranks deep facing each other across x = 4000, one column every 16 units.
        const int columns = std::max(1, count / (2 * ranks));
        const float middle = 4000.0f;
        std::vector<GUnitCreature*> creatures;
        for (int k = 0; k < count; ++k) {
            const int army = k % 2;
            const int i = k / 2;
            const float depth = startGap / 2.0f + static_cast<float>(i / columns) * spacing;
            const float x = (army == 0 ? middle - depth : middle + depth) + Jitter(2 * k);
            const float y = 1000.0f + static_cast<float>(i % columns) * spacing + Jitter(2 * k + 1);
            GMapObjectBase* object =
                map.NewObject(scripts, &soldiers.soldiers, static_cast<uint32_t>(k + 1), {x, y, 0}, 0,
                              {army == 0 ? 1.0f : -1.0f, 0, 0}, {0, 0, 1}, 1 + army);
            creatures.push_back(object->As<GUnitCreature>());
        }
        // Making a creature takes the template's resource uses, which drops entries no resource
        // manager holds: the stand-in animations are put back once every creature is made.
        soldiers.Attach();
        // Each is ordered onto its opposite number; once a fight ends, the winner seeks the next.
        for (size_t k = 0; k < creatures.size(); ++k)
            creatures[k]->AttackUnit(scripts, *creatures[k ^ 1], false, false);
        map.Update(0);
        uint32_t hash = 0;
        uint32_t n = 1;
        for (; n <= warmUpSteps; ++n)
            Step(index, map, n, hash);
        steps.clear();
        cpuSteps.clear();
        first = Count(index);
        int64_t engaged = 0, striking = 0, standing = 0;
        for (int s = 0; s < stepCount; ++s, ++n) {
            const auto start = std::chrono::steady_clock::now();
            const double cpuStart = ThreadMilliseconds();
            Step(index, map, n, hash);
            steps.push_back(Milliseconds(std::chrono::steady_clock::now() - start));
            cpuSteps.push_back(ThreadMilliseconds() - cpuStart);
            const BattleCount now = Count(index);
            engaged += now.engaged;
            striking += now.striking;
            standing += now.standing;
        }
        last = Count(index);
        engagedShare = standing ? double(engaged) / double(standing) : 0.0;
        strikingShare = standing ? double(striking) / double(standing) : 0.0;
        benchmark::DoNotOptimize(hash);
        endState = 0;
        index.ForEach([&](GMapObjectBase* object) {
            GUnitCreature* c = object->As<GUnitCreature>();
            if (!c) return;
            for (uint32_t value : {c->ID, std::bit_cast<uint32_t>(c->x), std::bit_cast<uint32_t>(c->y),
                                   static_cast<uint32_t>(c->HitPoints), c->Action.Type()})
                endState = (endState ^ value) * 16777619u;
        });
    }
    // A battle benchmark whose armies do not fight measures nothing: blows must land throughout and
    // most of the standing creatures be engaged.
    if (last.hitPoints >= first.hitPoints)
        state.SkipWithError("no blow landed in the measured steps");
    else if (engagedShare < 0.5)
        state.SkipWithError("fewer than half the standing creatures were engaged");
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
    // The hit points lost and the creatures fallen in the measured steps.
    state.counters["hp_lost"] = double(first.hitPoints - last.hitPoints);
    state.counters["fallen"] = first.standing - last.standing;
    // Shares of the standing creatures, averaged over the measured steps.
    state.counters["engaged"] = engagedShare;
    state.counters["striking"] = strikingShare;
    state.counters["peak_MB"] = double(usage.ru_maxrss) / 1024.0;
    // Where every creature ended, its hit points and action: equal figures mean equal simulations.
    state.counters["end_state"] = endState;
    LuaEngineMainState = previousMain;
    unit_world.exchange(savedWorld);
    creature_hooks.exchange(savedHooks);
    unit_services.exchange(savedServices);
}

BENCHMARK(BM_CreatureBattle)->Arg(1000)->Arg(4000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // As the game does at start-up: the creatures and the searches' records are heap blocks.
    stx::grow_heap_in_huge_pages();
    const test::ScopedTempFolder folder("qm-bench-creatures-");
    const BenchEngine engine;
    BenchReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
