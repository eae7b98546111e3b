// The shape: drawing and its creating window method.
#include "gui/gui_shape.h"

#include "bindings/script_binding_helpers.h"
#include "gui/gui_script_types.h"
#include "script/state.h"

// Queues a rectangle as an optional fill and an optional outline, and creates it from scripts. The
// creating function checks its arguments in order, builds the shape and hands its ownership to
// GUIAddControlAndPush. Scripts then hold it as a class tag and ID.
GUIShape::GUIShape(GUIWindow& window, const GUIPlacement& p, const GUIColor& outlineColour,
                   const GUIColor& fillColour)
    : GUIControl(window, p.horizontalAlign, p.verticalAlign, p.depthPos, p.width, p.height, p.x, p.y),
      outline(outlineColour), fill(fillColour) {}

void GUIShape::Render(GUIRenderList& list, int32_t left, int32_t top, int32_t depth, bool) {
    const float l = static_cast<float>(left), t = static_cast<float>(top);
    const float r = static_cast<float>(left + width), b = static_cast<float>(top + height);
    // Outline and fill are one depth step apart, and a part whose alpha is 0 queues nothing.
    if (outline.a > 0.0f) list.AddOutline(l, t, r, b, depth + 1, outline);
    if (fill.a > 0.0f) list.AddColoredQuad(l, t, r, b, depth, fill);
}

void GUIShape::PushToScript(LuaState& state) {
    state.Push(LuaValue{gui_class_tags.shape, Id()});
}

int LuaGUIWindowCreateShape(LuaState* state) {
    GUIWindow& window = GUICheckWindowArg(*state, 18);
    const GUIPlacement placement = GUICheckPlacement(*state, 7);
    // Argument 8 may be anything.
    const GUIColor outline = GUICheckColour(*state, 9);
    const GUIColor fill = GUICheckColour(*state, 13);
    // Both values are checked for their type and then dropped.
    LuaCheckBoolean(*state, 17, 17);
    LuaCheckNumber(*state, 18, 18);
    return GUIAddControlAndPush(*state, window, std::make_unique<GUIShape>(window, placement, outline, fill));
}
