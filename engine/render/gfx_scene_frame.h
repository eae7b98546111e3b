// The scene's per-frame work before drawing: the camera from its source, the flags, the highlights'
// countdown and the sinking scale, so that the passes only draw.
#pragma once

#include "render/gfx_flag_set.h"

#include <cstdint>

class GFXScene;

struct GFXFrameInputs {
    // 0 to 1 between the last step and the next; 1 while paused.
    float stepFraction = 1.0f;
    // The frame's time, 0 while paused.
    float frameSeconds = 0.0f;
    uint32_t screenWidth = 1024, screenHeight = 768;
    GFXFlagLook flagLook;
};

// Main thread, on the drawn scene: fly mode leaves the camera where the fly exports put it, a
// cinematic blends the track, otherwise the view camera is built; then rally and order flags (hidden
// during a cinematic, animated by the step count), the highlights' countdown and the sinking scale.
void PrepareSceneFrame(GFXScene& scene, const GFXFrameInputs& inputs);

// The engine's rally-flag resources and size, which set-up loads and take-down gives back; the
// template is looked up each frame. Main thread.
void GFXSetRallyFlagResources(const GFXFlagLook& look);
const GFXFlagLook& GFXRallyFlagResources();
