// The built-in library: its installation into a new state, and the C functions that the machine
// and engine bindings use directly.
#pragma once

class LuaState;

// Installs the global functions and the math, number, string, table and class tables.
void LuaOpenLibrary(LuaState& state);

// The generator of "for v, k in t": advances t's own cursor; gives (value, key), or nil at the end.
int LuaTableAdvance(LuaState* state);
// The iterator of table.pair: (t, key) -> (next key, value), or nothing at the end.
int LuaTablePairNext(LuaState* state);
