#include "gui/gui_text_entry.h"

#include "gui/gui_control_script.h"
#include "gui/gui_script_call.h"
#include "gui/gui_script_types.h"

#include <cmath>

void GUITextEntry::Update(float dt) {
    GUIControl::Update(dt);
    blinkPhase_ = std::fmod(blinkPhase_ + dt, 2.0f);
    if (!(blinkPhase_ >= 0.0f)) blinkPhase_ = 0.0f;
}

void GUITextEntry::OnGotFocus(LuaState& state) {
    if (onGotFocus.IsEmpty()) return;
    // A copy: the handler may replace the member while it runs.
    const CLuaObjectRef handler = onGotFocus;
    GUICallHandler(state, handler, "OnGotFocus", [&] { return PushToScript(state), 1; });
}

void GUITextEntry::OnLostFocus(LuaState& state) {
    if (onLostFocus.IsEmpty()) return;
    const CLuaObjectRef handler = onLostFocus;
    GUICallHandler(state, handler, "OnLostFocus", [&] { return PushToScript(state), 1; });
}

namespace {

CLuaObjectRef GUITextEntry::*HandlerNamed(const char* key) {
    if (GUIKeyIs(key, "OnGotFocus")) return &GUITextEntry::onGotFocus;
    if (GUIKeyIs(key, "OnLostFocus")) return &GUITextEntry::onLostFocus;
    if (GUIKeyIs(key, "OnKeyPressed")) return &GUITextEntry::onKeyPressed;
    return nullptr;
}

} // namespace

bool GUIGetTextEntryHandler(LuaState& state, const GUITextEntry& entry, const char* key) {
    CLuaObjectRef GUITextEntry::*const handler = HandlerNamed(key);
    if (!handler) return false;
    state.PushObject(entry.*handler);
    return true;
}

bool GUISetTextEntryHandler(LuaState& state, GUITextEntry& entry, const char* key) {
    CLuaObjectRef GUITextEntry::*const handler = HandlerNamed(key);
    if (!handler) return false;
    entry.*handler = GUIHeldValue(state);
    return true;
}
