// The cell ranges and the box test the map's searches share. Coordinates and radii come from scripts
// and peers, so every float-to-cell conversion saturates (NaN gives cell 0) and every range is
// clipped to the grid: a huge radius visits each cell once, a circle off the map visits none.
#pragma once

#include "map/g_map_cell.h"
#include "stx/number_cast.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Half-open columns [x0, x1) and rows [y0, y1); visited row by row, each row by increasing column.
struct GCellRange {
    int32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    bool IsEmpty() const { return x0 >= x1 || y0 >= y1; }
};

// The cell coordinate of a world coordinate: truncated toward zero, then divided by 512 with the
// quotient truncated toward zero (so -100 is cell 0 and -600 cell -1). Divided before anything is
// added, so the bounds built from it cannot overflow.
inline int32_t CellCoordinate(float v) {
    return stx::saturate_cast<int32_t>(v) / 512;
}

// A cell bound cut to [0, n].
inline int32_t ClampCellBound(int32_t i, uint32_t n) {
    return i < 0 ? 0 : (static_cast<uint32_t>(i) > n ? static_cast<int32_t>(n) : i);
}

// One cell past the circle on every side. Inline: the area tests ask for it at every overlap.
inline GCellRange MarginRangeOfCircle(float x, float y, float radius, uint32_t across, uint32_t down) {
    return {ClampCellBound(CellCoordinate(x - radius) - 1, across),
            ClampCellBound(CellCoordinate(x + radius) + 2, across),
            ClampCellBound(CellCoordinate(y - radius) - 1, down),
            ClampCellBound(CellCoordinate(y + radius) + 2, down)};
}

// The cells the circle's bounding square touches.
GCellRange ExactRangeOfCircle(float x, float y, float radius, uint32_t across, uint32_t down);
GCellRange ExactRangeOfRect(float x0, float y0, float x1, float y1, uint32_t across, uint32_t down);
// One cell before the rectangle on the low sides only.
GCellRange MarginRangeOfRect(float x0, float y0, float x1, float y1, uint32_t across, uint32_t down);

// Calls f(cell) for each cell of the range, row by row, each row by increasing column.
template <class F>
void ForEachCellIn(std::vector<GMapCell>& cells, uint32_t across, const GCellRange& range, F&& f) {
    for (int32_t row = range.y0; row < range.y1; ++row)
        for (int32_t column = range.x0; column < range.x1; ++column)
            f(cells[static_cast<size_t>(row) * across + static_cast<size_t>(column)]);
}

// Whether a circle reaches into a box (strict comparisons); an empty box fails for any radius below
// 1,000,000.
bool CircleTouchesBox(const GBounds2& box, float px, float py, float radius);
// Whether a list is worth searching for the circle: it has objects and its box passes.
inline bool ListTouchesCircle(const GMapCellList& list, float px, float py, float radius) {
    return list.head && CircleTouchesBox(list.bounds, px, py, radius);
}
