// The check box and radial: clicks and drawing.
#include "gui/gui_check_box.h"

#include "gui/gui_control_script.h"
#include "gui/gui_manager.h"
#include "gui/gui_script_call.h"
#include "gui/gui_span_markup.h"
#include "gui/gui_window.h"
#include "raster/g_font.h"
#include "script/state.h"

#include <utility>

namespace {

// Source cells of the check-box and radial art, 32 x 32 texture pixels each: left, top.
constexpr GUIPoint MarkCell{0, 0};
constexpr GUIPoint NoMarkCell{0, 32};
constexpr GUIPoint PressedCell{0, 64};
constexpr GUIPoint NormalCell{0, 96};
constexpr GUIPoint HoverCell{32, 0};

} // namespace

GUICheckBox::GUICheckBox(GUIWindow& window, int32_t horizontal, int32_t vertical, int32_t depthPos,
                         int32_t px, int32_t py, GUICheckBoxLook look)
    : GUIControl(window, horizontal, vertical, depthPos, 0, 0, px, py), look_(std::move(look)) {
    GUINamedSpans names;
    ParseSpanMarkup(look_.caption, GUIFontColour(look_.textColor), caption_, captionColours_, names);
    // The base class was given a size of 0 by 0. Without a font it stays so, and the bounds test
    // in OnMouseClick then rejects every position.
    if (look_.font) {
        height = look_.font->lineHeight;
        // With a line height of 16, a caption 60 wide and a gap of 8, the width is 60 + 8 + 16 =
        // 84. The last term is the square box.
        width = look_.font->GetTextWidth(caption_) + GapWidth() + height;
    }
}

int32_t GUICheckBox::GapWidth() const {
    // Every character outside the font's ranges draws as its default glyph.
    return look_.font ? look_.font->GetGlyph(0).Advance() : 0;
}

void GUICheckBox::PushToScript(LuaState& state) {
    state.Push(LuaValue{gui_class_tags.checkBox, Id()});
}

void GUICheckBox::OnMouseClick(LuaState& state, const GUIMouseEvent& event) {
    // The unsigned casts turn negative positions into huge ones, so one comparison covers both
    // edges. Leaving the box before release cancels the press.
    if (static_cast<uint32_t>(event.CurX) >= static_cast<uint32_t>(width) ||
        static_cast<uint32_t>(event.CurY) >= static_cast<uint32_t>(height)) {
        pressed_ = false;
        return;
    }
    if (event.Type == GUILeftDown) {
        pressed_ = true;
        return;
    }
    // Only the left button counts, and only when its press began here.
    if (event.Type != GUILeftUp || !pressed_) return;
    if (look_.radial) {
        // A radial runs no handler and does not switch off other radials here.
        checked = true;
    } else {
        // Toggled before the handler runs, so a script reading Checked inside OnCheckChanged sees
        // the new state.
        checked = !checked;
        if (!onCheckChanged.IsEmpty()) {
            // The handler may close this control: that only marks it, but it is looked up again
            // before the click finishes all the same.
            GUIManager& manager = Manager();
            const uint32_t id = Id();
            // Copied because the script may replace OnCheckChanged during the call.
            const CLuaObjectRef handler = onCheckChanged;
            const bool now = checked;
            GUICallHandler(state, handler, "OnCheckChanged", [&] {
                PushToScript(state);
                state.PushBoolean(now);
                return 2;
            });
            if (manager.FindControl(id) != this) return;
        }
    }
    pressed_ = false;
}

void GUICheckBox::Render(GUIRenderList& list, int32_t left, int32_t top, int32_t depth, bool) {
    const int32_t h = look_.font ? look_.font->lineHeight : height;
    GTexture* art = list.DefaultTexture(look_.radial ? GUIRadialTexture : GUICheckBoxTexture);
    const auto l = static_cast<float>(left), t = static_cast<float>(top);
    const auto r = static_cast<float>(left + h), b = static_cast<float>(top + h);
    // Draws one 32 x 32 cell stretched over the box: PressedCell takes the source from (0, 64) to
    // (32, 96).
    auto cell = [&](GUIPoint at, int32_t d, const GUIColor& colour) {
        list.AddTexturedQuad(art, l, t, r, b, d, static_cast<float>(at.x), static_cast<float>(at.y),
                             static_cast<float>(at.x + 32), static_cast<float>(at.y + 32), colour, false);
    };
    // A press wins over hover. The mark goes one depth step further, in its own colour.
    cell(pressed_ ? PressedCell : hover_ ? HoverCell : NormalCell, depth, look_.frameColor);
    cell(checked ? MarkCell : NoMarkCell, depth + 1, look_.markColor);
    // Uses the same gap as the constructor: with a 16-pixel box and a gap of 8, the caption starts
    // at left + 24.
    list.AddColouredText(look_.font, caption_, static_cast<float>(left + h + GapWidth()), t, depth,
                         captionColours_, look_.textColor.a);
}
