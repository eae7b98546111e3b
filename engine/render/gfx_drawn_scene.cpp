// The drawn scene of a scenario and the window-to-clip conversion of the interface.
#include "render/gfx_drawn_scene.h"

#include "raster/raster_state.h"
#include "render/gfx_map_scenes.h"
#include "scenario/g_scenario.h"

#include <algorithm>

GFXScene* DrawnGFXScene(const GScenario* scenario) {
    if (!scenario) return nullptr;
    const GSceneRef drawn = scenario->DrawnScene();
    return drawn.map ? FindMapScene(*drawn.map, drawn.index) : nullptr;
}

std::array<float, 2> WindowPixelToClip(float px, float py) {
    // The back buffer the camera's projection is fitted to.
    const bool device = raster.exists();
    const UINT bufferWidth = device ? Raster().presentParameters.BackBufferWidth : 0;
    const UINT bufferHeight = device ? Raster().presentParameters.BackBufferHeight : 0;
    const float width = static_cast<float>(std::max<UINT>(bufferWidth, 1));
    const float height = static_cast<float>(std::max<UINT>(bufferHeight, 1));
    return {(px - 0.5f) * 2.0f / width - 1.0f, (py - 0.5f) * -2.0f / height + 1.0f};
}
