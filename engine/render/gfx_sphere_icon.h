// GFXSphereIcon: the small sphere that marks an object with no body of its own in editor mode.
#pragma once

#include "render/gfx_map_object_base.h"

#include <array>

struct GCamera;
class GFXScene;

class GFXSphereIcon : public GFXMapObjectBase {
public:
    GFXSphereIcon(uint32_t objectId, const GMapObjectBaseTemplate* objectTemplate, float viewDistance)
        : GFXMapObjectBase(GFXTwinKind::SphereIcon, objectId, objectTemplate, viewDistance) {}

    // The nearer crossing of the ray with the sphere, when its depth lies in (0, inOutDepth).
    bool HitTest(const GFXPickRay& ray, float& inOutDepth) const override;
    // In the frustum unless skipFrustum and not detached (no draw distance); says whether the sphere
    // reaches above and below the water of its tile.
    bool IsVisible(const GCamera& camera, bool skipFrustum, const GFXScene& waterGrid, bool& outAboveWater,
                   bool& outBelowWater) const;

    float radius = 16.0f;
    GFXVec3 position{};
    std::array<float, 4> colour{1.0f, 1.0f, 1.0f, 1.0f};

protected:
    void GrowBounds(GFXTwinList& list) const override;
};
