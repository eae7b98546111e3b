// The interface state's own global functions (called without the Interface object).
#pragma once

class LuaState;

// GetLocalPlayer (the local player's index, nil without a scenario), InMultiplayerGame (whether the
// online match is in game) and ApplySoundSettings (the audio listener from the Audio settings).
void RegisterInterfaceGlobals(LuaState& state);
