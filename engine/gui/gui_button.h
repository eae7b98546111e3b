// GUIButton: the push button: a face from one of four pictures (up, down, over, disabled) over an
// optional centred background, an optional caption with colour spans, and a script function OnPush
// run when a mouse button goes down and comes up over it. It can stay down after a push, flash, and
// show two fill fractions over its lower part (Greyed, Greened), set by scripts or tied to a property
// of a unit and refreshed each simulation step.
#pragma once

#include "gui/gui_control.h"
#include "gui/gui_render_list.h"
#include "gui/texture_info.h"

#include <cstdint>
#include <string>

class GFont;

// What CreateButton (and the window's close button) give a button beside its placement.
struct GUIButtonLook {
    bool enabled = true;
    TextureInfo up;
    TextureInfo down;
    TextureInfo over;
    TextureInfo disabled;
    GUIColor interiorColor;
    std::string caption;
    GUIColor textColor;
    int32_t textAlignment = 0;
    GFont* font = nullptr;
    CLuaObjectRef onPush;
};

class GUIButton : public GUIControl {
public:
    GUIButton(GUIWindow& window, int32_t horizontalAlign, int32_t verticalAlign, int32_t depthPos,
              int32_t width, int32_t height, int32_t x, int32_t y, GUIButtonLook look);

    void Render(GUIRenderList& list, int32_t left, int32_t top, int32_t depth, bool focused) override;
    void OnMouseClick(LuaState& state, const GUIMouseEvent& event) override;
    void OnMouseOver(LuaState& state, int32_t x, int32_t y) override;
    void OnMouseNotOver(LuaState& state) override;
    bool CapturesInput() override { return enabled; }
    void RefreshLinks(GUIGeneric_Syncronizer& generic, GUIPortrait_Syncronizer& portrait) override;
    void Unstick() override { stuckDown = false; }
    void PushToScript(LuaState& state) override;

    // Lays the caption out again from marked-up text in the text colour.
    void SetCaption(const std::string& markedUp);
    const std::string& Caption() const { return caption_; }
    // A click at the button's centre, or at (-1, -1) when outside; nothing while disabled.
    void SimulateClick(LuaState& state, int32_t type, bool outside, bool shift, bool control);
    bool Pressed() const { return pressed_; }

    CLuaObjectRef onPush;
    TextureInfo upTexture;
    TextureInfo downTexture;
    TextureInfo overTexture;
    TextureInfo disabledTexture;
    TextureInfo backGroundTexture;
    GUIColor interiorColor;
    GUIColor textColor;
    int32_t textAlignment = 0;
    GFont* font = nullptr;
    int32_t backGroundWidth = -1;
    int32_t backGroundHeight = -1;
    bool enabled = true;
    bool sticksDown = false;
    bool stuckDown = false;
    bool doFlash = false;
    float greyed = 0.0f;
    float greened = 0.0f;
    int32_t unitLinkedTo = 0;
    std::string greyedPropertyTiedTo;
    std::string greenedPropertyTiedTo;

private:
    const TextureInfo& Face() const;
    void DrawBackground(GUIRenderList& list, const GUIRect& button, int32_t depth) const;
    void DrawFace(GUIRenderList& list, const GUIRect& button, int32_t depth) const;
    void DrawCaption(GUIRenderList& list, const GUIRect& button, int32_t depth) const;

    std::string caption_;
    GUIColorMap captionColours_;
    bool pressed_ = false;
};
