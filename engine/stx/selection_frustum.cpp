// The selection volume of a screen rectangle.
#include "stx/selection_frustum.h"

using stx::geometry::plane_through;
using stx::geometry::signed_distance;
using stx::math::cross;
using stx::math::normalize;

GSelectionFrustum::GSelectionFrustum(const GCamera& camera, float x1, float y1, float x2, float y2)
    : eye(camera.position) {
    // Both scales must be nonzero. With xScale 0.5, x = 1 adds exactly one side vector to forward.
    auto ray = [&](float x, float y) {
        return normalize(camera.forward + camera.side * (x * 0.5f / camera.xScale) +
                         camera.up * (y * 0.5f / camera.yScale));
    };
    rays[0] = ray(x2, y2);
    rays[1] = ray(x1, y2);
    rays[2] = ray(x2, y1);
    rays[3] = ray(x1, y1);
    // Each side plane spans the two rays that share x2, x1, y2 and y1 in turn. Swapping the
    // operands of a cross product would turn that plane's normal outward.
    planes[0] = plane_through(normalize(cross(rays[0], rays[2])), eye);
    planes[1] = plane_through(normalize(cross(rays[3], rays[1])), eye);
    planes[2] = plane_through(normalize(cross(rays[1], rays[0])), eye);
    planes[3] = plane_through(normalize(cross(rays[2], rays[3])), eye);
    planes[4] = camera.frustumPlanes[GCamera::Near];
}

bool GSelectionFrustum::Contains(const vec3& point) const {
    // Written as a negated > so that a NaN distance is rejected along with points on the plane.
    for (const plane& bound : planes)
        if (!(signed_distance(bound, point) > 0)) return false;
    return true;
}
