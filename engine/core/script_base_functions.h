// The base layer of global script functions that the engine gives its main script state before any
// game binding: Log, NumtoLetter, the random functions, DoFile, DeclareTable and DeclareGlobal,
// AtInterval, and the value classes.
#pragma once

class LuaState;

// Sets the global functions, then registers the value classes (script_value_classes.h).
void RegisterScriptGlobals(LuaState& state);

// Log(text): one line in the engine log.
int LuaLog(LuaState* state);
// NumtoLetter(n): the one-character string of code ('A' + n) modulo 256.
int LuaNumtoLetter(LuaState* state);
// DoFile(path, ...): runs a script file with its further arguments in the global table `arg`.
int LuaDoFile(LuaState* state);
// DeclareTable(name, value) and DeclareGlobal(name, value): globals[name] = value, declaring it.
int LuaDeclareGlobal(LuaState* state);
// AtInterval(t): every t seconds (t > 0, whole seconds of four steps) or every -4t steps (t < 0).
int LuaAtInterval(LuaState* state);
// Yields the running script with 864000, as Wait(864000) does: it waits until something resumes it.
int LuaYieldLongWait(LuaState* state);
