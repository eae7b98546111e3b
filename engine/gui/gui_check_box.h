// GUICheckBox: the check box and, in its radial form, the radio button: a square box one text line
// high from the default check-box or radial art, with a caption to its right. A completed left click
// toggles a check box and reports it through OnCheckChanged; on a radial it only switches it on.
#pragma once

#include "gui/gui_control.h"
#include "gui/gui_render_list.h"

#include <cstdint>
#include <string>

class GFont;

// What CreateCheckBox and CreateRadial give a check box beside its placement.
struct GUICheckBoxLook {
    bool radial = false;
    GUIColor frameColor;
    GUIColor markColor;
    std::string caption;
    GUIColor textColor;
    GFont* font = nullptr;
};

class GUICheckBox : public GUIControl {
public:
    // Sized from the font and the caption: one line high, the box, a gap of one default glyph and the
    // caption wide.
    GUICheckBox(GUIWindow& window, int32_t horizontalAlign, int32_t verticalAlign, int32_t depthPos,
                int32_t x, int32_t y, GUICheckBoxLook look);

    void Render(GUIRenderList& list, int32_t left, int32_t top, int32_t depth, bool focused) override;
    void OnMouseClick(LuaState& state, const GUIMouseEvent& event) override;
    // A check box never raises OnMouseOver or OnMouseNotOver: hover only changes its picture.
    void OnMouseOver(LuaState&, int32_t, int32_t) override { hover_ = true; }
    void OnMouseNotOver(LuaState&) override { hover_ = false; }
    bool CapturesInput() override { return true; }
    void PushToScript(LuaState& state) override;

    bool Radial() const { return look_.radial; }
    bool Pressed() const { return pressed_; }

    bool checked = false;
    CLuaObjectRef onCheckChanged;

private:
    int32_t GapWidth() const;

    GUICheckBoxLook look_;
    std::string caption_;
    GUIColorMap captionColours_;
    bool pressed_ = false;
    bool hover_ = false;
};
