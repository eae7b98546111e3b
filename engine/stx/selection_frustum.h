// The selection volume of a screen rectangle: the eye, four corner rays and five bounding planes.
#pragma once

#include "stx/camera.h"

struct GSelectionFrustum {
    using vec3 = GCamera::vec3;
    using plane = GCamera::plane;

    // Screen coordinates in the camera's units, where ±1 reaches the frustum's edges. The planes
    // face inward when x2 < x1 and y2 > y1; the fifth plane is the camera's near plane.
    GSelectionFrustum(const GCamera& camera, float x1, float y1, float x2, float y2);

    // True when the point lies strictly inside all five planes.
    bool Contains(const vec3& point) const;

    vec3 eye;
    vec3 rays[4];
    plane planes[5];
};

static_assert(sizeof(GSelectionFrustum) == 35 * sizeof(float), "the selection record is 35 floats");
