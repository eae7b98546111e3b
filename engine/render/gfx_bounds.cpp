// The centre and radius every list and section derives from its box.
#include "render/gfx_bounds.h"

#include <cmath>

void BoxCentreAndRadius(const GFXBox& box, GFXVec3& centre, float& radius) {
    float lengthSquared = 0.0f;
    for (int i = 0; i < 3; ++i) {
        centre[i] = (box.min[i] + box.max[i]) / 2.0f;
        const float extent = box.max[i] - box.min[i];
        lengthSquared += extent * extent;
    }
    radius = std::sqrt(lengthSquared) / 2.0f;
}
