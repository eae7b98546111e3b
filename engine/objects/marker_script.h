// The script classes MarkerObject and MarkerObjectTemplate, and the global NewMarkerObjectTemplate.
#pragma once

class LuaState;

// Fills both member tables, stores NewMarkerObjectTemplate, then registers MarkerObjectTemplate and
// MarkerObject; runs after LuaSetUp_MapObjectBase, whose tables both classes extend.
void LuaSetUp_Marker(LuaState& state);
