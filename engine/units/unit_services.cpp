// The unit services for the map and the scenario.
#include "units/unit_services.h"
#include "units/g_dead_object.h"
#include "units/g_unit_object_template.h"

#include "base/engine_settings.h"
#include "map/g_creature_dest.h"
#include "script/state.h"
#include "units/g_creature_hooks.h"
#include "units/g_unit_bi.h"
#include "units/g_unit_bi_template.h"
#include "units/g_unit_world.h"

// Answers the map's questions about units by casting the object it is given to the unit type that
// holds the answer, and passes creature behaviour on to the creature hooks. An object of another
// kind, or absent hooks, gives a neutral result such as false, null or zero rather than an error,
// so callers need not test the kind first. Nothing is stored here: the state lives in the units,
// their templates, the hooks and the unit world.
bool GUnitServicesForUnits::AddToGarrison(GMapObjectBase& unit, GMapObjectBase& creature,
                                          uint32_t sceneIndex) {
    GUnitBI* bi = unit.As<GUnitBI>();
    return bi && creature.Is(GObjectKind::Creature) && bi->AddToGarrison(creature, sceneIndex);
}

// Null is also the answer for an object that is not a GUnitBI, for which AddToGarrison returns
// false, so null alone does not promise that adding will succeed.
const char* GUnitServicesForUnits::GarrisonRefusal(GMapObjectBase& unit, GMapObjectBase& creature) {
    GUnitBI* bi = unit.As<GUnitBI>();
    return bi ? bi->GarrisonRefusal(creature) : nullptr;
}

void GUnitServicesForUnits::Idle(GMapObjectBase& creature) {
    if (GCreatureHooks* hooks = CreatureHooks()) hooks->Idle(creature);
}

void GUnitServicesForUnits::Ungarrison(GMapObjectBase& creature) {
    if (GCreatureHooks* hooks = CreatureHooks()) hooks->Ungarrison(creature);
}

void GUnitServicesForUnits::RaiseReload(GMapObjectBase& object) {
    GUnitObject* unit = object.As<GUnitObject>();
    // The handler runs in the main script state, so nothing is raised while that state does not
    // exist or unit AI is switched off.
    if (!unit || !engine_settings->unitAIEnabled || !LuaEngineMainState) return;
    // The handler comes from the unit's template, so units of one template share it.
    unit->CallEventHandler(*LuaEngineMainState, "OnReload", unit->UnitTemplate().OnReload);
}

GMapObjectBase* GUnitServicesForUnits::AttackTarget(GMapObjectBase& creature) {
    GCreatureHooks* hooks = CreatureHooks();
    return hooks ? hooks->AttackTarget(creature) : nullptr;
}

GGarrisonRoom GUnitServicesForUnits::GarrisonRoom(GUnitBI& unit) {
    const GUnitBITemplate& t = unit.BITemplate();
    // Sums the called slots over the map's values: entries worth 2 and 3 give 5. They are reported
    // apart from the creatures already in GarrisonList.
    int64_t called = 0;
    for (const auto& entry : unit.GarrisonCalledSlots)
        called += entry.second;
    // The result is filled by position, so this order must follow the declaration of
    // GGarrisonRoom.
    return {static_cast<int64_t>(unit.GarrisonList.size()), called, t.GarrisonCap, t.GarrisonManualCap};
}

// An object that is not a unit counts as a point, with radius 0.
float GUnitServicesForUnits::CollisionRadius(const GMapObjectBase& object) {
    const GUnitObject* unit = object.As<GUnitObject>();
    return unit ? unit->GetCollisionRadius() : 0.0f;
}

size_t GUnitServicesForUnits::InsideCircle(std::span<GMapObjectBase* const> objects, float x, float y,
                                           float radius, GMapObjectBase** inside, float* distances,
                                           float& widest) {
    return GUnitObject::KeepInsideCircle(objects, x, y, radius, inside, distances, widest);
}

size_t GUnitServicesForUnits::InsideCircle(std::span<GMapObjectBase* const> objects,
                                           std::span<const GCellCreatureRecord> records, float x, float y,
                                           float radius, GMapObjectBase** inside, float* distances,
                                           float& widest) {
    return GUnitObject::KeepInsideCircle(objects, records, x, y, radius, inside, distances, widest);
}

// A rectangle footprint covers 2 x width by 2 x length; any other covers 2 x radius each way.
void GUnitServicesForUnits::ScaleToCover(GMapObjectBase& object, float width, float length) {
    GUnitObject* unit = object.As<GUnitObject>();
    if (!unit) return;
    const GUnitObjectTemplate& unitTemplate = unit->UnitTemplate();
    const bool rectangle = unitTemplate.CollisionShape == GCollisionShape::Rectangle;
    const float a = rectangle ? unitTemplate.CollisionWidth : unitTemplate.CollisionRadius;
    const float b = rectangle ? unitTemplate.CollisionLength : unitTemplate.CollisionRadius;
    // A rectangle with CollisionWidth 2 and CollisionLength 3, asked to cover 8 by 6, gets 8 / 4 =
    // 2 and 6 / 6 = 1, and the third factor is their mean, 1.5. The sizes come from the template
    // and not from the unit's present scale, so repeating the call gives the same factors.
    const float scaleX = width / (2.0f * a);
    const float scaleY = length / (2.0f * b);
    unit->SetScale(scaleX, scaleY, (scaleX + scaleY) / 2.0f);
}

GMapObjectBase* GUnitServicesForUnits::MakeDeadObject(GAIMap& map, GMapObjectBaseTemplate& objectTemplate,
                                                      uint32_t id, const GMapLocation& location, float hover,
                                                      const std::array<float, 3>& forward,
                                                      const std::array<float, 3>& up, int32_t player) {
    // The map admits unit templates only.
    if (!objectTemplate.Is(GObjectKind::UnitObject)) return nullptr;
    // The kind test above is what makes this static_cast valid. No pointer to the new object is
    // kept here; the caller gets the sole one this function returns.
    return new GDeadObject(map, static_cast<GUnitObjectTemplate&>(objectTemplate), id, location, hover,
                           forward, up, player);
}

int32_t GUnitServicesForUnits::Diplomacy(int32_t player, int32_t other) {
    return UnitWorld().Relation(player, other);
}

bool GUnitServicesForUnits::CanAutoTarget(GMapObjectBase& unit, GMapObjectBase& candidate) {
    const GUnitBI* attacker = unit.As<GUnitBI>();
    const GUnitBI* target = candidate.As<GUnitBI>();
    // Both objects must be GUnitBI, and the question is put to the attacker, so swapping the
    // arguments asks something else.
    return attacker && target && attacker->CanAutoTarget(*target);
}

bool GUnitServicesForUnits::IsResourceDropOff(const GMapObjectBaseTemplate& objectTemplate,
                                              uint32_t resource) {
    const GUnitBITemplate* t = objectTemplate.As<GUnitBITemplate>();
    // The bound is tested before the element is read: with 3 entries, resource 2 is looked up and
    // 3 gives false.
    return t && resource < t->ResourceDropOff.size() && t->ResourceDropOff[resource];
}

const GCreatureDest* GUnitServicesForUnits::DestinationOf(const GMapObjectBase& creature) {
    GCreatureHooks* hooks = CreatureHooks();
    // Destination takes a non-const object, hence the cast; the hooks and the creature kind are
    // tested before it is reached.
    return hooks && creature.Is(GObjectKind::Creature)
               ? hooks->Destination(const_cast<GMapObjectBase&>(creature))
               : nullptr;
}

void GUnitServicesForUnits::ReleaseCalledCreature(GMapObjectBase& unit, uint32_t creatureId) {
    if (GUnitBI* bi = unit.As<GUnitBI>()) bi->EraseCalledCreature(creatureId);
}

// Gives the current points first and the cap second. Anything but a GUnitBI gives 0 and 0, so a
// caller that divides by the cap must test it for zero.
std::array<int32_t, 2> GUnitServicesForUnits::HitPoints(const GMapObjectBase& object) {
    const GUnitBI* unit = object.As<GUnitBI>();
    return unit ? std::array<int32_t, 2>{unit->HitPoints, unit->HitPointCap} : std::array<int32_t, 2>{0, 0};
}

