// The ChildModeledObject script class: the members and methods of child meshes.
#pragma once

class LuaState;

// Registers the class and keeps its tag in UnitScriptClasses; after LuaSetUp_StaticModeled, whose
// resource-list classes its members hand out.
void LuaSetUp_ChildModeled(LuaState& state);
