// GFXParticleEffect: the twin of a particle emitter, with its own copy of the emitter's settings.
#pragma once

#include "objects/particle_emitter_settings.h"
#include "raster/gfx_resource_ref.h"
#include "render/gfx_map_object_base.h"
#include "render/gfx_matrix.h"

struct GCamera;
class GFXCullVolume;
struct GFXFogSectionView;
class GFXScene;

class GFXParticleEffect : public GFXMapObjectBase {
public:
    GFXParticleEffect(uint32_t objectId, const GMapObjectBaseTemplate* objectTemplate, float viewDistance)
        : GFXMapObjectBase(GFXTwinKind::ParticleEffect, objectId, objectTemplate, viewDistance) {}

    // Copies the emitter record whole; the twin holds one use of the copy's texture (the use of a
    // texture it held before goes back) and its extent becomes the record's VisualSize.
    void SetSettings(const ParticleEmitterSettings& settings);
    const ParticleEmitterSettings& Settings() const { return settings_; }

    // Rotation and translation, row-major 3 x 4 (translation in the fourth column).
    GFXMatrix34 matrix = GFXIdentity34;
    // Half the size of the emitter's box.
    float extent = 0.0f;
    const GFXFogSectionView* fogView = nullptr;

    const GFXMatrix34* StoredMatrix() const override { return &matrix; }
    // Within the template's draw distance of the eye, in the frustum unless skipFrustum, not detached;
    // says whether the emitter's box reaches above and below the water of its tile.
    bool IsVisible(const GCamera& camera, bool skipFrustum, const GFXScene& waterGrid, bool& outAboveWater,
                   bool& outBelowWater) const;
    // The water-reflection view: twins marked to stay out of reflections never pass; the draw distance
    // counts from the reflected eye, and the volume sees a fixed sphere of radius 32 at the emitter.
    bool IsVisibleInReflection(const GFXVec3& eye, const GFXCullVolume& reflectionVolume) const;

protected:
    void GrowBounds(GFXTwinList& list) const override;

private:
    bool WithinDrawDistance(const GFXVec3& eye) const;

    ParticleEmitterSettings settings_;
    // The use held of settings_.Texture, given back when the twin is destroyed.
    GFXResourceRef<GTexture> texture_;
};
