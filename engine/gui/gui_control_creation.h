// What the window methods that create controls share: the placement arguments every one of them
// starts with, colour arguments, and the last step of adding the control and returning its value.
#pragma once

#include "gui/gui_coordinates.h"
#include "gui/gui_render_list.h"

#include <cstdint>
#include <memory>

class GUIControl;
class GUIWindow;
class LuaState;

// Self as a live window and exactly `count` arguments after it (the errors of the window methods).
GUIWindow& GUICheckWindowArg(LuaState& state, int count);
// Arguments 1 to `count` (5, 6 or 7: the size is left out by controls that size themselves) as
// Numbers, truncated toward zero.
GUIPlacement GUICheckPlacement(LuaState& state, int count);
// Arguments first to first + 3 as Numbers: r, g, b, a.
GUIColor GUICheckColour(LuaState& state, int first);
// Inserts the control into its window and pushes its script value; the method's result count.
int GUIAddControlAndPush(LuaState& state, GUIWindow& window, std::unique_ptr<GUIControl> control);
