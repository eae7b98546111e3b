// The fog view of the running game: the local player and shared views of the unit world.
#pragma once

#include "map/g_fog_view.h"

class GFogViewForUnits : public GFogView {
public:
    int32_t LocalPlayer() override;
    bool SharesView(int32_t player) override;
};
