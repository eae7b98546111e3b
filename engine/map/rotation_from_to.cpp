// Turning a direction toward another, through the engine's own trigonometry.
#include "map/rotation_from_to.h"

#include "stx/det_math.h"

#include <cmath>

namespace {

using Vec = std::array<float, 3>;

float Dot(const Vec& a, const Vec& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Vec Cross(const Vec& a, const Vec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// a / |a|, or zero for a zero (or not finite) a.
Vec Unit(const Vec& a) {
    const float length = std::sqrt(Dot(a, a));
    if (!(length > 0.0f) || !std::isfinite(length)) return {0.0f, 0.0f, 0.0f};
    return {a[0] / length, a[1] / length, a[2] / length};
}

bool IsZero(const Vec& a) {
    return a[0] == 0.0f && a[1] == 0.0f && a[2] == 0.0f;
}

// An axis at right angles to the unit vector a: the vertical's part across a, or x's when a is vertical.
Vec PerpendicularAxis(const Vec& a) {
    Vec axis = Unit({-a[0] * a[2], -a[1] * a[2], 1.0f - a[2] * a[2]});
    if (IsZero(axis)) axis = Unit({1.0f - a[0] * a[0], -a[1] * a[0], -a[2] * a[0]});
    return axis;
}

} // namespace

std::array<float, 3> RotationFromTo(const std::array<float, 3>& a, const std::array<float, 3>& b, float t) {
    const Vec from = Unit(a);
    const Vec to = Unit(b);
    if (IsZero(from)) return to;
    if (IsZero(to)) return from;
    const float cosine = Dot(from, to);
    if (cosine >= 0.99609375f)
        return Unit({from[0] + (to[0] - from[0]) * t, from[1] + (to[1] - from[1]) * t,
                     from[2] + (to[2] - from[2]) * t});
    Vec axis = Unit(Cross(from, to));
    if (IsZero(axis)) axis = PerpendicularAxis(from);
    const float angle = t * stx::det::Acos(cosine < -1.0f ? -1.0f : cosine);
    const float c = stx::det::Cos(angle);
    const float s = stx::det::Sin(angle);
    // The axis is at right angles to from, so Rodrigues' rotation has no term along the axis.
    const Vec side = Cross(axis, from);
    return {from[0] * c + side[0] * s, from[1] * c + side[1] * s, from[2] * c + side[2] * s};
}
