// The engine core's global functions of the interface state.
#pragma once

#include "script/library_registry.h"

#include <vector>

class LuaState;

// The user functions with the login functions, and Server_GetValue.
void RegisterInterfaceUserFunctions(LuaState& state);
// GetLastFrameTime, ExitProgram, EnableMapRendering and SetMouseCursor, and the core's functions that
// the interface state shares with the main state: the server time, DoFile, DeclareGlobal, the
// scenario requests and the music.
std::vector<LuaLibraryFunction> InterfaceCoreGlobals();
