// Calls a held script handler in the interface's script state.
#pragma once

#include "script/collector.h"
#include "script/state.h"

// Pushes the handler and the arguments that `pushArguments` pushes (returning their count), calls it
// protected under the label (the name the "not a function" error shows) and restores the stack. False
// when the call failed: a script error, or a held value that is no function; either is reported by
// the script state.
template <class PushArguments>
bool GUICallHandler(LuaState& state, const CLuaObjectRef& handler, const char* label,
                    PushArguments pushArguments) {
    LuaStackGuard guard(state);
    state.PushObject(handler);
    const int count = pushArguments();
    return state.CallFunctionNamed(label, count, 0) == 0;
}
