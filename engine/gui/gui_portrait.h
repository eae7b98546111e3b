// GUIPortrait: a unit's model, animated and lit, inside a GUI rectangle. The control holds only what
// it draws; which model that is, is decided once per simulation step through the portrait
// synchroniser, from a template name or a unit link.
#pragma once

#include "gui/gui_control.h"
#include "gui/gui_control_creation.h"
#include "gui/texture_info.h"
#include "raster/gfx_resource_ref.h"

#include <string>

class GUIPortrait : public GUIControl {
public:
    GUIPortrait(GUIWindow& window, const GUIPlacement& placement);

    void Render(GUIRenderList& list, int32_t screenX, int32_t screenY, int32_t depth, bool focused) override;
    void RefreshLinks(GUIGeneric_Syncronizer& generic, GUIPortrait_Syncronizer& portrait) override;
    void PushToScript(LuaState& state) override;
    bool GetOwnMember(LuaState& state, const char* key) override;
    bool SetOwnMember(LuaState& state, const char* key) override;

    GMesh* Mesh() const { return mesh_.Get(); }
    GAnimation* Animation() const { return animation_.Get(); }
    GTexture* Texture() const { return texture_.Get(); }
    GTexture* PlayerMask() const { return playerMask_.Get(); }
    GTexture* Overlay() const { return overlay_.Get(); }

    float animationSpeed = 1.0f;
    int32_t playerColourIndex = 0;
    float alphaLevel = 1.0f;
    TextureInfo BackGroundTexture{nullptr, 0, 0, 1, 1, false};
    int32_t UnitLinkedTo = 0;
    // When set, wins over the unit link.
    std::string TemplateLinkedTo;
    int32_t MeshIndex = -1;
    int32_t AnimationIndex = -1;
    int32_t TextureIndex = -1;
    int32_t PlayerMaskIndex = -1;
    int32_t OverlayIndex = -1;

private:
    // Each holds one use of its resource; holding the same one again changes no count.
    GFXResourceRef<GMesh> mesh_;
    GFXResourceRef<GAnimation> animation_;
    GFXResourceRef<GTexture> texture_;
    GFXResourceRef<GTexture> playerMask_;
    GFXResourceRef<GTexture> overlay_;
};

// window:CreatePortrait(x, y, horizontal, vertical, depth, width, height).
int LuaGUIWindowCreatePortrait(LuaState* state);
