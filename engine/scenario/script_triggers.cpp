// The trigger script classes and the reset of a trigger's coroutine.
#include "scenario/script_triggers.h"

#include "bindings/script_class_lookup.h"
#include "scenario/frame_scenario.h"
#include "script/global_state.h"
#include "script/state.h"
#include "script/table.h"

#include <string>
#include <string_view>

namespace {

constexpr const char* tableClassName = "TriggerTable";
constexpr const char* triggerClassName = "Trigger";

template <class T> T* Resolve(LuaState& state, uint32_t word) {
    return static_cast<T*>(const_cast<void*>(state.global->engineHandles.Resolve(word)));
}

TriggerDefinitions* DefinitionsOf(LuaState& state) {
    return Resolve<TriggerDefinitions>(state, state.ToHandle(1));
}

void StoreIn(LuaState& state, const CLuaObjectRef& holder) {
    if (LuaTable* table = holder.Value().IsTable() ? state.global->Table(holder.Value().payload) : nullptr)
        table->Set(state.ValueAt(2), state.ValueAt(3));
}

ScriptTrigger* FindTrigger(const std::string& name) {
    if (!ScenarioRunning()) return nullptr;
    return RunningFrameScenario()->FindTrigger(name);
}

// The trigger of the self argument; null when the trigger is gone.
ScriptTrigger* SelfTrigger(LuaState& state) {
    if (state.Type(1) != FindScriptClassTag(state, triggerClassName)) state.SelfTypeError(triggerClassName);
    return Resolve<ScriptTrigger>(state, state.ToHandle(1));
}

void RestartThread(LuaState& thread) {
    const bool suspended = thread.ci != thread.callInfos && (thread.ci->state & LuaCallSuspended);
    // Unwinding drops the records and the stack down to the main function's slot; the function
    // itself stays in that slot and is taken back below.
    if (suspended) thread.RestoreCallDepth(0);
    // A thread that is running (a trigger resetting itself) keeps its frames: cutting the stack
    // under live frames would corrupt them. The flags alone make it start over next time.
    if (thread.callDepth != 0) return;
    LuaValue* mainFunction = thread.callInfos[0].base;
    if (!suspended && thread.top <= mainFunction) return; // never given a function
    thread.CloseUpValues(mainFunction + 1);
    thread.top = mainFunction + 1;
}

} // namespace

ScriptTrigger::~ScriptTrigger() {
    // Trigger values are handed out on the main state and its threads, which share one global state;
    // once that has closed (the thread's link is cut) no value is left to withdraw.
    LuaState* owner = thread ? thread.get() : LuaEngineMainState;
    if (owner && owner->global) owner->global->engineHandles.Revoke(this);
}

int LuaTriggerTableGet(LuaState* state) {
    if (DefinitionsOf(*state)) state->RaiseError("Dont Do This");
    ScriptTrigger* trigger = state->IsString(2) ? FindTrigger(state->ToString(2)) : nullptr;
    const uint32_t tag = FindScriptClassTag(*state, triggerClassName);
    if (!trigger || tag == 0) return state->PushNil(), 1;
    return state->Push({tag, state->global->engineHandles.Intern(trigger)}), 1;
}

int LuaTriggerTableSet(LuaState* state) {
    if (TriggerDefinitions* definitions = DefinitionsOf(*state)) {
        if (state->IsScriptFunction(3))
            StoreIn(*state, definitions->functions);
        else if (state->IsBoolean(3))
            StoreIn(*state, definitions->states);
        return 0;
    }
    if (!state->IsBoolean(3)) return 0;
    const bool enable = state->ToBoolean(3);
    if (ScriptTrigger* trigger = FindTrigger(state->ToString(2))) trigger->enabled = enable;
    return 0;
}

int LuaTriggerGet(LuaState* state) {
    const std::string_view key = state->IsString(2) ? state->ToString(2) : "";
    if (key == "Enable") return state->PushCFunction(&LuaTriggerEnable), 1;
    if (key == "Disable") return state->PushCFunction(&LuaTriggerDisable), 1;
    if (key == "Reset") return state->PushCFunction(&LuaTriggerReset), 1;
    return state->PushNil(), 1;
}

int LuaTriggerEnable(LuaState* state) {
    if (ScriptTrigger* trigger = SelfTrigger(*state)) trigger->enabled = true;
    return 0;
}

int LuaTriggerDisable(LuaState* state) {
    if (ScriptTrigger* trigger = SelfTrigger(*state)) trigger->enabled = false;
    return 0;
}

int LuaTriggerReset(LuaState* state) {
    ScriptTrigger* trigger = SelfTrigger(*state);
    if (!trigger) return 0;
    trigger->enabled = true;
    trigger->waiting = false;
    trigger->restartsAfterWait = false;
    if (trigger->thread) RestartThread(*trigger->thread);
    return 0;
}

void RegisterTriggerClasses(LuaState& state) {
    LuaUserType& table = state.global->UserTypes().Register(tableClassName);
    table.get = &LuaTriggerTableGet;
    table.set = &LuaTriggerTableSet;
    LuaUserType& trigger = state.global->UserTypes().Register(triggerClassName);
    trigger.get = &LuaTriggerGet;
}

void SetTriggerGlobal(LuaState& state, TriggerDefinitions* definitions) {
    LuaValue name = LuaValue::String(state.global->NewStringFromText("Trigger"));
    const LuaValue previous = state.Globals().Get(name);
    const uint32_t tag = FindScriptClassTag(state, tableClassName);
    if (previous.tag == tag && tag != 0) {
        if (const void* old = state.global->engineHandles.Resolve(previous.payload);
            old && old != definitions)
            state.global->engineHandles.Revoke(old);
    }
    const uint32_t word = definitions ? state.global->engineHandles.Intern(definitions) : 0;
    state.Globals().Set(name, {tag, word});
}
