// A particle emitter's settings copy, its bounds (two opposite corners of its box carried by its
// matrix) and its visibility.
#include "render/gfx_particle_effect.h"

#include "objects/g_map_object_base_template.h"
#include "render/gfx_cull_volume.h"
#include "render/gfx_twin_visibility.h"
#include "stx/camera.h"

#include <cmath>

// Keeps an emitter's settings with a held use of their texture, and decides from the matrix,
// extent and flags whether the emitter is drawn. SetSettings supplies the extent that the bounds
// and the camera test work with, so it has to run before either gives a useful answer. Both
// visibility tests share the same distance check, each with its own eye.
void GFXParticleEffect::SetSettings(const ParticleEmitterSettings& settings) {
    texture_.Set(settings.Texture);
    settings_ = settings;
    extent = settings.VisualSize;
}

void GFXParticleEffect::GrowBounds(GFXTwinList& list) const {
    list.box.Grow(TransformPoint(matrix, {-extent, -extent, -extent}));
    list.box.Grow(TransformPoint(matrix, {extent, extent, extent}));
}

namespace {

// The emitter's place, the translation of its matrix.
GFXVec3 EmitterPosition(const GFXMatrix34& matrix) {
    return {matrix[3], matrix[7], matrix[11]};
}

} // namespace

bool GFXParticleEffect::WithinDrawDistance(const GFXVec3& eye) const {
    const GFXVec3 position = EmitterPosition(matrix);
    const float dx = position[0] - eye[0], dy = position[1] - eye[1], dz = position[2] - eye[2];
    // The template's limit wins over viewDistance, which counts only for an effect without a
    // template. The limit itself is still within: an offset of 3, 4, 12 has length 13 and passes
    // at 13.
    const float drawDistance = objectTemplate ? objectTemplate->MaxDrawDistance : viewDistance;
    // Written so that a NaN distance counts as too far.
    return std::sqrt(dx * dx + dy * dy + dz * dz) <= drawDistance;
}

bool GFXParticleEffect::IsVisible(const GCamera& camera, bool skipFrustum, const GFXScene& waterGrid,
                                  bool& outAboveWater, bool& outBelowWater) const {
    // The cheap tests come first; when one of them fails, the two water results are left
    // unwritten.
    if (!WithinDrawDistance({camera.position.x, camera.position.y, camera.position.z})) return false;
    if (flags & GFXTwinFlags::Detached) return false;
    return SphereVisibleOverWater(camera, skipFrustum, waterGrid, EmitterPosition(matrix), extent,
                                  outAboveWater, outBelowWater);
}

bool GFXParticleEffect::IsVisibleInReflection(const GFXVec3& eye,
                                              const GFXCullVolume& reflectionVolume) const {
    constexpr float ReflectionRadius = 32.0f;
    if (flags & GFXTwinFlags::NoReflection) return false;
    if (!WithinDrawDistance(eye)) return false;
    if (!reflectionVolume.IsSphereVisible(EmitterPosition(matrix), ReflectionRadius)) return false;
    return !(flags & GFXTwinFlags::Detached);
}
