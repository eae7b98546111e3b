// The scenario's map list as scripts see it: the MapList class (ScenarioMaps sets the global MapList).
#pragma once

class LuaState;

// Registers the class MapList (its tag goes to ScriptClassTags); part of the scenario's script set-up.
void RegisterMapListClass(LuaState& state);

// The get handler of MapList: a number k gives map k (truncated toward zero, from 1), a string the
// first map of that name, anything else nil; a scenario that is gone raises
// "Attempt to access MapList that no longer exists".
int LuaMapListGet(LuaState* state);
