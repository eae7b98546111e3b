// What the map and the map objects need of units, creatures and battalions, which live in folders
// above them: garrisons, idling and releasing, the reload event, battalions made and joined, what
// the searches read, and projectile hits. The unit code provides the implementation through the
// engine globals; the scenario, above the unit code, calls units and battalions directly.
#pragma once

#include "base/engine_service.h"
#include "bindings/g_map_location.h"
#include "map/g_fog_view.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class GAIMap;
class GBattalion;
struct GCellCreatureRecord;
struct GCreatureDest;
class GMapObjectBase;
class GMapObjectBaseTemplate;
class GUnitBI;
class LuaState;

// One slot of a battalion formation: its offset in the battalion's own frame.
struct GFormationSlot {
    float x = 0.0f;
    float y = 0.0f;
};

// A unit's garrison: its length, the creatures called to it, and the template's two caps (the cap
// for calls and entries, and the cap for entries ordered by hand).
struct GGarrisonRoom {
    int64_t garrisoned = 0;
    int64_t called = 0;
    int64_t cap = 0;
    int64_t manualCap = 0;
};

// What a projectile's hit search tests of a unit, in world units: a box standing on the base turned
// to the unit's facing (the template's rectangular collision shape), else a dome of the radius.
struct GProjectileTargetShape {
    bool box = false;
    float radius = 0.0f;
    float height = 0.0f;
    float halfLength = 0.0f;
    float halfWidth = 0.0f;
    float offsetAlong = 0.0f;
    float offsetAcross = 0.0f;
    float cosTurn = 1.0f;
    float sinTurn = 0.0f;
};

class GUnitServices {
public:
    virtual ~GUnitServices() = default;
    // The answers below are those of a world without units: nothing made, nothing found.
    // GUnitBI::AddToGarrison; false when the BI refuses.
    virtual bool AddToGarrison(GMapObjectBase&, GMapObjectBase&, uint32_t) { return false; }
    // GUnitBI::GarrisonRefusal: why the unit may not hold the creature, or null.
    virtual const char* GarrisonRefusal(GMapObjectBase&, GMapObjectBase&) { return nullptr; }
    // GUnitCreature::Idle with the main script state.
    virtual void Idle(GMapObjectBase&) {}
    // GUnitCreature::Ungarrison.
    virtual void Ungarrison(GMapObjectBase&) {}
    // Raises a unit's OnReload when the setting EnableUnitAI is on; nothing for other kinds.
    virtual void RaiseReload(GMapObjectBase&) {}

    // Battalions, given a template of the Battalion kind. The map treats a battalion as an opaque
    // handle: its member creatures own it, the map only passes it on.
    // A new battalion of the map's scenario, with a fresh object ID of its own.
    virtual std::shared_ptr<GBattalion> CreateBattalion(GAIMap&, GMapObjectBaseTemplate&, int32_t) {
        return nullptr;
    }
    // A battalion under a saved ID.
    virtual std::shared_ptr<GBattalion> CreateBattalionWithID(GAIMap&, GMapObjectBaseTemplate&, uint32_t,
                                                              int32_t) {
        return nullptr;
    }
    // The template's InitialMemberCap.
    virtual int32_t InitialMemberCap(GMapObjectBaseTemplate&) { return 0; }
    // The template's formation, first slots first; read after a battalion of it was made, which
    // shapes the formation.
    virtual std::vector<GFormationSlot> FormationSlots(GMapObjectBaseTemplate&) { return {}; }
    // Enters the creature into the battalion's members under its ID and makes the battalion the
    // creature's own (shared), replacing the creature's previous battalion.
    virtual void AddMember(const std::shared_ptr<GBattalion>&, GMapObjectBase&) {}
    // The creature's battalion with its ID; null when it belongs to none.
    virtual GBattalion* BattalionOf(GMapObjectBase&, uint32_t&) { return nullptr; }
    virtual uint32_t BattalionID(const GBattalion&) { return 0; }
    // The corpse of a unit of the template, restored from a save; not yet linked into its cell.
    virtual GMapObjectBase* MakeDeadObject(GAIMap& /*map*/, GMapObjectBaseTemplate& /*objectTemplate*/,
                                           uint32_t /*id*/, const GMapLocation& /*location*/, float /*hover*/,
                                           const std::array<float, 3>& /*forward*/,
                                           const std::array<float, 3>& /*up*/, int32_t /*player*/) {
        return nullptr;
    }

    // Scales a unit object so its collision footprint covers width by length (x and y scale, z their
    // mean); any other object keeps its scale.
    virtual void ScaleToCover(GMapObjectBase& /*object*/, float /*width*/, float /*length*/) {}
    // A unit's garrison, for the path map's garrison test.
    virtual GGarrisonRoom GarrisonRoom(GUnitBI&) { return {}; }

    // What the map's searches and place finding read of units and creatures.
    // max(scale x, scale y) x the template's CollisionRadius, and the same with its PathingRadius.
    virtual float CollisionRadius(const GMapObjectBase&) { return 0.0f; }
    virtual float PathingRadius(const GMapObjectBase&) { return 0.0f; }
    // Writes to `inside`, in their order, the objects whose InsideCircle takes the circle and answers
    // how many, and to `distances` the SquaredDistance(x, y, object x, object y) of each; both have
    // room for all of them. One call for a cell's list, so that the unit code tests its units without
    // a virtual call each. Raises `widest` to at least the footprint radius of every object kept
    // (infinity when one is not known): a circle of radius r >= 0 around a point reaches a kept object
    // only when the object's squared distance from the point lies below (widest + r)², computed in
    // floats.
    virtual size_t InsideCircle(std::span<GMapObjectBase* const> objects, float x, float y, float radius,
                                GMapObjectBase** inside, float* distances, float& widest);
    // The same answers for a run of a cell's creature listing, `records` at the same places holding
    // their cell records (g_map_cell_points.h), which the unit code tests instead of the objects. The
    // base tests the objects.
    virtual size_t InsideCircle(std::span<GMapObjectBase* const> objects,
                                std::span<const GCellCreatureRecord> records, float x, float y, float radius,
                                GMapObjectBase** inside, float* distances, float& widest) {
        (void)records;
        return InsideCircle(objects, x, y, radius, inside, distances, widest);
    }
    // The diplomacy of one player (0 to 8) toward another: DiplomacyEnemy, DiplomacyAlly or another.
    virtual int32_t Diplomacy(int32_t /*player*/, int32_t /*other*/) { return DiplomacyNeutral; }
    // GUnitBI::CanAutoTarget of the searching unit.
    virtual bool CanAutoTarget(GMapObjectBase& /*unit*/, GMapObjectBase& /*candidate*/) { return false; }
    // The unit a creature is attacking; null when none.
    virtual GMapObjectBase* AttackTarget(GMapObjectBase&) { return nullptr; }
    // Where a creature's current move ends.
    virtual std::array<float, 2> PositionEnd(const GMapObjectBase& creature);
    // The fog-of-war view values of a BI, building or creature. The eight fog workers ask at once,
    // so it only reads.
    virtual GFogUnitView FogUnitView(const GMapObjectBase&) { return {}; }
    // Whether a unit template takes resource 0-15 in.
    virtual bool IsResourceDropOff(const GMapObjectBaseTemplate&, uint32_t /*resource*/) { return false; }
    // The creature's own destination; null when it has none.
    virtual const GCreatureDest* DestinationOf(const GMapObjectBase&) { return nullptr; }
    // Takes every entry of the creature's ID out of the BI's called-creature set.
    virtual void ReleaseCalledCreature(GMapObjectBase& /*unit*/, uint32_t /*creatureId*/) {}
    // Whether the creature is on its way somewhere.
    virtual bool IsMoving(const GMapObjectBase&) { return false; }
    // HitPoints and HitPointCap of a BI.
    virtual std::array<int32_t, 2> HitPoints(const GMapObjectBase&) { return {0, 0}; }

    // The collision shape a projectile tests; false for an object that offers none.
    virtual bool ProjectileTarget(const GMapObjectBase& /*unit*/, GProjectileTargetShape& /*out*/) {
        return false;
    }
    // A hit of a creature's projectile: the launcher's current weapon resolves it (its damage roll or
    // its script event); target is the unit struck, or null.
    virtual void ProjectileHit(GMapObjectBase& /*launcher*/, GMapObjectBase& /*projectile*/,
                               GMapObjectBase* /*target*/) {}
    // A BI's DefenceRating plus its projectile DefenceBonus; false for an object that is no BI.
    virtual bool ProjectileDefence(const GMapObjectBase& /*target*/, int32_t& /*defence*/) { return false; }
    // Pushes the launcher's current weapon as a Weapon script value; nil without one.
    virtual void PushLauncherWeapon(LuaState& state, GMapObjectBase& launcher);

    static constexpr int32_t DiplomacyEnemy = 0;
    static constexpr int32_t DiplomacyNeutral = 1;
    static constexpr int32_t DiplomacyAlly = 2;
};

// Empty while no unit code provides its services: then no unit or battalion exists, so garrison
// entries idle nothing, exits release nothing, no reload event is raised, no battalion is made and
// the operations that need units do nothing.
extern EngineService<GUnitServices> unit_services;
inline GUnitServices* UnitServices() {
    return unit_services.get();
}

// The path map's garrison test: the unit with that ID among the objects scripts see. Mode 0:
// garrisoned + called < cap; any other mode: garrisoned < manual cap. False without a scenario, for
// an unknown ID and for an object that is no unit.
bool GarrisonHasRoom(uint32_t objectId, int32_t mode);
