// GUIShape: a rectangle with an optional outline and an optional fill, for frames, separators and
// coloured panels. Its colours are fixed at creation.
#pragma once

#include "gui/gui_control.h"
#include "gui/gui_control_creation.h"
#include "gui/gui_render_list.h"

class GUIShape : public GUIControl {
public:
    GUIShape(GUIWindow& window, const GUIPlacement& placement, const GUIColor& outline, const GUIColor& fill);

    void Render(GUIRenderList& list, int32_t screenX, int32_t screenY, int32_t depth, bool focused) override;
    void PushToScript(LuaState& state) override;

    const GUIColor outline;
    const GUIColor fill;
};

// window:CreateShape(x, y, horizontal, vertical, depth, width, height, any value, outline r, g, b, a,
// fill r, g, b, a, a Boolean, a Number); the last two are accepted and have no effect.
int LuaGUIWindowCreateShape(LuaState* state);
