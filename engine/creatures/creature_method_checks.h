// The argument checks the CreatureObject methods share: the self argument and the optional ones.
#pragma once

class GUnitCreature;
class LuaState;

// Self as a live creature (else the self-type error naming CreatureObject), then exactly `count`
// arguments after it, or at least that many.
GUnitCreature& LuaCheckCreatureSelf(LuaState& state, int count);
GUnitCreature& LuaCheckCreatureSelfAtLeast(LuaState& state, int count);
// Self only, for methods whose counts have two forms.
GUnitCreature& LuaCheckCreatureSelfOnly(LuaState& state);
// Whether the argument in the slot (self is slot 0) is given and not nil.
bool LuaArgumentPresent(LuaState& state, int slot);
