// Tests of points and boxes against one plane (a, b, c, d), whose normal points into the volume it
// bounds: s(P) = a·Px + b·Py + c·Pz + d, and a point with s = 0 counts as in front.
#pragma once

#include "stx/math_vector.h"

namespace stx::geometry {
using vec3 = stx::math::vector3<float>;
using plane = stx::math::vector4<float>;

inline float signed_distance(const plane& p, const vec3& point) {
    return p.x * point.x + p.y * point.y + p.z * point.z + p.w;
}

// The plane through point with the given normal.
inline plane plane_through(const vec3& normal, const vec3& point) {
    return {normal.x, normal.y, normal.z, -stx::math::dot(normal, point)};
}
} // namespace stx::geometry

// +1 for each of the box's eight corners in front of the plane (s ≥ 0), -1 for each behind.
int BoxPlaneCornerCount(const stx::geometry::plane& plane, const stx::geometry::vec3& boxMin,
                        const stx::geometry::vec3& boxMax);
// True when every corner lies strictly behind the plane.
bool IsBoxBehindPlane(const stx::geometry::plane& plane, const stx::geometry::vec3& boxMin,
                      const stx::geometry::vec3& boxMax);
bool PointsBehindPlane8(const stx::geometry::plane& plane, const stx::geometry::vec3 points[8]);
bool PointsBehindPlane6(const stx::geometry::plane& plane, const stx::geometry::vec3 points[6]);
bool PointsBehindPlane4(const stx::geometry::plane& plane, const stx::geometry::vec3 points[4]);
