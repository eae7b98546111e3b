// The control base: placement, the timed move, hit testing and the hover handlers.
#include "gui/gui_control.h"
#include "gui/gui_coordinates.h"

#include "gui/gui_manager.h"
#include "gui/gui_render_list.h"
#include "gui/gui_script_call.h"
#include "gui/gui_window.h"
#include "script/table.h"

#include <algorithm>
#include <cmath>

// Keeps a control's placement and drives its timed move, hit test and hover handlers. Move records
// an offset and a duration while x and y stay at the start; Update counts the time and adds the
// offset once it has run out, and GetMovingPos interpolates in between. GetTruePos then applies
// the alignment within the parent. A moveDuration of zero or less means that no move is running.
// The ID is initialised last, so the manager receives a control whose base fields are already set.
GUIControl::GUIControl(GUIWindow& window, int32_t horizontal, int32_t vertical, int32_t depthPos, int32_t w,
                       int32_t h, int32_t px, int32_t py)
    : x(GUIClampCoordinate(px)), y(GUIClampCoordinate(py)), horizontalAlign(horizontal),
      verticalAlign(vertical), depth(10 * GUIClampDepthPos(depthPos)), width(GUIClampCoordinate(w)),
      height(GUIClampCoordinate(h)), window_(window), id_(window.Manager().RegisterControl(*this)) {}

// The base destructor runs last, so the ID stays registered while a derived destructor is still
// working.
GUIControl::~GUIControl() {
    window_.Manager().UnregisterControl(id_);
}

GUIManager& GUIControl::Manager() const {
    return window_.Manager();
}

// Divides by moveDuration, so callers must first check that it is above zero.
float GUIControl::MoveFraction() const {
    return std::clamp(moveElapsed / moveDuration, 0.0f, 1.0f);
}

std::pair<int32_t, int32_t> GUIControl::GetMovingPos() const {
    // With x 100, moveDx 50 and 0.5 of 2 seconds gone, f is 0.25 and 112.5 truncates to 112.
    const float f = moveDuration > 0.0f ? MoveFraction() : 0.0f;
    return {GUIClampCoordinate(static_cast<float>(x) + moveDx * f),
            GUIClampCoordinate(static_cast<float>(y) + moveDy * f)};
}

std::pair<int32_t, int32_t> GUIControl::GetTruePos(int32_t parentWidth, int32_t parentHeight) const {
    auto [px, py] = moveDuration > 0.0f ? GetMovingPos() : std::pair{x, y};
    switch (horizontalAlign) {
    case 1:
        // Alignment 1 measures from the far edge to the control's near edge: 30 in a parent 800
        // wide gives 770, whatever the control's width.
        px = parentWidth - px;
        break;
    case 2:
        // Alignment 2 treats the position as an offset from the centred place: width 200 in 800
        // with offset 10 gives 310.
        px = (parentWidth - width) / 2 + px;
        break;
    default:
        break;
    }
    switch (verticalAlign) {
    case 1:
        py = parentHeight - py;
        break;
    case 2:
        py = (parentHeight - height) / 2 + py;
        break;
    default:
        break;
    }
    return {px, py};
}

void GUIControl::Move(float dx, float dy, float seconds) {
    // A negative time is ignored before anything is settled, so a running move carries on.
    if (seconds < 0.0f) return;
    if (moveDuration > 0.0f) std::tie(x, y) = GetMovingPos();
    if (seconds > 0.0f) {
        moveDx = dx, moveDy = dy, moveElapsed = 0.0f, moveDuration = seconds;
        return;
    }
    // The offset loses its fraction before the sum, so x 10 with dx -2.7 gives 8. Adding as double
    // keeps the sum from overflowing before the clamp.
    x = GUIClampCoordinate(static_cast<double>(x) + stx::saturate_cast<int32_t>(dx));
    y = GUIClampCoordinate(static_cast<double>(y) + stx::saturate_cast<int32_t>(dy));
    moveDx = 0.0f, moveDy = 0.0f, moveElapsed = 0.0f, moveDuration = -1.0f;
}

void GUIControl::Update(float dt) {
    if (moveDuration <= 0.0f) return;
    moveElapsed += dt;
    if (moveElapsed < moveDuration) return;
    x = GUIClampCoordinate(static_cast<double>(x) + stx::saturate_cast<int32_t>(moveDx));
    y = GUIClampCoordinate(static_cast<double>(y) + stx::saturate_cast<int32_t>(moveDy));
    moveElapsed = 0.0f;
    moveDuration = -1.0f;
}

bool GUIControl::HitTest(int32_t controlX, int32_t controlY, int32_t pointX, int32_t pointY,
                         GUIMouseEvent& event, const GUIRect& clip) {
    const GUIRect visible{std::max(controlX, clip.left), std::max(controlY, clip.top),
                          std::min(controlX + width, clip.right), std::min(controlY + height, clip.bottom)};
    // The shift happens before the test, so the event is changed on a miss too.
    event.Offset(visible.left, visible.top);
    return visible.Holds(pointX, pointY);
}

void GUIControl::OnMouseOver(LuaState& state, int32_t px, int32_t py) {
    if (mouseOver) return;
    // Set before the handler check and the call, so the handler runs once per entry and
    // OnMouseNotOver can reset the flag even when no handler is set.
    mouseOver = true;
    if (onMouseOver.IsEmpty()) return;
    GUICallHandler(state, onMouseOver, "OnMouseOver", [&] {
        PushToScript(state);
        LuaTableBuilder builder;
        state.PushNewTable(builder);
        LuaSetFieldInt(builder, "CurX", px);
        LuaSetFieldInt(builder, "CurY", py);
        return 2;
    });
}

void GUIControl::OnMouseNotOver(LuaState& state) {
    if (!mouseOver) return;
    mouseOver = false;
    if (onMouseNotOver.IsEmpty()) return;
    GUICallHandler(state, onMouseNotOver, "OnMouseNotOver", [&] {
        PushToScript(state);
        return 1;
    });
}
