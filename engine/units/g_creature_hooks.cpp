// The creature hooks' slot and the answers of a world without creature weapons.
#include "units/g_creature_hooks.h"

#include "script/state.h"

constinit EngineService<GCreatureHooks> creature_hooks;

void GCreatureHooks::PushCurrentWeapon(LuaState& state, GMapObjectBase&) {
    state.PushNil();
}
