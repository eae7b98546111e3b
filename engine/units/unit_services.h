// The unit services of the map and the scenario, implemented by the unit code: what a unit is, its
// garrison, its population values and its targeting; creature behaviour through the creature hooks.
#pragma once

#include "map/g_unit_services.h"

class GUnitServicesForUnits : public GUnitServices {
public:
    bool AddToGarrison(GMapObjectBase& unit, GMapObjectBase& creature, uint32_t sceneIndex) override;
    const char* GarrisonRefusal(GMapObjectBase& unit, GMapObjectBase& creature) override;
    void Idle(GMapObjectBase& creature) override;
    GMapObjectBase* AttackTarget(GMapObjectBase& creature) override;
    void Ungarrison(GMapObjectBase& creature) override;
    void RaiseReload(GMapObjectBase& object) override;
    GMapObjectBase* MakeDeadObject(GAIMap& map, GMapObjectBaseTemplate& objectTemplate, uint32_t id,
                                   const GMapLocation& location, float hover,
                                   const std::array<float, 3>& forward, const std::array<float, 3>& up,
                                   int32_t player) override;
    GMapObjectBase& UnitObject(GUnitBI& unit) override;
    GUnitPopulation Population(const GMapObjectBaseTemplate& objectTemplate) override;
    void CountForPlayer(GMapObjectBaseTemplate& objectTemplate, uint32_t player, int32_t delta) override;
    GGarrisonRoom GarrisonRoom(GUnitBI& unit) override;
    float CollisionRadius(const GMapObjectBase& object) override;
    void ScaleToCover(GMapObjectBase& object, float width, float length) override;
    int32_t Diplomacy(int32_t player, int32_t other) override;
    bool CanAutoTarget(GMapObjectBase& unit, GMapObjectBase& candidate) override;
    bool IsResourceDropOff(const GMapObjectBaseTemplate& objectTemplate, uint32_t resource) override;
    const GCreatureDest* DestinationOf(const GMapObjectBase& creature) override;
    void ReleaseCalledCreature(GMapObjectBase& unit, uint32_t creatureId) override;
    bool HasSingularInterface(const GMapObjectBaseTemplate& objectTemplate) override;
    std::array<int32_t, 2> HitPoints(const GMapObjectBase& object) override;
    void CallOnSpeak(GMapObjectBase& unit, int32_t code) override;
    bool HasActioner(const GMapObjectBaseTemplate& objectTemplate, const std::string& name) override;
    void ActionerPressed(GMapObjectBase& unit, const std::string& name, int first, int last) override;
    std::array<uint32_t, 2> TargetSubTypes(const GMapObjectBaseTemplate& objectTemplate) override;
    GTexture* Icon(const GMapObjectBaseTemplate& objectTemplate) override;
    void GetStatTable(GMapObjectBase& unit, std::map<std::string, GDataValue>& values,
                      CLuaObjectRef& statTable, int32_t position) override;
    void CollectShownActioners(GMapObjectBase& unit, GShownActioners& out) override;
    void PushActionerTable(LuaState& state, const GShownActioner& shown, uint32_t textureClassTag) override;
    void PushActionerTableWithGestation(LuaState& state, const GShownActioner& shown) override;
    void SetRallyPoint(GMapObjectBase& building, const GMapLocation& location) override;
    void RemoveGestatingUnit(GMapObjectBase& building, const std::string& actionerName) override;
    GMapLocation RallyPoint(const GMapObjectBase& building) override;
    bool BuildGestationTable(GMapObjectBase& building, LuaState& state, uint32_t textureClassTag,
                             int32_t& count, int32_t buildingNumber) override;
    GFogUnitView FogUnitView(const GMapObjectBase& unit) override;
    bool ProjectileTarget(const GMapObjectBase& unit, GProjectileTargetShape& out) override;
    void ProjectileHit(GMapObjectBase& launcher, GMapObjectBase& projectile, GMapObjectBase* target) override;
    bool ProjectileDefence(const GMapObjectBase& target, int32_t& defence) override;
    void PushLauncherWeapon(LuaState& state, GMapObjectBase& launcher) override;
};
