// Rebuilding the camera record and the frustum visibility tests.
#include "stx/camera.h"

#include <cmath>

using stx::geometry::plane_through;
using stx::geometry::signed_distance;
using stx::math::cross;
using stx::math::dot;
using stx::math::length;
using stx::math::normalize;
using vec3 = GCamera::vec3;
using plane = GCamera::plane;

namespace {

// Scales the offset along with the axis, so the dot product with (P, 1) is scale * (dot(axis, P) +
// offset).
plane row(const vec3& axis, float offset, float scale) {
    return {axis.x * scale, axis.y * scale, axis.z * scale, offset * scale};
}

} // namespace

// Call this after changing any input field and before any test, since the tests read the stored
// planes. The basis comes first, then the rays, then the planes built from them. The screen width,
// the field of view and the gap between near and far must not be zero, as each leads to a
// division.
void GCamera::Update(uint32_t screenWidth, uint32_t screenHeight) {
    const float h = fieldOfView * 0.017453292f * 0.5f;
    // With a field of 90 degrees h is 45 degrees and yScale is 1; a 1600 by 800 screen then gives
    // xScale 0.5.
    yScale = std::cos(h) / std::sin(h);
    xScale = yScale * static_cast<float>(screenHeight) / static_cast<float>(screenWidth);

    side = normalize(vec3{-forward.y, forward.x, 0.0f});
    up = normalize(cross(forward, side));

    xRow = row(side, -dot(side, position), 2 * xScale);
    yRow = row(up, -dot(up, position), 2 * yScale);
    // Depth runs from 0 to 1 after the division by w: at the near distance z is 0, and at the far
    // distance it is k * (far - near) = far, which equals w there.
    const float k = farDistance / (farDistance - nearDistance);
    zRow = row(forward, -nearDistance - dot(forward, position), k);
    wRow = row(forward, -dot(forward, position), 1.0f);

    // Half the inverse scale matches the doubled scales in xRow and yRow, so the corner rays
    // project to x = ±w and y = ±w. Change one without the other and culling no longer agrees with
    // the projection.
    const vec3 sideStep = side * (0.5f / xScale);
    const vec3 upStep = up * (0.5f / yScale);
    cornerOffsetLength = length(side * (-0.5f / xScale) + upStep);
    cornerRays[0] = normalize(forward - sideStep + upStep);
    cornerRays[1] = normalize(forward + sideStep + upStep);
    cornerRays[2] = normalize(forward - sideStep - upStep);
    cornerRays[3] = normalize(forward + sideStep - upStep);

    const vec3* c = cornerRays;
    // The order of each cross product turns the normal inward; swapping two rays would make the
    // visibility tests reject what is in view. The four side planes all pass through the eye.
    frustumPlanes[MinusSide] = plane_through(normalize(cross(c[0], c[2])), position);
    frustumPlanes[Upper] = plane_through(normalize(cross(c[1], c[0])), position);
    frustumPlanes[PlusSide] = plane_through(normalize(cross(c[3], c[1])), position);
    frustumPlanes[Lower] = plane_through(normalize(cross(c[2], c[3])), position);
    frustumPlanes[Far] = plane_through(-forward, position + forward * farDistance);
    frustumPlanes[Near] = plane_through(forward, position + forward * nearDistance);

    const plane* f = frustumPlanes;
    cornerPlanes[0] = MakeCornerPlane(position, forward, c[0], f[Upper], f[MinusSide]);
    cornerPlanes[1] = MakeCornerPlane(position, forward, c[1], f[Upper], f[PlusSide]);
    cornerPlanes[2] = MakeCornerPlane(position, forward, c[2], f[Lower], f[MinusSide]);
    cornerPlanes[3] = MakeCornerPlane(position, forward, c[3], f[Lower], f[PlusSide]);
}

// Relies on a preceding Update. wRow can serve as the forward row because it is unscaled, but its
// offset dates from that Update while the first two rows read the current position.
void GCamera::ViewMatrix(plane rows[4]) const {
    rows[0] = row(side, -dot(side, position), 1.0f);
    rows[1] = row(up, -dot(up, position), 1.0f);
    rows[2] = wRow;
    rows[3] = {0.0f, 0.0f, 0.0f, 1.0f};
}

plane GCamera::MakeCornerPlane(const vec3& eye, const vec3& forward, const vec3& ray, const plane& a,
                               const plane& b) {
    // Cross products of the x, y and z axes with the ray: each is perpendicular to it, so a plane
    // through the eye with that normal contains the whole ray.
    const vec3 candidates[3] = {{0.0f, -ray.z, ray.y}, {ray.z, 0.0f, -ray.x}, {-ray.y, ray.x, 0.0f}};
    plane made{};
    for (int i = 0; i < 3; ++i) {
        vec3 normal = normalize(candidates[i]);
        if (dot(normal, forward) < 0) normal = -normal;
        made = plane_through(normal, eye);
        // Takes the first candidate whose normal makes no obtuse angle with either adjoining
        // frustum plane's normal. If none qualifies, the last candidate is returned.
        const bool facesBoth = normal.x * a.x + normal.y * a.y + normal.z * a.z >= 0 &&
                               normal.x * b.x + normal.y * b.y + normal.z * b.z >= 0;
        if (facesBoth) break;
    }
    return made;
}

bool GCamera::IsPointVisible(const vec3& p) const {
    const plane* f = frustumPlanes;
    return signed_distance(f[MinusSide], p) > 0 && signed_distance(f[PlusSide], p) > 0 &&
           signed_distance(f[Upper], p) > 0 && signed_distance(f[Lower], p) > 0 &&
           signed_distance(f[Far], p) > 0 && signed_distance(f[Near], p) > 0;
}

bool GCamera::IsSphereVisible(const vec3& centre, float radius) const {
    const plane* f = frustumPlanes;
    // Each plane is tested on its own, so a sphere outside the frustum near an edge can still
    // pass. With radius 5, a centre 4 behind a plane passes, while one exactly 5 behind fails.
    return signed_distance(f[MinusSide], centre) > -radius &&
           signed_distance(f[PlusSide], centre) > -radius && signed_distance(f[Upper], centre) > -radius &&
           signed_distance(f[Lower], centre) > -radius && signed_distance(f[Far], centre) > -radius &&
           signed_distance(f[Near], centre) > -radius;
}

// The upper bounds are exclusive, so of two boxes sharing a face only one holds an eye lying on
// it: at x = 10, the box from 10 to 20 does and the one from 0 to 10 does not.
bool GCamera::EyeInBox(const vec3& lo, const vec3& hi) const {
    return lo.x <= position.x && lo.y <= position.y && lo.z <= position.z && position.x < hi.x &&
           position.y < hi.y && position.z < hi.z;
}

bool GCamera::IsBoxVisible(const vec3& lo, const vec3& hi) const {
    if (EyeInBox(lo, hi)) return true;
    const plane* f = frustumPlanes;
    return !IsBoxBehindPlane(f[MinusSide], lo, hi) && !IsBoxBehindPlane(f[PlusSide], lo, hi) &&
           !IsBoxBehindPlane(f[Upper], lo, hi) && !IsBoxBehindPlane(f[Lower], lo, hi) &&
           !IsBoxBehindPlane(f[Near], lo, hi) && !IsBoxBehindPlane(f[Far], lo, hi);
}

bool GCamera::IsBoxVisibleWithSphere(const vec3& lo, const vec3& hi, const vec3& centre, float radius) const {
    if (EyeInBox(lo, hi)) return true;
    // An early way out that is correct only if the sphere encloses the box; a smaller one could
    // reject a box that is in view.
    if (!IsSphereVisible(centre, radius)) return false;
    return IsBoxVisible(lo, hi);
}

int GCamera::ClassifyBox(const vec3& lo, const vec3& hi, const vec3& centre, float radius) const {
    // The side planes meet at the eye, so a box around it cannot be wholly inside and the answer
    // is 1 without testing any plane.
    if (EyeInBox(lo, hi)) return 1;
    if (!IsSphereVisible(centre, radius)) return 0;
    static constexpr FrustumPlane order[6] = {MinusSide, PlusSide, Upper, Lower, Near, Far};
    int total = 0;
    for (FrustumPlane which : order) {
        const int count = BoxPlaneCornerCount(frustumPlanes[which], lo, hi);
        // A count of -8 means all eight corners are behind this plane, which settles the result. A
        // total of 48 is six planes with eight corners each in front; a box cut by any plane falls
        // short of it.
        if (count == -8) return 0;
        total += count;
    }
    return total == 48 ? 2 : 1;
}

namespace {

// The point test is a template argument, so one body serves all three hull sizes. A hull is
// rejected only when a single plane has it behind, so one outside near an edge may still count as
// visible.
template <bool (*Behind)(const plane&, const vec3*)> bool hull_visible(const plane* f, const vec3* points) {
    return !Behind(f[GCamera::MinusSide], points) && !Behind(f[GCamera::PlusSide], points) &&
           !Behind(f[GCamera::Upper], points) && !Behind(f[GCamera::Lower], points) &&
           !Behind(f[GCamera::Near], points) && !Behind(f[GCamera::Far], points);
}

} // namespace

// The array size in the parameter is not enforced, as it decays to a pointer; the caller must
// supply at least eight points.
bool GCamera::IsHullVisible8(const vec3 points[8]) const {
    return hull_visible<PointsBehindPlane8>(frustumPlanes, points);
}
bool GCamera::IsHullVisible6(const vec3 points[6]) const {
    return hull_visible<PointsBehindPlane6>(frustumPlanes, points);
}
bool GCamera::IsHullVisible4(const vec3 points[4]) const {
    return hull_visible<PointsBehindPlane4>(frustumPlanes, points);
}
