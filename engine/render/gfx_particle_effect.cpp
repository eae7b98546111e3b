// A particle emitter's bounds: two opposite corners of its box carried by its matrix.
#include "render/gfx_particle_effect.h"

namespace {

GFXVec3 Transform(const std::array<float, 12>& m, float x, float y, float z) {
    return {m[0] * x + m[1] * y + m[2] * z + m[3], m[4] * x + m[5] * y + m[6] * z + m[7],
            m[8] * x + m[9] * y + m[10] * z + m[11]};
}

} // namespace

void GFXParticleEffect::GrowBounds(GFXTwinList& list) const {
    list.box.Grow(Transform(matrix, -extent, -extent, -extent));
    list.box.Grow(Transform(matrix, extent, extent, extent));
}
