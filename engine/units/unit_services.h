// The unit services of the map, implemented by the unit code: a unit's garrison, corpses, sizes,
// targeting and projectile hits; creature behaviour through the creature hooks.
#pragma once

#include "map/g_unit_services.h"

// Lets map code work with units through the GUnitServices interface without knowing the unit
// classes. Most calls take the map's base types, and the implementation finds the unit type behind
// them. Calls about idling, leaving a garrison, attack targets and destinations go on to the
// creature hooks, and do nothing or give null while there are none. The class has no fields of its
// own.
class GUnitServicesForUnits : public GUnitServices {
public:
    bool AddToGarrison(GMapObjectBase& unit, GMapObjectBase& creature, uint32_t sceneIndex) override;
    const char* GarrisonRefusal(GMapObjectBase& unit, GMapObjectBase& creature) override;
    void Idle(GMapObjectBase& creature) override;
    GMapObjectBase* AttackTarget(GMapObjectBase& creature) override;
    void Ungarrison(GMapObjectBase& creature) override;
    void RaiseReload(GMapObjectBase& object) override;
    // Gives null when the template is not a unit template, so the result must be tested before
    // use.
    GMapObjectBase* MakeDeadObject(GAIMap& map, GMapObjectBaseTemplate& objectTemplate, uint32_t id,
                                   const GMapLocation& location, float hover,
                                   const std::array<float, 3>& forward, const std::array<float, 3>& up,
                                   int32_t player) override;
    // Takes a GUnitBI directly, so the caller has to settle the object's type beforehand.
    GGarrisonRoom GarrisonRoom(GUnitBI& unit) override;
    float CollisionRadius(const GMapObjectBase& object) override;
    size_t InsideCircle(std::span<GMapObjectBase* const> objects, float x, float y, float radius,
                        GMapObjectBase** inside, float* distances, float& widest) override;
    size_t InsideCircle(std::span<GMapObjectBase* const> objects,
                        std::span<const GCellCreatureRecord> records, float x, float y, float radius,
                        GMapObjectBase** inside, float* distances, float& widest) override;
    void ScaleToCover(GMapObjectBase& object, float width, float length) override;
    int32_t Diplomacy(int32_t player, int32_t other) override;
    bool CanAutoTarget(GMapObjectBase& unit, GMapObjectBase& candidate) override;
    bool IsResourceDropOff(const GMapObjectBaseTemplate& objectTemplate, uint32_t resource) override;
    // Null for an object that is not a creature as well as for absent hooks.
    const GCreatureDest* DestinationOf(const GMapObjectBase& creature) override;
    void ReleaseCalledCreature(GMapObjectBase& unit, uint32_t creatureId) override;
    std::array<int32_t, 2> HitPoints(const GMapObjectBase& object) override;
    GFogUnitView FogUnitView(const GMapObjectBase& unit) override;
    bool ProjectileTarget(const GMapObjectBase& unit, GProjectileTargetShape& out) override;
    // The target is a pointer, unlike the launcher and the projectile, so it is the one argument
    // that can be null.
    void ProjectileHit(GMapObjectBase& launcher, GMapObjectBase& projectile, GMapObjectBase* target) override;
    bool ProjectileDefence(const GMapObjectBase& target, int32_t& defence) override;
    void PushLauncherWeapon(LuaState& state, GMapObjectBase& launcher) override;
};
