// What the interface's members read of the game: the scene being drawn, the screen, and the ground
// under a screen point.
#pragma once

#include <cstdint>

class GFXScene;
class LuaState;

// The drawn scene of the running scenario; null without a scenario, a drawn map or its scenes.
GFXScene* InterfaceDrawnScene();

struct InterfaceScreenSize {
    uint32_t width = 0;
    uint32_t height = 0;
};
// The current screen resolution (the back buffer); 0 x 0 without a device.
InterfaceScreenSize InterfaceScreen();

struct InterfaceClipPoint {
    float x = 0.0f;
    float y = 0.0f;
};
// A window pixel in clip coordinates, as the picking members take it: cx = (x - 0.5) * 2 / W - 1,
// cy = (y - 0.5) * -2 / H + 1 (a screen without size counts as 1 x 1).
InterfaceClipPoint InterfaceScreenToClip(int32_t x, int32_t y);

struct InterfaceGroundPoint {
    float x = 0.0f;
    float y = 0.0f;
    int32_t walkLevel = 0;
};
// Where the scene camera's picking ray through the clip point meets the plane z = 0, kept inside
// the map; the camera's eye itself when the ray runs parallel to the plane.
InterfaceGroundPoint InterfaceGroundUnderPoint(const GFXScene& scene, InterfaceClipPoint clip);
