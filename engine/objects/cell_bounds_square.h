// The cell-box contribution of the kinds that reach around their position: a square about it.
#pragma once

#include <array>
#include <cmath>

// Grows the box (min x, min y, max x, max y) by the square of the half side around (x, y).
inline void GrowBoundsBySquare(std::array<float, 4>& box, float x, float y, float halfSide) {
    const float h = std::fabs(halfSide);
    if (x - h < box[0]) box[0] = x - h;
    if (y - h < box[1]) box[1] = y - h;
    if (x + h > box[2]) box[2] = x + h;
    if (y + h > box[3]) box[3] = y + h;
}
