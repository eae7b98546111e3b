// The unit services' slot and the path map's garrison test.
#include "map/g_unit_services.h"

#include "bindings/script_world.h"
#include "map/g_map_search_types.h"
#include "objects/g_map_object_base.h"
#include "script/state.h"

#include <limits>

// Defines the slot through which map code reaches the unit code, gives the base answers used when
// a service is not overridden, and tests garrison room through that slot.
constinit EngineService<GUnitServices> unit_services;

// Kept objects are packed in input order, so inside[i] and distances[i] belong together; with none
// kept, `widest` stays as handed in.
size_t GUnitServices::InsideCircle(std::span<GMapObjectBase* const> objects, float x, float y, float radius,
                                   GMapObjectBase** inside, float* distances, float& widest) {
    size_t n = 0;
    for (GMapObjectBase* object : objects) {
        if (!object->InsideCircle(x, y, radius)) continue;
        distances[n] = SquaredDistance(x, y, object->x, object->y);
        inside[n++] = object;
    }
    // The objects' own tests name no footprint.
    if (n != 0) widest = std::numeric_limits<float>::infinity();
    return n;
}

std::array<float, 2> GUnitServices::PositionEnd(const GMapObjectBase& creature) {
    return {creature.x, creature.y};
}

bool GarrisonHasRoom(uint32_t objectId, int32_t mode) {
    GUnitServices* services = UnitServices();
    if (!services) return false;
    ScriptWorld& world = EngineScriptWorld();
    if (!world.ScenarioLoaded()) return false;
    GMapObjectBase* object = world.FindObject(objectId);
    GUnitBI* unit = object ? object->As<GUnitBI>() : nullptr;
    if (!unit) return false;
    const GGarrisonRoom room = services->GarrisonRoom(*unit);
    // Called creatures take up room too: with 3 garrisoned, 2 called and both caps 5, mode 0 fails
    // (5 < 5), while other modes pass (3 < 5).
    if (mode == 0) return room.garrisoned + room.called < room.cap;
    return room.garrisoned < room.manualCap;
}

void GUnitServices::PushLauncherWeapon(LuaState& state, GMapObjectBase&) {
    state.PushNil();
}
