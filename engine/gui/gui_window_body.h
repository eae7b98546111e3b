// GUIWindowBody: the control that covers its whole window, draws nothing, and turns the mouse events
// that reach the window itself into the window's script handlers.
#pragma once

#include "gui/gui_control.h"

class GUIWindowBody : public GUIControl {
public:
    GUIWindowBody(GUIWindow& window, CLuaObjectRef onClick, CLuaObjectRef onOver, CLuaObjectRef onNotOver,
                  CLuaObjectRef onDrag);

    void Render(GUIRenderList&, int32_t, int32_t, int32_t, bool) override {}
    void OnMouseClick(LuaState& state, const GUIMouseEvent& event) override;
    void OnMouseOver(LuaState& state, int32_t x, int32_t y) override;
    void OnMouseNotOver(LuaState& state) override;
    void OnMouseDrag(LuaState& state, const GUIMouseMoveEvent& event) override;
    void OnMouseMove(LuaState& state, const GUIMouseMoveEvent& event) override;
    // The body has no script value of its own: its handlers receive the window.
    void PushToScript(LuaState& state) override;

    // A handler whose call fails is emptied, so it is not called again until a script sets it anew.
    CLuaObjectRef onMouseClick;
    CLuaObjectRef onBodyMouseOver;
    CLuaObjectRef onBodyMouseNotOver;
    CLuaObjectRef onMouseDrag;
    CLuaObjectRef onMouseMove;

private:
    template <class PushArguments>
    void Call(LuaState& state, CLuaObjectRef& handler, const char* label, PushArguments pushArguments);
};
