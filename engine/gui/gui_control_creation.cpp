// The helpers of the control-creating window methods.
#include "gui/gui_control_creation.h"

#include "bindings/script_binding_helpers.h"
#include "gui/gui_control.h"
#include "gui/gui_window.h"
#include "script/state.h"

// Reads and checks the script arguments of the methods that create controls, then hands the
// finished control to its window and pushes its script value.
GUIPlacement GUICheckPlacement(LuaState& state, int count) {
    for (int position = 1; position <= count; ++position)
        LuaCheckNumber(state, position, position);
    GUIPlacement placement;
    // The order here is the order of the script arguments; with a count of 5, width and height
    // keep their zeros.
    int32_t* const fields[] = {
        &placement.x,        &placement.y,     &placement.horizontalAlign, &placement.verticalAlign,
        &placement.depthPos, &placement.width, &placement.height};
    for (int position = 1; position <= count && position <= 7; ++position)
        *fields[position - 1] = LuaCheckInteger(state, position, position);
    return placement;
}

GUIColor GUICheckColour(LuaState& state, int first) {
    // Braces evaluate left to right, so the first bad component raises the error.
    return {LuaCheckNumber(state, first, first), LuaCheckNumber(state, first + 1, first + 1),
            LuaCheckNumber(state, first + 2, first + 2), LuaCheckNumber(state, first + 3, first + 3)};
}

int GUIAddControlAndPush(LuaState& state, GUIWindow& window, std::unique_ptr<GUIControl> control) {
    // The window owns the control after the move, so the push goes through the reference
    // AddControl returns.
    window.AddControl(std::move(control)).PushToScript(state);
    return 1;
}
