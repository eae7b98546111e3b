// GFXSphereIcon: the small sphere that marks an object with no body of its own in editor mode.
#pragma once

#include "render/gfx_map_object_base.h"

#include <array>

class GFXSphereIcon : public GFXMapObjectBase {
public:
    GFXSphereIcon(uint32_t objectId, const GMapObjectBaseTemplate* objectTemplate, float viewDistance)
        : GFXMapObjectBase(GFXTwinKind::SphereIcon, objectId, objectTemplate, viewDistance) {}

    // The nearer crossing of the ray with the sphere, when its depth lies in (0, inOutDepth).
    bool HitTest(const GFXPickRay& ray, float& inOutDepth) const override;

    float radius = 16.0f;
    GFXVec3 position{};
    std::array<float, 4> colour{1.0f, 1.0f, 1.0f, 1.0f};

protected:
    void GrowBounds(GFXTwinList& list) const override;
};
