// The unit world's slot, and the world without players that stands in when it is empty.
#include "units/g_unit_world.h"

constinit EngineService<GUnitWorld> unit_world;

GUnitWorld& UnitWorld() {
    static GUnitWorld none;
    GUnitWorld* world = unit_world.get();
    return world ? *world : none;
}
