// The window body's handlers: each receives the owning window's script value.
#include "gui/gui_window_body.h"

#include "gui/gui_control_script.h"
#include "gui/gui_manager.h"
#include "gui/gui_script_call.h"
#include "gui/gui_script_types.h"
#include "gui/gui_window.h"
#include "script/table.h"

#include <utility>

namespace {

// Passes the mouse events that reach the window itself on to script handlers. Each override goes
// through Call, which skips an empty handler, pushes the window as the first argument and lets a
// lambda push the rest and return how many it pushed. Clicks, drags and moves add one table, while
// entering adds a point and leaving adds nothing.
void SetMoveFields(LuaTableBuilder& builder, const GUIMouseMoveEvent& event) {
    LuaSetFieldInt(builder, "CurX", event.CurX);
    LuaSetFieldInt(builder, "CurY", event.CurY);
    LuaSetFieldInt(builder, "LastX", event.LastX);
    LuaSetFieldInt(builder, "LastY", event.LastY);
    LuaSetFieldBoolean(builder, "ShiftDown", event.ShiftDown);
    LuaSetFieldBoolean(builder, "ControlDown", event.ControlDown);
}

} // namespace

// The size is taken from the window here, so the window must have its width and height before its
// body is built. onMouseMove has no parameter and starts empty; WindowSet can fill it later.
GUIWindowBody::GUIWindowBody(GUIWindow& window, CLuaObjectRef onClick, CLuaObjectRef onOver,
                             CLuaObjectRef onNotOver, CLuaObjectRef onDrag)
    : GUIControl(window, 0, 0, -1, window.width, window.height, 0, 0), onMouseClick(std::move(onClick)),
      onBodyMouseOver(std::move(onOver)), onBodyMouseNotOver(std::move(onNotOver)),
      onMouseDrag(std::move(onDrag)) {}

void GUIWindowBody::PushToScript(LuaState& state) {
    state.PushNil();
}

template <class PushArguments>
void GUIWindowBody::Call(LuaState& state, CLuaObjectRef& handler, const char* label,
                         PushArguments pushArguments) {
    if (handler.IsEmpty()) return;
    const uint32_t windowId = Window().Id();
    const bool called = GUICallHandler(state, handler, label, [&] {
        Window().PushToScript(state);
        // The window counts as one argument: a click passes 1 + 1 = 2, OnMouseNotOver 1 + 0 = 1.
        return 1 + pushArguments();
    });
    if (called) return;
    // The handler may have closed the window; it still exists until the sweep, but look it up anyway
    // rather than trusting that.
    if (Manager().FindWindow(windowId) == &Window()) handler.Reset();
}

void GUIWindowBody::OnMouseClick(LuaState& state, const GUIMouseEvent& event) {
    // A release goes to the control that took the press even when the point has left it, so the
    // body filters such points itself. With a width of 200, CurX 0 to 199 passes and 200 does not.
    if (event.CurX < 0 || event.CurX >= width || event.CurY < 0 || event.CurY >= height) return;
    Call(state, onMouseClick, "OnMouseClick", [&] {
        GUIPushClickTable(state, event);
        return 1;
    });
}

void GUIWindowBody::OnMouseOver(LuaState& state, int32_t px, int32_t py) {
    Call(state, onBodyMouseOver, "OnMouseOver", [&] { return GUIPushPoint(state, {px, py}); });
}

void GUIWindowBody::OnMouseNotOver(LuaState& state) {
    Call(state, onBodyMouseNotOver, "OnMouseNotOver", [] { return 0; });
}

void GUIWindowBody::OnMouseDrag(LuaState& state, const GUIMouseMoveEvent& event) {
    Call(state, onMouseDrag, "OnMouseDrag", [&] {
        LuaTableBuilder builder;
        state.PushNewTable(builder);
        LuaSetFieldBoolean(builder, "LeftDown", event.LeftDown);
        LuaSetFieldBoolean(builder, "MiddleDown", event.MiddleDown);
        LuaSetFieldBoolean(builder, "RightDown", event.RightDown);
        GUISetDownPointFields(builder, event);
        SetMoveFields(builder, event);
        return 1;
    });
}

void GUIWindowBody::OnMouseMove(LuaState& state, const GUIMouseMoveEvent& event) {
    Call(state, onMouseMove, "OnMouseMoveFunc", [&] {
        LuaTableBuilder builder;
        state.PushNewTable(builder);
        SetMoveFields(builder, event);
        return 1;
    });
}
