// Point and box tests against one plane.
#include "stx/plane_tests.h"

using stx::geometry::signed_distance;
using stx::geometry::vec3;

namespace {

// N is a template argument because an array parameter arrives as a bare pointer without its
// length. The first point with s >= 0 ends the loop.
template <int N> bool all_behind(const stx::geometry::plane& plane, const vec3* points) {
    for (int i = 0; i < N; ++i)
        if (signed_distance(plane, points[i]) >= 0) return false;
    return true;
}

// Bits 0, 1 and 2 of i pick hi or lo for x, y and z: i = 5 (binary 101) gives hi.x, lo.y, hi.z.
void box_corners(const vec3& lo, const vec3& hi, vec3 corners[8]) {
    for (int i = 0; i < 8; ++i)
        corners[i] = {(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
}

} // namespace

// The sum is even, from -8 (all behind) to 8 (all in front); five corners in front and three
// behind give 2.
int BoxPlaneCornerCount(const stx::geometry::plane& plane, const vec3& boxMin, const vec3& boxMax) {
    vec3 corners[8];
    box_corners(boxMin, boxMax, corners);
    int count = 0;
    for (const vec3& corner : corners)
        count += signed_distance(plane, corner) >= 0 ? 1 : -1;
    return count;
}

// Same answer as a corner count of -8, but stops at the first corner in front.
bool IsBoxBehindPlane(const stx::geometry::plane& plane, const vec3& boxMin, const vec3& boxMax) {
    vec3 corners[8];
    box_corners(boxMin, boxMax, corners);
    return all_behind<8>(plane, corners);
}

bool PointsBehindPlane8(const stx::geometry::plane& plane, const vec3 points[8]) {
    return all_behind<8>(plane, points);
}
bool PointsBehindPlane6(const stx::geometry::plane& plane, const vec3 points[6]) {
    return all_behind<6>(plane, points);
}
bool PointsBehindPlane4(const stx::geometry::plane& plane, const vec3 points[4]) {
    return all_behind<4>(plane, points);
}
