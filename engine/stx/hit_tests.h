// Hit tests for projectile and picking rays: a dome, a dome behind a box pre-test, and a segment
// against a box turned about the vertical. The hit distance is written only on a hit, in units of
// the direction's length.
#pragma once

#include "stx/math_vector.h"

using HitVec3 = stx::math::vector3<float>;

// The dome is the upper half of the ellipsoid with semi-axes radius, radius, height around the
// centre of its base; a ray from inside can only leave through the base disc.
bool RayHitsDome(const HitVec3& centre, const HitVec3& direction, const HitVec3& origin, float maxDistance,
                 float radius, float height, float& distance);

// As RayHitsDome after rejecting a segment whose bounding box misses the dome's bounds; the caller
// passes the direction's squared horizontal length, x² + y².
bool RayHitsDomeInBox(const HitVec3& centre, const HitVec3& boxMax, const HitVec3& boxMin,
                      const HitVec3& direction, const HitVec3& origin, float maxDistance,
                      float horizontalLengthSquared, float radius, float height, float& distance);

// The box stands on baseCentre from its base to base + height, turned so that its length runs
// along (cosTurn, sinTurn); its centre lies offsetAlong and offsetAcross from baseCentre. A segment
// starting inside the box does not hit it.
struct OrientedBox {
    HitVec3 baseCentre;
    float cosTurn = 1, sinTurn = 0;
    float offsetAlong = 0, offsetAcross = 0;
    float halfLength = 0, halfWidth = 0, height = 0;
};

bool SegmentHitsOrientedBox(const OrientedBox& box, const HitVec3& direction, const HitVec3& start,
                            const HitVec3& end, float maxDistance, float& distance);
