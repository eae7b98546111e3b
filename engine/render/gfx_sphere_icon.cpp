// A sphere icon's bounds and its ray test.
#include "render/gfx_sphere_icon.h"

#include "render/gfx_twin_visibility.h"

#include <cmath>

// Gives the icon's sphere to the scene in three ways: as an enclosing box for the list's bounds,
// as a ray target, and as a visibility test that refuses detached icons before handing the sphere
// to the shared water test.
void GFXSphereIcon::GrowBounds(GFXTwinList& list) const {
    list.box.Grow(GFXVec3{position[0] - radius, position[1] - radius, position[2] - radius});
    list.box.Grow(GFXVec3{position[0] + radius, position[1] + radius, position[2] + radius});
}

bool GFXSphereIcon::HitTest(const GFXPickRay& ray, float& inOutDepth) const {
    float b = 0.0f, q = -radius * radius;
    for (int i = 0; i < 3; ++i) {
        const float offset = ray.origin[i] - position[i];
        b += 2.0f * ray.direction[i] * offset;
        q += offset * offset;
    }
    // The quadratic's leading coefficient is taken as 1, so the ray direction must have unit
    // length. Aimed at the centre from 100 away with radius 16: b is -200, q is 9744, the
    // discriminant 1024 and t 84.
    const float discriminant = b * b - 4.0f * q;
    if (discriminant < 0.0f) return false;
    const float t = (-b - std::sqrt(discriminant)) / 2.0f;
    const GFXVec3 hit{ray.origin[0] + t * ray.direction[0], ray.origin[1] + t * ray.direction[1],
                      ray.origin[2] + t * ray.direction[2]};
    const float depth = ray.DepthOf(hit);
    if (!(depth > 0.0f && depth < inOutDepth)) return false;
    inOutDepth = depth;
    return true;
}

bool GFXSphereIcon::IsVisible(const GCamera& camera, bool skipFrustum, const GFXScene& waterGrid,
                              bool& outAboveWater, bool& outBelowWater) const {
    if (flags & GFXTwinFlags::Detached) return false;
    return SphereVisibleOverWater(camera, skipFrustum, waterGrid, position, radius, outAboveWater,
                                  outBelowWater);
}
