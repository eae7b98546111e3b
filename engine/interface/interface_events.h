// Raising one event into the interface scripts' CallBack table.
#pragma once

#include "interface/g_interface.h"
#include "script/collector.h"

// Whether a handler that fails is taken out of CallBack.
enum class FailedHandler { Kept, Removed };

// DropCallBack(name) when CallBack[name] is the held handler.
void DropCallBackIfHeld(GInterface& ui, const char* name, const CLuaObjectRef& handler);

// Calls CallBack[name] when it holds a function, with the arguments `pushArguments` pushes (it
// returns their count); anything else there calls nothing and builds no argument. The stack depth is
// restored afterwards, also when a script error unwinds through here. A failed handler of a removed
// kind is taken out only while CallBack[name] still holds it, so a handler that stored another one
// (or replaced CallBack) before failing loses nothing it did not own. Returns false when the
// handler failed.
template <class PushArguments>
bool RaiseInterfaceEvent(GInterface& ui, const char* name, FailedHandler onFailure,
                         PushArguments&& pushArguments) {
    LuaStackGuard guard(ui);
    ui.PushCallBack(name);
    if (!ui.IsScriptFunction(-1) && !ui.IsCFunction(-1)) return true;
    // Held for the call, so the handler cannot be collected and its slot reused while it runs.
    const CLuaObjectRef handler = ui.MakeRef(-1);
    const int count = pushArguments();
    if (ui.CallFunctionNamed(name, count, 0) == 0) return true;
    if (onFailure == FailedHandler::Removed) DropCallBackIfHeld(ui, name, handler);
    return false;
}

inline bool RaiseInterfaceEvent(GInterface& ui, const char* name, FailedHandler onFailure) {
    return RaiseInterfaceEvent(ui, name, onFailure, [] { return 0; });
}
