// The building script classes: BuildingObjectTemplate (building templates), BuildingObject
// (buildings) and the building template constructor.
#pragma once

class LuaState;

// Runs after LuaSetUp_BI, whose classes it inherits.
void LuaSetUp_Building(LuaState& state);
