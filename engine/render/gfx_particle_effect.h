// GFXParticleEffect: the twin of a particle emitter, with the emitter's parameter block.
#pragma once

#include "raster/g_texture_handle.h"
#include "render/gfx_map_object_base.h"
#include "render/gfx_matrix.h"

#include <array>

struct GCamera;
struct GFXFogSectionView;
class GFXScene;

class GFXParticleEffect : public GFXMapObjectBase {
public:
    GFXParticleEffect(uint32_t objectId, const GMapObjectBaseTemplate* objectTemplate, float viewDistance)
        : GFXMapObjectBase(GFXTwinKind::ParticleEffect, objectId, objectTemplate, viewDistance) {}

    // Rotation and translation, row-major 3 x 4 (translation in the fourth column).
    GFXMatrix34 matrix = GFXIdentity34;
    // The parameter block copied from the particle object: its texture (one use held), the words
    // between, and the extent (half the size of the emitter's box).
    GTextureHandle texture;
    std::array<uint32_t, 37> parameters{};
    float extent = 0.0f;
    const GFXFogSectionView* fogView = nullptr;

    const GFXMatrix34* StoredMatrix() const override { return &matrix; }
    // Within the template's draw distance of the eye, in the frustum unless skipFrustum, not detached;
    // says whether the emitter's box reaches above and below the water of its tile.
    bool IsVisible(const GCamera& camera, bool skipFrustum, const GFXScene& waterGrid, bool& outAboveWater,
                   bool& outBelowWater) const;

protected:
    void GrowBounds(GFXTwinList& list) const override;
};
