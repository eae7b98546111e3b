// RotationFromTo: a direction turned part of the way toward another.
#pragma once

#include <array>

// The unit direction the fraction t of the way from a to b: a normalised linear blend when their
// directions lie within about 5 degrees, else a turned about unit(a x b) by t times the angle between
// them. Opposite directions turn about the vertical (about x when a is vertical); a zero direction
// gives the other one normalised.
std::array<float, 3> RotationFromTo(const std::array<float, 3>& a, const std::array<float, 3>& b, float t);
