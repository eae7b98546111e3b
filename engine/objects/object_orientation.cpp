// Orientation vectors and angles of map objects.
#include "objects/object_orientation.h"

#include "stx/det_math.h"

#include <cmath>

namespace {
// Turns a pair of direction vectors and converts between such a pair and three angles.
// RotateOrientation does the turning for both conversions: one applies the spin and then the lean,
// the other reads the lean off up, rebuilds that lean alone and measures the spin against it.
constexpr float fullTurn = 6.2831855f;
constexpr float oneDegree = 0.017453292f;

float Dot(const GVector3& a, const GVector3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
} // namespace

// The matrix form holds for an axis of unit length only. A quarter turn about z has s = w =
// 0.7071, which takes (1, 0, 0) to (0, 1, 0).
void RotateOrientation(GVector3& forward, GVector3& up, const GVector3& axis, float angle) {
    const float s = stx::det::Sin(angle / 2.0f);
    const float w = stx::det::Cos(angle / 2.0f);
    const float x = axis[0] * s, y = axis[1] * s, z = axis[2] * s;
    const float m[3][3] = {
        {1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
        {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
        {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)},
    };
    auto apply = [&m](GVector3& v) {
        // Each row reads all three old components, so v cannot be overwritten without this copy.
        const GVector3 in = v;
        for (int row = 0; row < 3; ++row)
            v[row] = m[row][0] * in[0] + m[row][1] * in[1] + m[row][2] * in[2];
    };
    apply(forward);
    apply(up);
}

void OrientationFromAngles(GVector3& forward, GVector3& up, float spin, float lean, float leanDirection) {
    forward = {1.0f, 0.0f, 0.0f};
    up = {0.0f, 0.0f, 1.0f};
    RotateOrientation(forward, up, {0.0f, 0.0f, 1.0f}, spin);
    if (lean != 0.0f)
        RotateOrientation(forward, up, {-stx::det::Sin(leanDirection), stx::det::Cos(leanDirection), 0.0f},
                          lean);
}

void AnglesFromOrientation(float& spin, float& lean, float& leanDirection, const GVector3& forward,
                           const GVector3& up) {
    lean = stx::det::Acos(up[2]);
    leanDirection = 0.0f;
    // An upright up has no horizontal part, and k would divide by zero.
    if (lean > oneDegree) {
        const float k = 1.0f / std::sqrt(up[0] * up[0] + up[1] * up[1]);
        leanDirection = stx::det::Acos(k * up[0]);
        // Acos covers half a turn; a negative y selects the other half, so up leaning towards -y
        // gives 3/2 pi, not pi/2.
        if (k * up[1] < 0.0f) leanDirection = fullTurn - leanDirection;
    }
    // The lean alone, applied to the two horizontal axes, tells the spin apart from the lean.
    GVector3 axisX{1.0f, 0.0f, 0.0f}, axisY{0.0f, 1.0f, 0.0f}, unused{0.0f, 0.0f, 1.0f};
    if (lean != 0.0f) {
        const GVector3 leanAxis{-stx::det::Sin(leanDirection), stx::det::Cos(leanDirection), 0.0f};
        RotateOrientation(axisX, unused, leanAxis, lean);
        RotateOrientation(axisY, unused, leanAxis, lean);
    }
    spin = stx::det::Acos(Dot(forward, axisX));
    if (Dot(forward, axisY) < 0.0f) spin = fullTurn - spin;
}
