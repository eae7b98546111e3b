// Finding a registered script class by name in one script state.
#pragma once

#include <cstdint>

class LuaState;

// The tag of the latest class registered under `name` in the state's registry; 0 when none is.
// Each script state registers its own classes, so the same class may have different tags in the
// main state and in the interface's state: handlers shared by both look the tag up here.
uint32_t FindScriptClassTag(const LuaState& state, const char* name);
