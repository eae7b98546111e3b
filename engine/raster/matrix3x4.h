// Matrix3x4: a rotation and translation as three rows of four floats, as bone poses and object
// transforms are stored.
#pragma once

#include "stx/math_vector.h"

using Vector3 = stx::math::vector3<float>;

// Row r is (m[r][0], m[r][1], m[r][2], translation r); applied to p it gives (row r . (p, 1)).
struct Matrix3x4 {
    float m[3][4];

    static constexpr Matrix3x4 Identity() { return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}}; }

    Vector3 Apply(const Vector3& p) const {
        return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
                m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
                m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]};
    }
};
static_assert(sizeof(Matrix3x4) == 48);
