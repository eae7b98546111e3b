// The script classes LightObject and LightObjectTemplate, and the global NewLightObjectTemplate.
#pragma once

class LuaState;

// Registers LightObject, then LightObjectTemplate, then stores NewLightObjectTemplate; runs after
// LuaSetUp_MapObjectBase, whose tables both classes extend.
void LuaSetUp_Light(LuaState& state);
