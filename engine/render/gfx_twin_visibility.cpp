// Frustum and water tests of a twin's sphere.
#include "render/gfx_twin_visibility.h"

#include "render/gfx_scene.h"
#include "stx/camera.h"

// Rejects a sphere outside the camera's view, then compares its top and bottom with the water
// height at its centre; both flags can be true, and a rejected sphere leaves them unwritten.
bool SphereVisibleOverWater(const GCamera& camera, bool skipFrustum, const GFXScene& waterGrid,
                            const GFXVec3& centre, float radius, bool& outAboveWater, bool& outBelowWater) {
    if (!skipFrustum && !camera.IsSphereVisible({centre[0], centre[1], centre[2]}, radius)) return false;
    const float water = waterGrid.GetWaterHeight(centre[0], centre[1]);
    outAboveWater = water < centre[2] + radius;
    outBelowWater = centre[2] - radius < water;
    return true;
}
