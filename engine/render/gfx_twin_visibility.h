// The main view's test shared by the simple twin kinds: a sphere against the camera and the water.
#pragma once

#include "render/gfx_bounds.h"

#include <cstdint>

struct GCamera;
class GFXScene;

// Whether a sphere passes the frustum (unless skipFrustum), and where it lies against the water
// surface of its terrain tile: partly above it, partly below it.
bool SphereVisibleOverWater(const GCamera& camera, bool skipFrustum, const GFXScene& waterGrid,
                            const GFXVec3& centre, float radius, bool& outAboveWater, bool& outBelowWater);
