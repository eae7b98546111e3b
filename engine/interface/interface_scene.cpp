// The drawn scene, the screen size and the ground under a screen point for the interface members.
#include "interface/interface_scene.h"

#include "map/g_ai_map.h"
#include "raster/raster_state.h"
#include "render/gfx_map_scenes.h"
#include "render/gfx_scene.h"
#include "scenario/g_scenario.h"

#include <algorithm>

GFXScene* InterfaceDrawnScene() {
    GScenario* scenario = RunningScenario();
    if (!scenario) return nullptr;
    const GSceneRef drawn = scenario->DrawnScene();
    return drawn.map ? FindMapScene(*drawn.map, drawn.index) : nullptr;
}

InterfaceScreenSize InterfaceScreen() {
    if (!raster.exists()) return {};
    const D3DPRESENT_PARAMETERS& present = Raster().presentParameters;
    return {present.BackBufferWidth, present.BackBufferHeight};
}

InterfaceClipPoint InterfaceScreenToClip(int32_t x, int32_t y) {
    const InterfaceScreenSize screen = InterfaceScreen();
    const float width = static_cast<float>(std::max<uint32_t>(screen.width, 1));
    const float height = static_cast<float>(std::max<uint32_t>(screen.height, 1));
    return {(static_cast<float>(x) - 0.5f) * 2.0f / width - 1.0f,
            (static_cast<float>(y) - 0.5f) * -2.0f / height + 1.0f};
}

InterfaceGroundPoint InterfaceGroundUnderPoint(const GFXScene& scene, InterfaceClipPoint clip) {
    const GCamera& camera = scene.camera;
    const float sideStep = camera.xScale != 0.0f ? 0.5f * clip.x / camera.xScale : 0.0f;
    const float upStep = camera.yScale != 0.0f ? 0.5f * clip.y / camera.yScale : 0.0f;
    const float dx = camera.forward.x + camera.side.x * sideStep + camera.up.x * upStep;
    const float dy = camera.forward.y + camera.side.y * sideStep + camera.up.y * upStep;
    const float dz = camera.forward.z + camera.side.z * sideStep + camera.up.z * upStep;
    float x = camera.position.x, y = camera.position.y;
    if (dz != 0.0f) {
        x -= camera.position.z * dx / dz;
        y -= camera.position.z * dy / dz;
    }
    // Kept inside the map; a point that is no number counts as the map's corner.
    const auto inside = [](float value, float size) {
        return value > 0.0f ? std::min(value, std::max(size - 1.0f, 0.0f)) : 0.0f;
    };
    return {inside(x, scene.worldWidth), inside(y, scene.worldHeight), 0};
}
