// The window's share of input routing: button events to the control under the point, moves and hover,
// drags of the pressed control or of the window by its title band.
//
// Every script handler may close or remove controls and windows: after each call the window and the
// control are looked up again by ID before anything else touches them.
#include "gui/gui_control.h"
#include "gui/gui_manager.h"
#include "gui/gui_window.h"

// Routes a window's mouse input to its controls, using ControlOrigin to place each control on
// screen from the window's position. A press goes to the first control that accepts it, and
// pressed_ remembers that control by button so the release and drags reach it again. Moves keep
// hovered_ in step through Hover and ClearHover. A press in the title band may set dragging
// instead, after which OnMouseDrag shifts the window until a release ends it.
std::pair<int32_t, int32_t> GUIWindow::ControlOrigin(const GUIControl& control) const {
    const auto [sx, sy] = GetScreenPosition();
    const auto [cx, cy] = control.GetTruePos(width, height);
    return {sx + cx, sy + cy};
}

// Returns true when the window used the event. A release is handled first and separately, because
// it belongs to the control that took the press, not to whatever lies under the point.
bool GUIWindow::OnMouseButton(LuaState& state, const GUIMouseEvent& event) {
    const GUIRect rect = ScreenRect();
    // The title band belongs to the window's click area, so controls placed in it (the close button)
    // take clicks there too.
    GUIRect clip = rect;
    if (titleBar) clip.top -= GUITitleBandHeight;
    if (!visible || !OnScreen() || inputLocked) return false;
    const uint32_t self = id_;
    auto stillHere = [&] { return manager_.FindWindow(self) == this; };
    const size_t button = static_cast<size_t>(GUIButtonOf(event.Type));

    if (!GUIIsDownCode(event.Type)) {
        GUIControl* pressed = Find(pressed_[button]);
        // Cleared before the handler runs, so the press is over whatever the handler does to the
        // control.
        pressed_[button] = 0;
        if (!pressed || pressed->closed) {
            dragging = false;
            return false;
        }
        GUIMouseEvent copy = event;
        const auto [ox, oy] = ControlOrigin(*pressed);
        // The result is ignored on purpose: the release is delivered even if the point now misses
        // the control.
        pressed->HitTest(ox, oy, event.CurX, event.CurY, copy, clip);
        pressed->OnMouseClick(state, copy);
        if (stillHere()) dragging = false;
        return true;
    }

    for (const uint32_t id : ControlIds()) {
        GUIControl* control = Find(id);
        if (!control || !control->visible || control->closed) continue;
        GUIMouseEvent copy = event;
        const auto [ox, oy] = ControlOrigin(*control);
        if (!control->HitTest(ox, oy, event.CurX, event.CurY, copy, clip)) continue;
        // Kept to tell whether the click itself moved the focus. With 5 focused and 8 pressed, a
        // handler that leaves 5 alone gives the focus to 8, while one that switches to 9 keeps 9.
        const uint32_t focusBefore = focusedControl_;
        control->OnMouseClick(state, copy);
        if (!stillHere()) return true;
        // A control that its own handler removed or closed is neither remembered as pressed nor
        // focused.
        if (GUIControl* again = Find(id); again && !again->closed) {
            pressed_[button] = id;
            // A click that handed the focus to another control (a drop box opening its drop-down)
            // leaves it there.
            if (focusedControl_ == focusBefore || focusedControl_ == id) SetFocusControl(state, *again);
        }
        return true;
    }

    // No control took the press, so the focused one loses the focus. Its state is cleared before
    // OnLostFocus, so a focus set by that handler is not overwritten.
    if (GUIControl* focusedNow = Find(focusedControl_)) {
        focusedNow->focused = false;
        focusedControl_ = 0;
        focusedNow->OnLostFocus(state);
        if (!stillHere()) return false;
    }
    if (titleBar && event.CurX >= rect.left && event.CurX < rect.right &&
        event.CurY >= rect.top - GUITitleBandHeight && event.CurY < rect.top) {
        // inputLocked is tested again because OnLostFocus may have set it since the test at the
        // top. A window with a nonzero alignment is not dragged, yet its band still uses up the
        // press.
        if (!inputLocked && event.Type == 0 && horizontalAlign == 0 && verticalAlign == 0) dragging = true;
        return true;
    }
    return false;
}

void GUIWindow::Hover(LuaState& state, int32_t px, int32_t py) {
    const uint32_t self = id_;
    for (const uint32_t id : ControlIds()) {
        GUIControl* control = Find(id);
        if (!control || !control->visible || control->closed) continue;
        const auto [ox, oy] = ControlOrigin(*control);
        if (!GUIRect{ox, oy, ox + control->width, oy + control->height}.Holds(px, py)) continue;
        // Staying over the same control calls no handler; only a change does.
        if (hovered_ == id) return;
        if (GUIControl* old = Find(hovered_)) {
            hovered_ = 0;
            old->OnMouseNotOver(state);
            if (manager_.FindWindow(self) != this) return;
        }
        // The old control's handler may have removed this one, so it is looked up again before it
        // becomes the hovered control.
        if (GUIControl* now = Find(id)) {
            hovered_ = id;
            now->OnMouseOver(state, px - ox, py - oy);
        }
        return;
    }
}

void GUIWindow::ClearHover(LuaState& state) {
    if (GUIControl* old = Find(hovered_)) {
        // Zeroed before the call, since the handler may close the window and nothing here touches
        // it afterwards.
        hovered_ = 0;
        old->OnMouseNotOver(state);
    }
}

void GUIWindow::OnMouseMove(LuaState& state, bool noButtonPressed, const GUIMouseMoveEvent& event,
                            const GUIRect& box) {
    if (!visible || !OnScreen()) return;
    const uint32_t self = id_;
    const GUIRect rect = ScreenRect();
    const int32_t band = titleBar ? GUITitleBandHeight : 0;
    // The comparisons include the edges: a box whose right is 100 touches a window whose left is
    // 100.
    const bool touches = rect.left <= box.right && box.left <= rect.right && rect.top - band <= box.bottom &&
                         box.top <= rect.bottom;
    bool overControl = false;
    if (touches) {
        // Each visible control under the point gets the move, not just the first, so the body
        // hears it beneath other controls too.
        if (noButtonPressed) {
            for (const uint32_t id : ControlIds()) {
                GUIControl* control = Find(id);
                if (!control || !control->visible || control->closed) continue;
                const auto [ox, oy] = ControlOrigin(*control);
                if (!GUIRect{ox, oy, ox + control->width, oy + control->height}.Holds(event.CurX, event.CurY))
                    continue;
                control->OnMouseMove(state, event);
                if (manager_.FindWindow(self) != this) return;
            }
        }
        // Searched afresh, because the move handlers above may have hidden, closed or moved
        // controls.
        for (const uint32_t id : ControlIds()) {
            GUIControl* control = Find(id);
            if (!control || !control->visible || control->closed) continue;
            const auto [ox, oy] = ControlOrigin(*control);
            if (GUIRect{ox, oy, ox + control->width, oy + control->height}.Holds(event.CurX, event.CurY)) {
                overControl = true;
                break;
            }
        }
        if (overControl) Hover(state, event.CurX, event.CurY);
    }
    // Also reached when the box misses the window, so leaving it altogether still ends the hover.
    if (!overControl) ClearHover(state);
}

void GUIWindow::OnMouseDrag(LuaState& state, GUIMouseMoveEvent event) {
    if (dragging) {
        // Moves by the step since the last event: LastX 200 and CurX 212 take x from 50 to 62.
        x += event.CurX - event.LastX;
        y += event.CurY - event.LastY;
        return;
    }
    GUIControl* pressed = nullptr;
    for (const uint32_t id : pressed_)
        if ((pressed = Find(id)) && !pressed->closed) break;
    // The loop can run out on a closed control and leave it in pressed, so that case is dropped
    // here.
    if (pressed && pressed->closed) pressed = nullptr;
    if (!pressed) return;
    const auto [ox, oy] = ControlOrigin(*pressed);
    event.Offset(ox, oy);
    pressed->OnMouseDrag(state, event);
}
