// The trigger script classes: TriggerTable (the global Trigger) and Trigger (one trigger of the scenario).
#pragma once

#include "script/collector.h"

#include <cstdint>
#include <memory>

class LuaState;

// One trigger as the script classes see it; the scenario's trigger builds on it. The scenario finds
// triggers by name through FrameScenario::FindTrigger.
struct ScriptTrigger {
    ScriptTrigger() = default;
    ScriptTrigger(const ScriptTrigger&) = delete;
    ScriptTrigger& operator=(const ScriptTrigger&) = delete;
    // Trigger values that scripts still hold stop resolving.
    virtual ~ScriptTrigger();

    bool enabled = false;
    bool waiting = false;
    // Restored from a saved game while suspended: its coroutine's place is not kept, so it counts as
    // suspended at a yield that ended its function: it waits out the rest of its wait, its run ends
    // there, and it starts again from its first line at the next step.
    bool restartsAfterWait = false;
    // The trigger's coroutine on the engine's main state; the value at the base of its stack is its
    // main function.
    std::unique_ptr<LuaState> thread;
};

// What a map's trigger script defines while it runs: functions by name and initial on/off states by name.
struct TriggerDefinitions {
    CLuaObjectRef functions;
    CLuaObjectRef states;
};

// Get and set operations of TriggerTable: (the definitions or none, key) and (..., key, value).
int LuaTriggerTableGet(LuaState* state);
int LuaTriggerTableSet(LuaState* state);
// Get operation of Trigger: "Enable", "Disable" and "Reset" give the methods, anything else nil.
int LuaTriggerGet(LuaState* state);
int LuaTriggerEnable(LuaState* state);
int LuaTriggerDisable(LuaState* state);
// Enables the trigger and makes it start again from its first line at its next run.
int LuaTriggerReset(LuaState* state);

// Registers TriggerTable, then Trigger.
void RegisterTriggerClasses(LuaState& state);
// The global Trigger: a TriggerTable value carrying the definitions while a map's trigger script
// runs, or none (nullptr) afterwards. Setting it withdraws the definitions it carried before, so a
// script that kept the old value cannot reach them once the caller destroys them.
void SetTriggerGlobal(LuaState& state, TriggerDefinitions* definitions);
