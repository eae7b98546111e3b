// The self and optional-argument checks of the CreatureObject methods.
#include "creatures/creature_method_checks.h"

#include "bindings/script_class_tags.h"
#include "bindings/script_world.h"
#include "creatures/g_unit_creature.h"
#include "script/state.h"

// Validates the self argument and argument counts for script methods. The two counted checks run
// the self check first, so a bad self is reported before a wrong count. Self is resolved through
// its tag and then its ID on every call.
GUnitCreature& LuaCheckCreatureSelfOnly(LuaState& state) {
    const LuaValue self = state.ValueAt(1);
    GMapObjectBase* object = IsScriptClassTag(self.tag, ScriptClassTags.creatureObject)
                                 ? EngineScriptWorld().FindObject(self.payload)
                                 : nullptr;
    GUnitCreature* creature = object ? object->As<GUnitCreature>() : nullptr;
    // The dereference below relies on SelfTypeError not returning.
    if (!creature) state.SelfTypeError("CreatureObject");
    return *creature;
}

GUnitCreature& LuaCheckCreatureSelf(LuaState& state, int count) {
    GUnitCreature& creature = LuaCheckCreatureSelfOnly(state);
    // Self takes one place in the frame, so a count of 2 expects 3 values.
    state.CheckArgCount(count + 1, count);
    return creature;
}

GUnitCreature& LuaCheckCreatureSelfAtLeast(LuaState& state, int count) {
    GUnitCreature& creature = LuaCheckCreatureSelfOnly(state);
    state.CheckMinArgCount(count + 1, count);
    return creature;
}

bool LuaArgumentPresent(LuaState& state, int slot) {
    // Slot 3 is read at position 4, so the frame must hold at least 4 values.
    return slot < state.FrameCount() && !state.IsNil(slot + 1);
}
