// The records of one mouse button event and one mouse move, and the event codes scripts see as
// ClickType.
#pragma once

#include <cstdint>

enum GUIClickType : int32_t {
    GUILeftDown = 0,
    GUIRightDown = 1,
    GUIMiddleDown = 2,
    GUILeftUp = 3,
    GUIRightUp = 4,
    GUIMiddleUp = 6,
    GUILeftDouble = 7,
    GUIRightDouble = 8,
    GUIMiddleDouble = 9,
};

enum class GUIMouseButton : uint8_t { Left, Right, Middle };

inline bool GUIIsDownCode(int32_t code) {
    return code >= GUILeftDown && code <= GUIMiddleDown;
}
// The button a code presses or releases.
inline GUIMouseButton GUIButtonOf(int32_t code) {
    switch (code) {
    case GUILeftDown:
    case GUILeftUp:
    case GUILeftDouble:
        return GUIMouseButton::Left;
    case GUIRightDown:
    case GUIRightUp:
    case GUIRightDouble:
        return GUIMouseButton::Right;
    default:
        return GUIMouseButton::Middle;
    }
}

struct GUIMouseEvent {
    int32_t LeftDownX = 0;
    int32_t LeftDownY = 0;
    int32_t RightDownX = 0;
    int32_t RightDownY = 0;
    int32_t MiddleDownX = 0;
    int32_t MiddleDownY = 0;
    int32_t CurX = 0;
    int32_t CurY = 0;
    int32_t Type = 0;
    bool ShiftDown = false;
    bool ControlDown = false;

    // Moves the four points by (-dx, -dy).
    void Offset(int32_t dx, int32_t dy) {
        LeftDownX -= dx, LeftDownY -= dy, RightDownX -= dx, RightDownY -= dy;
        MiddleDownX -= dx, MiddleDownY -= dy, CurX -= dx, CurY -= dy;
    }
};

struct GUIMouseMoveEvent {
    int32_t CurX = 0;
    int32_t CurY = 0;
    int32_t LastX = 0;
    int32_t LastY = 0;
    bool ShiftDown = false;
    bool ControlDown = false;
    bool LeftDown = false;
    bool RightDown = false;
    bool MiddleDown = false;
    int32_t LeftDownX = 0;
    int32_t LeftDownY = 0;
    int32_t RightDownX = 0;
    int32_t RightDownY = 0;
    int32_t MiddleDownX = 0;
    int32_t MiddleDownY = 0;

    // Moves the seven points by (-dx, -dy).
    void Offset(int32_t dx, int32_t dy) {
        CurX -= dx, CurY -= dy, LastX -= dx, LastY -= dy;
        LeftDownX -= dx, LeftDownY -= dy, RightDownX -= dx, RightDownY -= dy, MiddleDownX -= dx,
            MiddleDownY -= dy;
    }
};

// Left, top inside; right, bottom outside.
struct GUIRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    bool Holds(int32_t x, int32_t y) const { return x >= left && x < right && y >= top && y < bottom; }
};
