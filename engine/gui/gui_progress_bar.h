// GUIProgressBar: a bar filled to a fraction, left to right or bottom to top, in a fill colour chosen
// by the fraction; the fraction can be tied to a property of a linked unit, refreshed every step.
#pragma once

#include "gui/gui_control.h"
#include "gui/gui_control_creation.h"
#include "gui/gui_render_list.h"

#include <string>

class GUIProgressBar : public GUIControl {
public:
    GUIProgressBar(GUIWindow& window, const GUIPlacement& placement, const GUIColor& background,
                   const GUIColor& fill, bool horizontal);

    void Render(GUIRenderList& list, int32_t screenX, int32_t screenY, int32_t depth, bool focused) override;
    void RefreshLinks(GUIGeneric_Syncronizer& generic, GUIPortrait_Syncronizer& portrait) override;
    void PushToScript(LuaState& state) override;
    bool GetOwnMember(LuaState& state, const char* key) override;
    bool SetOwnMember(LuaState& state, const char* key) override;

    // Above two thirds CompleteColor100, above one third CompleteColor66, else CompleteColor33.
    const GUIColor& FillColour() const;

    GUIColor background;
    GUIColor CompleteColor100;
    GUIColor CompleteColor66;
    GUIColor CompleteColor33;
    bool horizontal;
    // 1 is full; not clamped, so a fraction beyond 0 to 1 draws beyond the bar.
    float PercentComplete = 0.0f;
    int32_t UnitLinkedTo = 0;
    // When set, PercentComplete is read through the generic synchroniser every step.
    std::string PropertyTiedTo;
};

// window:CreateProgressBar(x, y, horizontal, vertical, depth, width, height, background r, g, b, a,
// fill r, g, b, a, horizontal).
int LuaGUIWindowCreateProgressBar(LuaState* state);
