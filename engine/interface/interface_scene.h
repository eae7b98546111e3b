// What the interface's members read of the game besides the drawn scene (render/gfx_drawn_scene.h):
// the screen size and the ground under a window pixel.
#pragma once

#include <cstdint>

class GFXScene;

struct InterfaceScreenSize {
    uint32_t width = 0;
    uint32_t height = 0;
};
// The current screen resolution (the back buffer); 0 x 0 without a device.
InterfaceScreenSize InterfaceScreen();

struct InterfaceGroundPoint {
    float x = 0.0f;
    float y = 0.0f;
    // 0 on the ground or water, 1 on a walk mesh.
    int32_t walkLevel = 0;
};
// The scene's own pick of the location under a window pixel, with water surfaces counting as ground:
// terrain, then walk meshes, else the ray's point on z = 0; always inside the map.
InterfaceGroundPoint InterfaceGroundUnderPixel(const GFXScene& scene, int32_t x, int32_t y);
