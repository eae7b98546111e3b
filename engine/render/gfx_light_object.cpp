// A light's bounds: a cube of 20 times its strongest colour component around it.
#include "render/gfx_light_object.h"

#include <algorithm>

float GFXLightObject::BoundsRadius() const {
    return 20.0f * std::max({colour[0], colour[1], colour[2]});
}

void GFXLightObject::GrowBounds(GFXTwinList& list) const {
    const float r = BoundsRadius();
    list.box.Grow(GFXVec3{position[0] - r, position[1] - r, position[2] - r});
    list.box.Grow(GFXVec3{position[0] + r, position[1] + r, position[2] + r});
}
