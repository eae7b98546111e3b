// The engine core's global script functions of the main state: game control, waiting, interface
// requests, scenario commands, map content, server time and achievements.
#pragma once

#include "script/library_registry.h"

#include <cstdint>
#include <span>

class LuaState;

// Registers them (with the music functions and the scenario commands) as globals, in the engine's order.
void RegisterEngineGlobalFunctions(LuaState& state);

// GetServerTime, AddToServerTime, ServerTimePast, TillServerTimePast and ServerTimeToDateTime, which
// the interface state shares.
void RegisterServerTimeFunctions(LuaState& state);
std::span<const LuaLibraryFunction> ServerTimeFunctions();

// The server time: whole seconds since 1970-01-01 UTC from the engine's wall clock, low 32 bits.
uint32_t ServerTimeNow();
