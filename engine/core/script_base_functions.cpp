// The base global script functions and their registration.
#include "core/script_base_functions.h"

#include "base/engine_log.h"
#include "base/engine_random.h"
#include "base/script_file_read.h"
#include "bindings/script_binding_helpers.h"
#include "bindings/script_value_classes.h"
#include "bindings/script_world.h"
#include "core/script_random.h"
#include "scenario/scenario_names.h"
#include "script/global_state.h"
#include "script/state.h"
#include "script/table.h"
#include "stx/number_cast.h"

#include <cmath>
#include <string>

void RegisterScriptGlobals(LuaState& state) {
    state.RegisterGlobalFunction("Log", &LuaLog);
    state.RegisterGlobalFunction("NumtoLetter", &LuaNumtoLetter);
    state.RegisterGlobalFunction("Random", &LuaRandom);
    state.RegisterGlobalFunction("Random32", &LuaRandom32);
    state.RegisterGlobalFunction("RollDice", &LuaRollDice);
    state.RegisterGlobalFunction("DoFile", &LuaDoFile);
    state.RegisterGlobalFunction("DeclareTable", &LuaDeclareGlobal);
    state.RegisterGlobalFunction("DeclareGlobal", &LuaDeclareGlobal);
    state.RegisterGlobalFunction("AtInterval", &LuaAtInterval);
    RegisterScriptValueClasses(state);
}

int LuaLog(LuaState* state) {
    state->CheckArgCount(1, 1);
    engine_log << LuaCheckString(*state, 0, 1) << std::endl;
    return 0;
}

int LuaNumtoLetter(LuaState* state) {
    state->CheckArgCount(1, 1);
    const auto n = static_cast<uint32_t>(LuaCheckInteger(*state, 0, 1));
    return state->PushStdString(std::string(1, static_cast<char>((uint32_t{'A'} + n) & 0xFFu))), 1;
}

namespace {

void SetGlobal(LuaState& state, const char* name, LuaValue value) {
    state.Globals().Set(LuaValue::String(state.global->NewStringFromText(name)), value);
}

} // namespace

int LuaDoFile(LuaState* state) {
    const int count = state->FrameCount();
    if (count < 1) state->RaiseError("incorrect number of args to function");
    if (!state->IsString(1)) state->RaiseError("incorrect argument 1 to function");
    const std::string path = state->ToString(1);
    // Scenario members run in this state and may replace any global function, so any call may come
    // from scenario text: every name stays inside the resource tree, as a member's #include does.
    if (!IsContainedName(path)) state->RaiseError(UncontainedNameError(path));
    std::string text;
    std::string failure;
    if (ReadScriptFile(path, ScriptFileSource::DiskOrPack, text, failure) != ScriptFileRead::Read)
        state->RaiseError(failure);
    // A compile error has been reported already; nothing runs.
    if (state->LoadBuffer(text.data(), text.size(), path.c_str()) != 0) return 0;

    state->PushNewTable();
    LuaTable& arguments = *state->ToTable(-1);
    for (int n = 2; n <= count; ++n)
        arguments.SetInt(n - 1, state->ValueAt(n));
    SetGlobal(*state, "arg", state->ValueAt(-1));
    state->SetTopIndex(-2); // pops the table: the compiled chunk is on top again
    // Unprotected: an error in the file unwinds to DoFile's caller and leaves `arg` set.
    state->Call();
    SetGlobal(*state, "arg", LuaValue::Nil());
    return 0;
}

int LuaDeclareGlobal(LuaState* state) {
    state->CheckArgCount(2, 2);
    LuaCheckString(*state, 0, 1);
    state->Globals().Set(state->ValueAt(1), state->ValueAt(2));
    return 0;
}

int LuaAtInterval(LuaState* state) {
    state->CheckArgCount(1, 1);
    const float t = LuaCheckNumber(*state, 0, 1);
    if (t == 0.0f || std::isnan(t)) state->RaiseError("AtInterval called with 0");
    ScriptWorld& world = EngineScriptWorld();
    // Negative: exact steps (four a second); positive: whole seconds, true in all four of their steps.
    const int32_t k = stx::saturate_cast<int32_t>(t < 0.0f ? -t * 4.0f : t);
    bool due = false;
    if (k >= 1 && world.ScenarioLoaded()) {
        const uint32_t steps = world.StepCount();
        due = (t < 0.0f ? steps : steps / 4) % static_cast<uint32_t>(k) == 0;
    }
    return state->PushBoolean(due), 1;
}

int LuaYieldLongWait(LuaState* state) {
    state->PushNumber(864000.0f);
    return state->Yield(1);
}
