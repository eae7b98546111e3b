// GUITextEntry: what the single-line and the multi-line edit share: they take every key while focused,
// hand the focus changes and each key to script handlers, and blink their caret on a 2 s cycle.
#pragma once

#include "gui/gui_control.h"

#include <cstdint>

class LuaState;

class GUITextEntry : public GUIControl {
public:
    using GUIControl::GUIControl;

    void Update(float dt) override;
    bool CapturesInput() override { return true; }
    void OnGotFocus(LuaState& state) override;
    void OnLostFocus(LuaState& state) override;

    // The caret shows in the first second of the cycle; a key or a click starts the cycle again.
    float BlinkPhase() const { return blinkPhase_; }

    CLuaObjectRef onGotFocus;
    CLuaObjectRef onLostFocus;
    CLuaObjectRef onKeyPressed;

protected:
    float blinkPhase_ = 0.0f;
};

// The handler members both edits have: pushes (get) or stores (set, the value at index 3) OnGotFocus,
// OnLostFocus or OnKeyPressed; false for any other key.
bool GUIGetTextEntryHandler(LuaState& state, const GUITextEntry& entry, const char* key);
bool GUISetTextEntryHandler(LuaState& state, GUITextEntry& entry, const char* key);
