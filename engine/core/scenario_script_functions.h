// The scenario commands both script states share: ScenarioExists, LoadScenario, LoadPrevScenario and
// SaveGame, and the rule for saved-game names.
#pragma once

#include <string>

class LuaState;

void RegisterScenarioScriptFunctions(LuaState& state);

// Saved games go to the user folder's "Saves" only: a name is a plain file name (no folder
// separators, drive prefix, "." or "..", control characters), or "<self>" for the running scenario.
bool IsPlainSaveName(const std::string& name);
