// The script classes of the settings block: QuellmarSetting (the global AppSetting) and Quellmar_PlayerColor.
#pragma once

#include <cstdint>

class LuaState;

// Get and set operations of QuellmarSetting: (the block as a Handle, key) and (block, key, value).
// An unknown key raises the no-member error naming "QuellmarSetting"; a value of the wrong type is
// converted, never refused.
int LuaSettingGet(LuaState* state);
int LuaSettingSet(LuaState* state);
// Set operation of Quellmar_PlayerColor: (colour table, player number, {red, green, blue}).
int LuaPlayerColorSet(LuaState* state);

// Register each class in the state's registry and return its tag. The main state registers
// Quellmar_PlayerColor before QuellmarSetting; a state that only registers QuellmarSetting hands out
// nil where a player-colour table would be read.
uint32_t RegisterPlayerColorClass(LuaState& state);
uint32_t RegisterSettingClass(LuaState& state);
// The global AppSetting: a QuellmarSetting value referring to the engine's settings block. Every
// state that sets it sees and changes the same block.
void SetAppSettingGlobal(LuaState& state);
