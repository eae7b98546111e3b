// Projectile benchmark: 500 projectiles kept in flight over a 128 x 128-cell map (4,096 units a side)
// holding 3,000 units spread over the nine players, for 200 steps. Each step every projectile's
// update (the hit search of its coming path over the 3 x 3 object cells around it and the terrain,
// then the closed-form move) is timed, then the map update (re-filing and cell bounds); one more pass
// times the hit search alone on the same state. A projectile that is removed (21 steps after its hit,
// or off the map) is replaced, untimed, by a fresh launch. Prints microseconds per step for all 500
// and per projectile.
#include "map/g_ai_map.h"
#include "map/g_map_cell.h"
#include "map/g_unit_services.h"
#include "objects/g_object_id_index.h"
#include "objects/g_projectile_object.h"
#include "raster/raster_state.h"
#include "raster/texture_manager.h"
#include "script/state.h"
#include "support/bench_engine.h"
#include "support/installed_service.h"
#include "support/temp_folder.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr uint32_t unitCount = 3000;
constexpr uint32_t projectileCount = 500;
constexpr uint32_t steps = 200;
constexpr uint32_t mapCells = 128;

struct Lcg {
    uint32_t state;
    float Next(float size) {
        // Unsigned arithmetic wraps at 2^32, so the state needs no explicit modulus.
        state = state * 1664525u + 1013904223u;
        // Dropping the low 8 bits leaves a 24-bit number, which a float holds exactly. Divided by
        // 2^24 it is at most 16777215/16777216, so for a positive size the result stays from 0 up
        // to but not including size.
        return static_cast<float>(state >> 8) / 16777216.0f * size;
    }
};

// Units are domes of radius 12 and height 24; every other player is an enemy of player 0.
class BenchUnitServices : public GUnitServices {
public:
    // The same shape is given for whatever object is asked about, so the cost of a hit test does
    // not depend on the unit's kind.
    bool ProjectileTarget(const GMapObjectBase&, GProjectileTargetShape& out) override {
        out.radius = 12.0f;
        out.height = 24.0f;
        return true;
    }
    // Run deals players out by k % 9, so 334 units (k = 0, 9, ... 2997) are player 0's own and the
    // other 2,666 are its enemies.
    int32_t Diplomacy(int32_t player, int32_t other) override {
        return player == other ? DiplomacyAlly : DiplomacyEnemy;
    }
};

class Unit : public GMapObjectBase {
public:
    Unit(GAIMap& map, GMapObjectBaseTemplate& t, uint32_t id, float x, float y, int32_t player)
        : GMapObjectBase(GObjectKind::Creature, map, t, id, x, y, 0, 0.0f, {1, 0, 0}, {0, 0, 1}),
          player_(player) {}
    void LinkToCell(GMapCell& cell) override { cell.Link(List(cell), *this); }
    void UnlinkFromCell(GMapCell& cell) override { cell.Unlink(List(cell), *this); }
    void MarkCellChanged(GMapCell& cell) override { cell.Mark(List(cell)); }
    bool Update(uint32_t, GObjectStepPhase, uint32_t&) override { return false; }
    void PushToScript(LuaState&) override {}
    void SetRenderPosition(float, float, float) override {}

private:
    // Link, unlink and mark all choose their list here, and player_ does not change after
    // construction, so a unit is taken out of the same list it was put into. The index is not
    // checked: player_ must be from 0 to MapCellPlayerCount - 1.
    GMapCellList& List(GMapCell& cell) const { return cell.players[static_cast<size_t>(player_)].creatures; }
    int32_t player_;
};

class UnitTemplate : public GMapObjectBaseTemplate {
public:
    UnitTemplate() : GMapObjectBaseTemplate(GObjectKind::Creature, "Bench-Unit") {}
    GTemplateTypeBits GetTypeBits() const override { return 0x1; }
    // Run builds its units with new, so it does not need this template to make any.
    GMapObjectBase* CreateObject(GAIMap&, uint32_t, const GMapLocation&, float, const GVector3&,
                                 const GVector3&, int32_t) override {
        return nullptr;
    }
};

double Microseconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

void Run() {
    GObjectIDIndex index;
    GMapContext context;
    context.objectIndex = &index;
    GAIMap map(context, 0, "Bench", mapCells, mapCells);
    const float size = map.WorldWidth();
    // Both templates are declared after the map and so are destroyed before it. The objects made
    // from them must be gone by the end of Run, which the two closing loops see to.
    UnitTemplate unitTemplate;
    GProjectileObjectTemplate arrows("Bench-Arrow");
    // Unit positions and launches draw from this one fixed sequence, so changing unitCount also
    // changes every flight that follows.
    Lcg random{4242};
    std::vector<Unit*> units;
    for (uint32_t k = 0; k < unitCount; ++k) {
        auto* unit = new Unit(map, unitTemplate, k + 1, random.Next(size), random.Next(size),
                              static_cast<int32_t>(k % MapCellPlayerCount));
        // The unit is built directly and not through the map, so it is filed in its cell's list by
        // hand. The loop at the end of Run undoes this in the same way.
        unit->LinkToCell(*unit->CurrentCell);
        units.push_back(unit);
    }
    // Units hold ids 1 to 3,000, so projectiles start at 3,001. Replacements take new ids too and
    // none is used twice.
    uint32_t nextId = unitCount + 1;
    const auto launch = [&] {
        // The largest draw still rounds to a value below 3,000, so the index stays inside the
        // vector.
        const Unit& target = *units[static_cast<size_t>(random.Next(static_cast<float>(unitCount)))];
        const float angle = random.Next(6.2831855f);
        const float reach = 200.0f + random.Next(500.0f);
        // The start lies on a circle of 200 to 700 units around the target. With the target at
        // (1000, 1000), angle 0 and reach 450 it is (1450, 1000) at height 20, aimed at height 12,
        // the middle of the 24-high dome.
        const GVector3 from{target.x + reach * std::cos(angle), target.y + reach * std::sin(angle), 20.0f};
        auto* p = arrows.CreateFromWeapon(map, nextId++, from, {target.x, target.y, 12.0f}, {0, 0, 0}, 0);
        p->LinkToCell(*p->CurrentCell);
        return p;
    };
    std::vector<GProjectileObject*> flying;
    for (uint32_t k = 0; k < projectileCount; ++k)
        flying.push_back(launch());
    // This first update runs untimed, so settling the initial objects is not charged to the first
    // step.
    map.Update();

    double updateTime = 0, mapTime = 0, searchTime = 0;
    uint32_t removed = 0, hits = 0;
    for (uint32_t step = 0; step < steps; ++step) {
        const auto searchStart = std::chrono::steady_clock::now();
        for (GProjectileObject* p : flying) {
            // Projectiles that have already hit are skipped, yet the printed average still divides
            // by all 500.
            if (p->HasHit()) continue;
            // The search's results are put back after each call, so the real update below starts
            // from the same state and has to find the hit itself.
            const float hitAge = p->HitAge;
            const int32_t bone = p->HitBoneIndex;
            p->FindStepHit();
            p->HitAge = hitAge;
            p->HitBoneIndex = bone;
        }
        searchTime += Microseconds(std::chrono::steady_clock::now() - searchStart);

        const auto start = std::chrono::steady_clock::now();
        std::vector<size_t> done;
        for (size_t k = 0; k < flying.size(); ++k) {
            uint32_t hash = 0;
            const bool hadHit = flying[k]->HasHit();
            // A true result means the projectile is finished. Only its index is noted, which keeps
            // deletion and relaunch out of both timed sections.
            if (flying[k]->Update(0, {}, hash)) done.push_back(k);
            // A projectile stays in the list for some steps after its hit, so only the change from
            // no hit to hit is counted. That is why hadHit is read before Update.
            hits += !hadHit && flying[k]->HasHit();
        }
        updateTime += Microseconds(std::chrono::steady_clock::now() - start);
        const auto mapStart = std::chrono::steady_clock::now();
        map.Update();
        mapTime += Microseconds(std::chrono::steady_clock::now() - mapStart);
        // Each replacement takes over the slot of the one it follows, so the list stays at 500 and
        // the remaining indices in done stay valid. It gets its first update in the next step.
        for (size_t k : done) {
            map.DeleteObject(flying[k]);
            flying[k] = launch();
            ++removed;
        }
    }
    const double perStep = updateTime / steps;
    std::printf("projectiles %u, units %u, steps %u, hits %u, replaced %u\n", projectileCount, unitCount,
                steps, hits, removed);
    std::printf("flight and hit search: %.1f us per step, %.3f us per projectile\n", perStep,
                perStep / projectileCount);
    std::printf("hit search alone:      %.1f us per step, %.3f us per projectile\n", searchTime / steps,
                searchTime / steps / projectileCount);
    std::printf("map update:            %.1f us per step\n", mapTime / steps);
    std::printf(
        "target: flight and hit search of 500 projectiles under 1,000 us per step (4%% of a 25 ms step)\n");
    for (GProjectileObject* p : flying)
        map.DeleteObject(p);
    for (Unit* unit : units) {
        // The unit leaves its cell's list before it is freed; the other order would leave the list
        // referring to a dead object.
        unit->UnlinkFromCell(*unit->CurrentCell);
        delete unit;
    }
}

} // namespace

int main() {
    const test::ScopedTempFolder folder("qm-bench-projectiles-");
    const BenchEngine engine;
    BenchUnitServices services;
    // The installed pointer refers to a local object, so it is set before Run and cleared again
    // before services goes out of scope.
    test::InstallService(unit_services, &services);
    Run();
    test::InstallService(unit_services, nullptr);
    // Textures are released while engine still exists, since its destructor runs only when main
    // returns.
    Raster().textureManager.DeleteAll();
    return 0;
}
