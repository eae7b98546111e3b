// GFXLightObject: the twin of a point light, kept in its section's light list.
#pragma once

#include "render/gfx_map_object_base.h"

class GFXLightObject : public GFXMapObjectBase {
public:
    GFXLightObject(uint32_t objectId, const GMapObjectBaseTemplate* objectTemplate, float viewDistance)
        : GFXMapObjectBase(GFXTwinKind::Light, objectId, objectTemplate, viewDistance) {}

    // How far the light's box reaches from its position on every axis.
    float BoundsRadius() const;

    GFXVec3 position{};
    // The light's colour times its intensity times 1000.
    GFXVec3 colour{10.0f, 10.0f, 10.0f};
    float cap = 1.0f;
    float reach = 1.0f;
    float brightness = 0.0f;

protected:
    void GrowBounds(GFXTwinList& list) const override;
};
