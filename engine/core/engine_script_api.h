// The engine's main script state and the script API it is opened with.
#pragma once

#include "base/engine_global.h"

#include <memory>

class LuaState;

// The main state (engine start script, scenarios, triggers, object scripts); empty outside set-up
// and take-down. LuaEngineMainState points at it while it is open.
extern EngineGlobal<std::unique_ptr<LuaState>> engine_main_state;

// Opens the main state and registers, in order: Editor_Run and InterfaceData; the classes
// Quellmar_PlayerColor, TriggerTable, Trigger, QuellmarSetting and DBQuery, then AppSetting; the base
// functions and value classes, the game subsystems' classes, the user functions; then the engine's
// global functions.
void RegisterEngineScriptApi(bool editorMode);
// Closes the main state (and with it its global state) and clears LuaEngineMainState.
void CloseEngineScriptApi();
