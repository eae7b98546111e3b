// Ray and segment hit tests.
#include "stx/hit_tests.h"

#include <cmath>

namespace {

// The dome test with the quadratic's a supplied by the caller.
bool dome_hit(const HitVec3& c, const HitVec3& d, const HitVec3& o, float maxDistance, float a, float radius,
              float height, float& distance) {
    // Scaling z by radius / height turns the ellipsoid into a sphere. With radius 2 and height 4,
    // k is 0.5 and the top, 4 above the base, lands at 2. The scaling is linear, so t is the same
    // in both spaces.
    const float k = radius / height;
    const HitVec3 os{o.x - c.x, o.y - c.y, (o.z - c.z) * k};
    const HitVec3 ds{d.x, d.y, d.z * k};
    const float b = 2 * stx::math::dot(ds, os);
    const float cc = stx::math::dot(os, os) - radius * radius;
    const float discriminant = b * b - 4 * a * cc;
    // The line misses the whole ellipsoid, and the base disc lies within it, so the disc needs no
    // test.
    if (discriminant < 0) return false;
    // The smaller root is the entry point; it is negative when the ray starts inside.
    float t = (-b - std::sqrt(discriminant)) / (2 * a);
    if (t >= 0 && t < maxDistance && o.z + t * d.z >= c.z) {
        distance = t;
        return true;
    }
    // The curved surface gave no hit, so the base plane is tried. A level ray divides by zero
    // here, and the negated comparison below turns away the resulting infinity or NaN.
    t = (c.z - o.z) / d.z;
    if (!(t >= 0 && t < maxDistance)) return false;
    const float dx = o.x + t * d.x - c.x, dy = o.y + t * d.y - c.y;
    if (!(dx * dx + dy * dy <= radius * radius)) return false;
    distance = t;
    return true;
}

bool within(float value, float low, float high) {
    return value >= low && value <= high;
}

} // namespace

bool RayHitsDome(const HitVec3& centre, const HitVec3& direction, const HitVec3& origin, float maxDistance,
                 float radius, float height, float& distance) {
    const float k = radius / height;
    const HitVec3 ds{direction.x, direction.y, direction.z * k};
    // a must come from the direction scaled by the same k that dome_hit applies, or the roots
    // would be wrong.
    return dome_hit(centre, direction, origin, maxDistance, stx::math::dot(ds, ds), radius, height, distance);
}

bool RayHitsDomeInBox(const HitVec3& centre, const HitVec3& boxMax, const HitVec3& boxMin,
                      const HitVec3& direction, const HitVec3& origin, float maxDistance,
                      float horizontalLengthSquared, float radius, float height, float& distance) {
    // The dome reaches up from centre.z but not below it, hence the uneven z bounds.
    if (centre.x + radius < boxMin.x || centre.x - radius > boxMax.x || centre.y + radius < boxMin.y ||
        centre.y - radius > boxMax.y || centre.z + height < boxMin.z || centre.z > boxMax.z)
        return false;
    const float dz = direction.z * (radius / height);
    return dome_hit(centre, direction, origin, maxDistance, dz * dz + horizontalLengthSquared, radius, height,
                    distance);
}

bool SegmentHitsOrientedBox(const OrientedBox& box, const HitVec3& direction, const HitVec3& start,
                            const HitVec3& end, float maxDistance, float& distance) {
    const HitVec3& c = box.baseCentre;
    const float cs = box.cosTurn, sn = box.sinTurn;
    // su and sw give a point's place along the box's length and width, measured from the box's
    // centre.
    auto su = [&](const HitVec3& p) { return (p.x - c.x) * cs + (p.y - c.y) * sn - box.offsetAlong; };
    auto sw = [&](const HitVec3& p) { return (p.x - c.x) * -sn + (p.y - c.y) * cs - box.offsetAcross; };
    const float Lu = box.halfLength, Lw = box.halfWidth, H = box.height;
    const float ua = su(start), ub = su(end), wa = sw(start), wb = sw(end);
    const float za = start.z - c.z, zb = end.z - c.z;
    // A segment is dropped when it starts strictly beyond a face and ends on or beyond that same
    // face.
    if ((ua < -Lu && ub <= -Lu) || (ua > Lu && ub >= Lu) || (wa < -Lw && wb <= -Lw) ||
        (wa > Lw && wb >= Lw) || (za < 0 && zb <= 0) || (za > H && zb >= H))
        return false;

    const float du = direction.x * cs + direction.y * sn;
    const float dw = direction.x * -sn + direction.y * cs;
    const float dz = direction.z;
    // Writes distance only for a hit in range, so a failed face leaves the caller's value alone.
    auto accept = [&](float t, bool inside) {
        if (!(t >= 0 && t < maxDistance && inside)) return false;
        distance = t;
        return true;
    };
    if (du != 0) {
        // Only the face the ray moves towards from outside can be an entry. With Lu 2, ua 5 and du
        // -1, t is (2 - 5) / -1 = 3; from ua 0 it is -2, which accept refuses, so a start inside
        // never hits.
        const float t = ((du < 0 ? Lu : -Lu) - ua) / du;
        if (accept(t, within(wa + t * dw, -Lw, Lw) && within(za + t * dz, 0, H))) return true;
    }
    if (dw != 0) {
        const float t = ((dw < 0 ? Lw : -Lw) - wa) / dw;
        if (accept(t, within(ua + t * du, -Lu, Lu) && within(za + t * dz, 0, H))) return true;
    }
    if (dz == 0) return false;
    // Moving down enters through the top at H, moving up through the base at 0.
    const float t = ((dz < 0 ? H : 0.0f) - za) / dz;
    return accept(t, within(ua + t * du, -Lu, Lu) && within(wa + t * dw, -Lw, Lw));
}
