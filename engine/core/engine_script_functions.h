// The engine core's global script functions of the main state: game control, waiting, interface
// requests, scenario commands, map content, server time and achievements.
#pragma once

#include <cstdint>

class LuaState;

// Registers them (with the music functions and the scenario commands) as globals, in the engine's order.
void RegisterEngineGlobalFunctions(LuaState& state);

// GetServerTime, AddToServerTime, ServerTimePast, TillServerTimePast and ServerTimeToDateTime, which
// the interface state shares.
void RegisterServerTimeFunctions(LuaState& state);

// The server time: whole seconds since 1970-01-01 UTC from the engine's wall clock, low 32 bits.
uint32_t ServerTimeNow();
