// The interface state's own global functions (called without the Interface object).
#pragma once

#include "script/library_registry.h"

#include <span>

// GetLocalPlayer (the local player's index, nil without a scenario), InMultiplayerGame (whether the
// online match is in game) and ApplySoundSettings (the audio listener from the Audio settings).
std::span<const LuaLibraryFunction> InterfaceGlobalFunctions();
