// GFXShadowProjector: the light space of the sun's shadow map held by every scene: the axes taken
// from the map's sun angles at each synchronisation, the shadow's strength and its distance limit.
#pragma once

#include "render/gfx_bounds.h"

struct GFXShadowProjector {
    // The light axes from the sun's heading and pitch in degrees: the pitch is softened below 20 and
    // above 160 degrees so the shadow never lies flat along the ground; a pitch that is not a number
    // counts as straight down.
    void SetSun(float sunAngle, float sunPitch, float newStrength, float newDistanceLimit);

    float strength = 0.5f;
    // The direction in which sunlight travels, and the two other axes of the light space.
    GFXVec3 lightAxis{1.0f, 0.0f, 0.0f};
    GFXVec3 upAxis{0.0f, 0.0f, 1.0f};
    GFXVec3 sideAxis{0.0f, 1.0f, 0.0f};
    // The shadow never reaches farther than this from the eye.
    float distanceLimit = 2000.0f;
};
