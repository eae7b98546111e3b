// Pixel positions and sizes as the GUI keeps them.
#pragma once

#include "stx/number_cast.h"

#include <algorithm>
#include <cstdint>

// Positions and sizes that scripts give are held to +-2^24 pixels, so the sums the GUI forms from them
// (screen, window and control positions, sizes, frame pieces, moves) can never overflow.
constexpr int32_t GUICoordinateLimit = 1 << 24;

// Truncated toward zero (NaN gives 0) and held to the limit.
inline int32_t GUIClampCoordinate(double value) {
    return std::clamp(stx::saturate_cast<int32_t>(value), -GUICoordinateLimit, GUICoordinateLimit);
}
