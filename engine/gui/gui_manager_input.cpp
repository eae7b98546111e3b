// GUIManager's mouse routing: button events to the first window that accepts them, moves to every
// window the movement touches, drags to the pressed window.
#include "gui/gui_manager.h"
#include "gui/gui_window.h"

#include <algorithm>

// Turns raw mouse input into window events, with positions remembered between calls. A button
// event is offered to the windows in routing order until one accepts it; that window takes the
// focus and, on a press, is kept by ID as the pressed one. A move goes to every window, and
// afterwards the pressed window gets it as a drag. Both calls finish by storing the position that
// the next move starts from.
void GUIManager::MouseButton(LuaState& state, int32_t code, int32_t x, int32_t y) {
    {
        Busy busy(*this);
        const size_t button = static_cast<size_t>(GUIButtonOf(code));
        const bool down = GUIIsDownCode(code);
        if (down) {
            downPositions_[button] = {x, y};
            down_[button] = true;
        }
        GUIMouseEvent event;
        event.LeftDownX = downPositions_[0].first, event.LeftDownY = downPositions_[0].second;
        event.RightDownX = downPositions_[1].first, event.RightDownY = downPositions_[1].second;
        event.MiddleDownX = downPositions_[2].first, event.MiddleDownY = downPositions_[2].second;
        event.CurX = x, event.CurY = y, event.Type = code;
        event.ShiftDown = shiftDown, event.ControlDown = ctrlDown;
        for (const uint32_t id : WindowIds()) {
            GUIWindow* window = FindWindow(id);
            if (!window || !window->OnMouseButton(state, event)) continue;
            if (down) pressedWindow_[button] = id;
            // The old window loses the focus before the new one gains it, so a click in the window
            // that already has it leaves it focused.
            if (GUIWindow* previous = FindWindow(focusedWindow_)) previous->focused = false;
            focusedWindow_ = id;
            if (GUIWindow* now = FindWindow(id)) now->focused = true;
            break;
        }
        if (!down) {
            pressedWindow_ = {};
            down_[button] = false;
        }
    }
    // The sweep stands outside the block because the busy count would still hold it back inside.
    ProcessClosedWindows(state);
    lastX_ = x;
    lastY_ = y;
}

GUIWindow* GUIManager::FirstPressedWindow() const {
    // Left comes before right and right before middle; an ID of 0 or of a destroyed window is
    // passed over.
    for (const uint32_t id : pressedWindow_)
        if (GUIWindow* window = FindWindow(id)) return window;
    return nullptr;
}

void GUIManager::MouseMove(LuaState& state, int32_t x, int32_t y) {
    Busy busy(*this);
    curX_ = x;
    curY_ = y;
    // The box covers the whole step and not just its end, so a fast move cannot jump over a
    // window. From (10,20) to (30,5) it is 10, 5, 30, 20; a press at (0,40) widens it to 0, 5, 30,
    // 40.
    GUIRect box{std::min(x, lastX_), std::min(y, lastY_), std::max(x, lastX_), std::max(y, lastY_)};
    for (const auto& [dx, dy] : downPositions_) {
        if (dx < 0) continue;
        box = {std::min(box.left, dx), std::min(box.top, dy), std::max(box.right, dx),
               std::max(box.bottom, dy)};
    }
    GUIMouseMoveEvent event;
    event.CurX = x, event.CurY = y, event.LastX = lastX_, event.LastY = lastY_;
    event.ShiftDown = shiftDown, event.ControlDown = ctrlDown;
    // At most one button is reported as down: the first whose pressed window still exists.
    for (size_t button = 0; button < 3; ++button)
        if (FindWindow(pressedWindow_[button])) {
            (button == 0 ? event.LeftDown : button == 1 ? event.RightDown : event.MiddleDown) = true;
            break;
        }
    event.LeftDownX = downPositions_[0].first, event.LeftDownY = downPositions_[0].second;
    event.RightDownX = downPositions_[1].first, event.RightDownY = downPositions_[1].second;
    event.MiddleDownX = downPositions_[2].first, event.MiddleDownY = downPositions_[2].second;
    // Settled before the loop so that every window is told the same, whatever the handlers do.
    const bool noButtonPressed = FirstPressedWindow() == nullptr;
    for (const uint32_t id : WindowIds())
        if (GUIWindow* window = FindWindow(id)) window->OnMouseMove(state, noButtonPressed, event, box);
    if (GUIWindow* pressed = FirstPressedWindow()) pressed->OnMouseDrag(state, event);
    lastX_ = x;
    lastY_ = y;
}
