// The interface's two ground cursors as the terrain passes draw them, and the source the frame reads
// them from: the interface, which holds its cursor lock while the frame draws them.
#pragma once

#include "base/engine_service.h"

#include <array>
#include <cstdint>
#include <functional>

struct GFXGroundCursors {
    // Centre in world units; a disabled circle has radius -1.
    float circleX = 0.0f, circleY = 0.0f, circleRadius = -1.0f;
    bool circleFlag = false;
    // Corners (x0, y0, x1, y1) in 32-unit cells; a disabled rectangle has all four at 0.
    std::array<int32_t, 4> rectCells{};
};

class GFXGroundCursorSource {
public:
    virtual ~GFXGroundCursorSource() = default;
    // Calls draw with the cursors while no export can change them.
    virtual void DrawGroundCursors(const std::function<void(const GFXGroundCursors&)>& draw) = 0;
};

// The running interface lends itself for its lifetime; empty without one (no cursor is drawn).
extern EngineService<GFXGroundCursorSource> ground_cursors;
