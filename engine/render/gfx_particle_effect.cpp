// A particle emitter's bounds: two opposite corners of its box carried by its matrix.
#include "render/gfx_particle_effect.h"

void GFXParticleEffect::GrowBounds(GFXTwinList& list) const {
    list.box.Grow(TransformPoint(matrix, {-extent, -extent, -extent}));
    list.box.Grow(TransformPoint(matrix, {extent, extent, extent}));
}
