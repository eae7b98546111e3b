// The scenario requests of the script states: ScenarioExists, LoadScenario, LoadPrevScenario and
// SaveGame in both, RestartScenario and SetScenarioLoadingOgg in the interface state only, and the
// rule for saved-game names.
#pragma once

#include "script/library_registry.h"

#include <span>
#include <string>

class LuaState;

// The four requests both states have, registered into the main state.
void RegisterScenarioScriptFunctions(LuaState& state);
// The six requests of the interface state, in its order: ScenarioExists, RestartScenario,
// LoadScenario, LoadPrevScenario, SetScenarioLoadingOgg, SaveGame.
std::span<const LuaLibraryFunction> InterfaceScenarioFunctions();

// Saved games go to the user folder's "Saves" only: a name is a plain file name (no folder
// separators, drive prefix, "..", control characters), or "<self>" for the running scenario.
bool IsPlainSaveName(const std::string& name);
