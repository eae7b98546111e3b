// GFXMatrix34: a twin's rotation and translation, row-major 3 x 4 with the translation in the
// fourth column, and the few operations the twins need of it.
#pragma once

#include "render/gfx_bounds.h"

#include <array>
#include <cmath>
#include <span>

using GFXMatrix34 = std::array<float, 12>;

constexpr GFXMatrix34 GFXIdentity34{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};

// The point carried by rotation and translation.
inline GFXVec3 TransformPoint(const GFXMatrix34& m, const GFXVec3& p) {
    return {m[0] * p[0] + m[1] * p[1] + m[2] * p[2] + m[3], m[4] * p[0] + m[5] * p[1] + m[6] * p[2] + m[7],
            m[8] * p[0] + m[9] * p[1] + m[10] * p[2] + m[11]};
}

// The vector carried by the rotation part alone.
inline GFXVec3 RotateVector(const GFXMatrix34& m, const GFXVec3& p) {
    return {m[0] * p[0] + m[1] * p[1] + m[2] * p[2], m[4] * p[0] + m[5] * p[1] + m[6] * p[2],
            m[8] * p[0] + m[9] * p[1] + m[10] * p[2]};
}

// a · b as affine maps: rotations multiplied, translation = a's rotation · b's translation + a's.
GFXMatrix34 Multiply(const GFXMatrix34& a, const GFXMatrix34& b);
// The four rows of viewProjection x transform, the transform taken with the last row (0, 0, 0, 1).
std::array<float, 16> ProjectTransform(std::span<const float, 16> viewProjection,
                                       const GFXMatrix34& transform);

// Corner k (0 ... 7) of the box from min to max: bit 0 picks x, bit 1 y, bit 2 z.
inline GFXVec3 BoxCorner(const GFXVec3& min, const GFXVec3& max, int k) {
    return {(k & 1) ? max[0] : min[0], (k & 2) ? max[1] : min[1], (k & 4) ? max[2] : min[2]};
}

// Inline: the object passes and the culling run them for every twin.
inline GFXVec3 Cross(const GFXVec3& a, const GFXVec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline float Dot(const GFXVec3& a, const GFXVec3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
inline float Length(const GFXVec3& a) {
    return std::sqrt(Dot(a, a));
}
// a / |a|; the zero vector stays zero.
inline GFXVec3 Normalised(const GFXVec3& a) {
    const float length = Length(a);
    if (!(length > 0.0f)) return {0.0f, 0.0f, 0.0f};
    return {a[0] / length, a[1] / length, a[2] / length};
}
