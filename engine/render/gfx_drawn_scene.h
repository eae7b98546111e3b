// What the interface's commands reach: the scene being drawn and the conversion of window pixels to
// the clip coordinates picking takes.
#pragma once

#include <array>

class GFXScene;
class GScenario;

// The scenario's drawn scene; null with no scenario, no drawn map or no scenes made yet.
GFXScene* DrawnGFXScene(const GScenario* scenario);

// Window pixel to clip coordinates by the back-buffer size: x = (p.x - 0.5) * 2 / width - 1,
// y = (p.y - 0.5) * -2 / height + 1. A size of 0 (no device) counts as 1.
std::array<float, 2> WindowPixelToClip(float px, float py);
