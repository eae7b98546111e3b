// GUIStaticImage: a picture (or a coloured rectangle without one), tinted, optionally turned about its
// placement point, clickable through OnClick, and able to read a texel of its texture (GetPixel).
#pragma once

#include "gui/gui_control.h"
#include "gui/gui_control_creation.h"
#include "gui/gui_render_list.h"
#include "gui/texture_info.h"

class GUIStaticImage : public GUIControl {
public:
    GUIStaticImage(GUIWindow& window, const GUIPlacement& placement, const TextureInfo& texture,
                   const GUIColor& colour, bool spinning, float spin);

    // Turned pictures are hit in their unturned frame, and only when OnClick is set.
    bool HitTest(int32_t controlX, int32_t controlY, int32_t pointX, int32_t pointY, GUIMouseEvent& event,
                 const GUIRect& clip) override;
    void Render(GUIRenderList& list, int32_t screenX, int32_t screenY, int32_t depth, bool focused) override;
    void OnMouseClick(LuaState& state, const GUIMouseEvent& event) override;
    void PushToScript(LuaState& state) override;
    bool GetOwnMember(LuaState& state, const char* key) override;
    bool SetOwnMember(LuaState& state, const char* key) override;

    TextureInfo texture;
    GUIColor colour;
    // Fixed at creation: Spin later only changes the angle.
    const bool spinning;
    float spin; // degrees
    CLuaObjectRef onClick;
};

// window:CreateStaticImage(x, y, horizontal, vertical, depth, width, height, texture, r, g, b, a,
// spinning, spin).
int LuaGUIWindowCreateStaticImage(LuaState* state);
