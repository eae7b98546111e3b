// What the fog-of-war pass needs of the scenario (which lives above the map): whose view it draws and
// which players share it. Empty, no player has a view and the pass reveals nothing. The view values
// of units come from the unit services.
#pragma once

#include "base/engine_service.h"

#include <cstdint>

// The values a unit's reveal radius is computed from.
struct GFogUnitView {
    // The template's FogofWarView: -1 unless set, and a unit of -1 reveals nothing.
    float fogofWarView = -1.0f;
    float viewHeightBonus = 0.0f;
};

class GFogView {
public:
    virtual ~GFogView() = default;
    // The local player's number; -1 without one.
    virtual int32_t LocalPlayer() { return -1; }
    // Whether the local player shares the view of the player.
    virtual bool SharesView(int32_t /*player*/) { return false; }
};

extern EngineService<GFogView> fog_view;
// The view in place, or one of nobody.
GFogView& FogView();
