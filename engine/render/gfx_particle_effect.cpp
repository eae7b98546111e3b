// A particle emitter's settings copy, its bounds (two opposite corners of its box carried by its
// matrix) and its visibility.
#include "render/gfx_particle_effect.h"

#include "objects/g_map_object_base_template.h"
#include "render/gfx_twin_visibility.h"
#include "stx/camera.h"

#include <cmath>

void GFXParticleEffect::SetSettings(const ParticleEmitterSettings& settings) {
    texture_.Set(settings.Texture);
    settings_ = settings;
    extent = settings.VisualSize;
}

void GFXParticleEffect::GrowBounds(GFXTwinList& list) const {
    list.box.Grow(TransformPoint(matrix, {-extent, -extent, -extent}));
    list.box.Grow(TransformPoint(matrix, {extent, extent, extent}));
}

bool GFXParticleEffect::IsVisible(const GCamera& camera, bool skipFrustum, const GFXScene& waterGrid,
                                  bool& outAboveWater, bool& outBelowWater) const {
    const GFXVec3 position{matrix[3], matrix[7], matrix[11]};
    const float dx = position[0] - camera.position.x, dy = position[1] - camera.position.y,
                dz = position[2] - camera.position.z;
    const float drawDistance = objectTemplate ? objectTemplate->MaxDrawDistance : viewDistance;
    // Written so that a NaN distance counts as too far.
    if (!(std::sqrt(dx * dx + dy * dy + dz * dz) <= drawDistance)) return false;
    if (flags & GFXTwinFlags::Detached) return false;
    return SphereVisibleOverWater(camera, skipFrustum, waterGrid, position, extent, outAboveWater,
                                  outBelowWater);
}
