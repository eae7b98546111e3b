// Orientation of map objects: the forward and up unit vectors and the angles (spin, lean, lean
// direction, radians) that scripts and saves use, in single precision and deterministic maths.
#pragma once

#include <array>

using GVector3 = std::array<float, 3>;

// Turns both vectors about the (unnormalised) axis by the angle, through the unit quaternion.
void RotateOrientation(GVector3& forward, GVector3& up, const GVector3& axis, float angle);
// From (1, 0, 0) and (0, 0, 1): spin about z, then, unless lean is exactly 0, lean about
// (-sin d, cos d, 0).
void OrientationFromAngles(GVector3& forward, GVector3& up, float spin, float lean, float leanDirection);
// Each result in [0, 2 pi); a lean below one degree gives lean direction 0.
void AnglesFromOrientation(float& spin, float& lean, float& leanDirection, const GVector3& forward,
                           const GVector3& up);
