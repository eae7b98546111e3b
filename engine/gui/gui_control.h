// GUIControl: the base of every control a window holds: identity, placement, size, visibility, the
// timed move, the common handlers, and the operations through which the manager and the window drive
// a control.
//
// Lifetime: only the window destroys its controls (GUIWindow::RemoveControl, its teardown and the
// manager's sweep). A control closed by script is marked first and destroyed at the sweep, so code
// that is still running inside one of its handlers never returns into a freed control. Scripts and
// the routing keep controls by ID, and an ID that is no longer in the manager names nothing.
#pragma once

#include "gui/gui_mouse_event.h"
#include "script/collector.h"

#include <cstdint>
#include <utility>

class GUIManager;
class GUIRenderList;
class GUIWindow;
class GUIGeneric_Syncronizer;
class GUIPortrait_Syncronizer;
class LuaState;

class GUIControl {
public:
    // Placement as a creating window method passes it; takes the manager's next control ID and
    // registers the control there.
    GUIControl(GUIWindow& window, int32_t horizontalAlign, int32_t verticalAlign, int32_t depthPos,
               int32_t width, int32_t height, int32_t x, int32_t y);
    // Drops the ID from the manager; the handles let go of their values.
    virtual ~GUIControl();
    GUIControl(const GUIControl&) = delete;
    GUIControl& operator=(const GUIControl&) = delete;

    // Turns the event into the control's coordinates, measured from the visible part of the control
    // (its rectangle cut to the clip rectangle), and answers whether the screen point lies there.
    virtual bool HitTest(int32_t controlX, int32_t controlY, int32_t pointX, int32_t pointY,
                         GUIMouseEvent& event, const GUIRect& clip);
    virtual void Render(GUIRenderList& list, int32_t screenX, int32_t screenY, int32_t depth,
                        bool focused) = 0;
    virtual void OnMouseClick(LuaState& /*state*/, const GUIMouseEvent& /*event*/) {}
    virtual void OnMouseOver(LuaState& state, int32_t x, int32_t y);
    virtual void OnMouseNotOver(LuaState& state);
    virtual void OnMouseDrag(LuaState& /*state*/, const GUIMouseMoveEvent& /*event*/) {}
    virtual void OnMouseMove(LuaState& /*state*/, const GUIMouseMoveEvent& /*event*/) {}
    virtual bool OnKeyInput(LuaState& /*state*/, int32_t /*key*/, bool /*shift*/, bool /*ctrl*/) {
        return false;
    }
    virtual void Update(float dt);
    virtual bool CapturesInput() { return false; }
    virtual void Unstick() {}
    virtual void OnGotFocus(LuaState& /*state*/) {}
    virtual void OnLostFocus(LuaState& /*state*/) {}
    // Once per simulation step: a control tied to a unit or group reads its value through `generic`,
    // a portrait its model through `portrait`.
    virtual void RefreshLinks(GUIGeneric_Syncronizer& /*generic*/, GUIPortrait_Syncronizer& /*portrait*/) {}
    // Pushes the control's script value (class tag, ID).
    virtual void PushToScript(LuaState& state) = 0;
    // The members of the control's own script class, tried before the common ones: true when the key
    // is one of them (the get form pushes the value, the set form stores the value at index 3).
    virtual bool GetOwnMember(LuaState& /*state*/, const char* /*key*/) { return false; }
    virtual bool SetOwnMember(LuaState& /*state*/, const char* /*key*/) { return false; }

    // Position inside a window of that size, with a running move applied.
    std::pair<int32_t, int32_t> GetTruePos(int32_t parentWidth, int32_t parentHeight) const;
    // Settles a running move, then starts one over `seconds` or moves at once when it is 0.
    void Move(float dx, float dy, float seconds);
    std::pair<int32_t, int32_t> GetMovingPos() const;

    uint32_t Id() const { return id_; }
    GUIWindow& Window() const { return window_; }
    GUIManager& Manager() const;

    int32_t x;
    int32_t y;
    int32_t horizontalAlign;
    int32_t verticalAlign;
    int32_t depth;
    int32_t width;
    int32_t height;
    bool focused = false;
    bool visible = true;
    float moveDx = 0.0f;
    float moveDy = 0.0f;
    float moveElapsed = 0.0f;
    float moveDuration = -1.0f;
    bool mouseOver = false;
    bool shadowText = false;
    // Set by Close: the OnClose handler has run and the manager's next sweep destroys the control.
    bool closed = false;
    CLuaObjectRef data;
    CLuaObjectRef onMouseOver;
    CLuaObjectRef onMouseNotOver;
    CLuaObjectRef onClose;

private:
    float MoveFraction() const;

    GUIWindow& window_;
    uint32_t id_;
};
