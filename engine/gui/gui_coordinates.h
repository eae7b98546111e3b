// Pixel positions and sizes as the GUI keeps them.
#pragma once

#include "stx/number_cast.h"

#include <algorithm>
#include <cstdint>

// Positions and sizes that scripts give are held to +-2^24 pixels, so the sums the GUI forms from them
// (screen, window and control positions, sizes, frame pieces, moves) can never overflow.
constexpr int32_t GUICoordinateLimit = 1 << 24;

// Where a script places a window or a control: position, alignment, depth and size, as given.
struct GUIPlacement {
    int32_t x = 0;
    int32_t y = 0;
    int32_t horizontalAlign = 0;
    int32_t verticalAlign = 0;
    int32_t depthPos = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// Truncated toward zero (NaN gives 0) and held to the limit.
inline int32_t GUIClampCoordinate(double value) {
    return std::clamp(stx::saturate_cast<int32_t>(value), -GUICoordinateLimit, GUICoordinateLimit);
}
