// What the map, the scenario and its players need of units, creatures and battalions, which live in
// folders above them: a unit as a map object, garrisons, idling and releasing, the reload event,
// battalions (making them, their members, IDs, templates and owners), population values and the
// step's unit work. The unit code provides the implementation through the engine globals.
#pragma once

#include "base/engine_service.h"
#include "bindings/g_map_location.h"
#include "map/g_fog_view.h"
#include "script/collector.h"
#include "userdata/g_data_value.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class GActionerTemplate;
struct GActionerTally;
class GAIMap;
class GBattalion;
struct GCreatureDest;
class GMapObjectBase;
class GMapObjectBaseTemplate;
class GScenario;
class GTexture;
class GUnitOrderQueue;
class GUnitBI;
class LuaState;

// One slot of a battalion formation: its offset in the battalion's own frame.
struct GFormationSlot {
    float x = 0.0f;
    float y = 0.0f;
};

struct GUnitPopulation {
    int32_t popValue = 0;
    int32_t popCapValue = 0;
};

// A unit's garrison: its length, the creatures called to it, and the template's two caps (the cap
// for calls and entries, and the cap for entries ordered by hand).
struct GGarrisonRoom {
    int64_t garrisoned = 0;
    int64_t called = 0;
    int64_t cap = 0;
    int64_t manualCap = 0;
};

// An actioner a selected unit shows, with how many of the selection show it. The unit code keeps its
// tally (on and off counts, icons, shared grey and red, sub-menus, gestation) and the entry's name.
struct GShownActioner {
    std::shared_ptr<GActionerTemplate> actioner;
    uint32_t count = 0;
    std::string name;
    std::shared_ptr<GActionerTally> tally;
};
// By name, in byte order.
using GShownActioners = std::map<std::string, GShownActioner>;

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
    // The corpse of a unit of the template, restored from a save; not yet linked into its cell.
    virtual GMapObjectBase* MakeDeadObject(GAIMap& /*map*/, GMapObjectBaseTemplate& /*objectTemplate*/,
                                           uint32_t /*id*/, const GMapLocation& /*location*/, float /*hover*/,
                                           const std::array<float, 3>& /*forward*/,
                                           const std::array<float, 3>& /*up*/, int32_t /*player*/) {
        return nullptr;
    }

    // The unit as the map object it is (its ID, template and owning player).
    virtual GMapObjectBase& UnitObject(GUnitBI& unit) = 0;
    virtual uint32_t BattalionID(const GBattalion&) { return 0; }
    virtual GMapObjectBaseTemplate* BattalionTemplate(const GBattalion&) { return nullptr; }
    // The owner of the battalion's first member (lowest member ID); 0 without members.
    virtual int32_t BattalionOwner(const GBattalion&) { return 0; }
    // PopValue and PopCapValue of a unit or battalion template; zeros for other templates.
    virtual GUnitPopulation Population(const GMapObjectBaseTemplate&) { return {}; }
    // Adds delta to the template's count of live units of one player (0 to 8).
    virtual void CountForPlayer(GMapObjectBaseTemplate&, uint32_t, int32_t) {}
    virtual GGarrisonRoom GarrisonRoom(GUnitBI&) { return {}; }
    // The step's unit work: the unit orders queued since the last step (first thing of a step with
    // unit AI on), and a battalion's heartbeat with the main script state (every 4th step).
    virtual void ProcessQueuedUnitOrders(GScenario&) {}
    // Serves the scenario's queue of unit orders (what the players' orders put in); orders left over
    // wait for the next step. By default the form above, after which the queue is emptied.
    virtual void ProcessUnitOrderQueue(GScenario& scenario, GUnitOrderQueue& queue);
    virtual void HeartBeat(GBattalion&, LuaState&) {}
    // A creature's or a battalion's order was queued: no automatic targets until it is carried out,
    // and the creature takes the order's formation ID.
    virtual void TakeQueuedOrder(GMapObjectBase& /*creature*/, uint32_t /*formationID*/) {}
    virtual void TakeQueuedBattalionOrder(GBattalion&) {}

    // What the map's searches and place finding read of units and creatures.
    // max(scale x, scale y) x the template's CollisionRadius, and the same with its PathingRadius.
    virtual float CollisionRadius(const GMapObjectBase&) { return 0.0f; }
    virtual float PathingRadius(const GMapObjectBase&) { return 0.0f; }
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

    // What a player's selection, groups and orders read and do.
    // GBattalion::HasLivingMember and HasGarrisonedMember.
    virtual bool BattalionHasLivingMember(const GBattalion&) { return false; }
    virtual bool BattalionHasGarrisonedMember(const GBattalion&) { return false; }
    // The member with the lowest ID; null without members.
    virtual GMapObjectBase* BattalionFirstMember(const GBattalion&) { return nullptr; }
    // GBattalion::GetAverageLocation and GetFormationRadius.
    virtual GMapLocation BattalionAverageLocation(const GBattalion&) { return {}; }
    virtual float BattalionFormationRadius(const GBattalion&) { return 0.0f; }
    // A unit template's HasSingularInterface flag.
    virtual bool HasSingularInterface(const GMapObjectBaseTemplate&) { return false; }
    // A creature template's FormationSpacing (0 when unset) and the larger of a creature's x and y scale.
    virtual float FormationSpacing(const GMapObjectBaseTemplate&) { return 0.0f; }
    virtual float LargerScale(const GMapObjectBase&) { return 1.0f; }
    // Scales a unit object so its collision footprint covers width by length (x and y scale, z their
    // mean); any other object keeps its scale.
    virtual void ScaleToCover(GMapObjectBase& /*object*/, float /*width*/, float /*length*/) {}
    // HitPoints and HitPointCap of a BI; a creature's fatigue and fatigue cap.
    virtual std::array<int32_t, 2> HitPoints(const GMapObjectBase&) { return {0, 0}; }
    virtual std::array<float, 2> Fatigue(const GMapObjectBase&) { return {0.0f, 0.0f}; }
    // GBattalion::GetHealthPercent and GetFatiguePercent, as fractions.
    virtual float BattalionHealth(const GBattalion&) { return 0.0f; }
    virtual float BattalionFatigue(const GBattalion&) { return 0.0f; }
    // A building's rally point.
    virtual void SetRallyPoint(GMapObjectBase& /*building*/, const GMapLocation&) {}
    // A creature's Stance, and GBattalion::SetStance.
    virtual void SetStance(GMapObjectBase& /*creature*/, int32_t) {}
    virtual void SetBattalionStance(GBattalion&, int32_t) {}
    // GUnitBuilding::RemoveGestatingUnit.
    virtual void RemoveGestatingUnit(GMapObjectBase& /*building*/, const std::string& /*templateName*/) {}
    // GUnitBI::CallOnSpeak with the main script state.
    virtual void CallOnSpeak(GMapObjectBase& /*unit*/, int32_t /*code*/) {}
    // Whether the unit template has an actioner of that name (GUnitBITemplate::FindActioner).
    virtual bool HasActioner(const GMapObjectBaseTemplate&, const std::string&) { return false; }
    // GUnitBI::CallActionerPressed and GBattalion::ActionerPressed: the press handler of the named
    // actioner with the unit and the arguments at stack indexes first to last of the main state.
    virtual void ActionerPressed(GMapObjectBase& /*unit*/, const std::string& /*name*/, int /*first*/,
                                 int /*last*/) {}
    virtual void BattalionActionerPressed(GBattalion&, const std::string& /*name*/, int /*first*/,
                                          int /*last*/) {}
    // Calls f with each member of the battalion, lowest ID first.
    virtual void ForEachBattalionMember(const GBattalion&,
                                        const std::function<void(GMapObjectBase&)>& /*f*/) {}
    // A building's rally point; negative coordinates or level mean none.
    virtual GMapLocation RallyPoint(const GMapObjectBase& /*building*/) { return {-1.0f, -1.0f, -1}; }
    // Where a creature is going (x, y, walk level); false when it has no destination.
    virtual bool CurrentDestination(const GMapObjectBase& /*creature*/, GMapLocation& /*out*/) {
        return false;
    }
    // The formation ID the creature took with its last task order.
    virtual uint32_t FormationID(const GMapObjectBase& /*creature*/) { return 0; }
    // A unit template's TargetIncludeSubTypes and TargetExcludeSubTypes masks.
    virtual std::array<uint32_t, 2> TargetSubTypes(const GMapObjectBaseTemplate&) {
        return {0u, 0xFFFFFFFFu};
    }
    // A unit template's Icon texture; null when it has none.
    virtual GTexture* Icon(const GMapObjectBaseTemplate&) { return nullptr; }

    // What the interface tables read of the selection.
    // GUnitBI::GetStatTable: runs the template's GetStatTable with the unit, the table held by the
    // reference (made when it holds none) and the position, then copies its number, boolean and
    // string entries under string or number keys into the values.
    virtual void GetStatTable(GMapObjectBase& /*unit*/, std::map<std::string, GDataValue>& /*values*/,
                              CLuaObjectRef& /*statTable*/, int32_t /*position*/) {}
    // The actioners a unit or battalion shows, added to the map by name, counting duplicates.
    virtual void CollectShownActioners(GMapObjectBase& /*unit*/, GShownActioners& /*out*/) {}
    virtual void CollectBattalionActioners(GBattalion&, GShownActioners& /*out*/) {}
    // GActionerTemplate::BuildInterfaceTable and BuildInterfaceTableWithGestation: push one table.
    virtual void PushActionerTable(LuaState& state, const GShownActioner&, uint32_t /*textureClassTag*/);
    virtual void PushActionerTableWithGestation(LuaState& state, const GShownActioner&);
    // GUnitBuilding::BuildGestationTable: adds the building's production rows to the table on top of
    // the stack, adds to the running count; true when the building had anything queued.
    virtual bool BuildGestationTable(GMapObjectBase& /*building*/, LuaState& /*state*/,
                                     uint32_t /*textureClassTag*/, int32_t& /*count*/,
                                     int32_t /*buildingNumber*/) {
        return false;
    }
    // GBattalion::GetAveragePosition: the members' average x, y and elevation.
    virtual std::array<float, 3> BattalionAveragePosition(const GBattalion&) { return {0.0f, 0.0f, 0.0f}; }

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
