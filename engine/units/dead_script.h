// The DeadObject script class: corpses' resources, animation, transparency, state and children, and
// the members their save lines assign.
#pragma once

class LuaState;

// Runs after LuaSetUp_MapObjectBase, LuaSetUp_StaticModeled and LuaSetUp_BI, whose tables it reads.
void LuaSetUp_Dead(LuaState& state);
