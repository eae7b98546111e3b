// The built-in library's entry point, run by LuaState::Open.
#include "script/state.h"

// The library tables (math, number, string, table, class) come with the compiler and machine; the
// globals table of a new state starts empty until then.
void LuaOpenLibrary(LuaState&) {}
