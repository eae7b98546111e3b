// Cell ranges of the map's searches and the circle-against-box test.
#include "map/g_map_search_range.h"

#include "stx/number_cast.h"

#include <algorithm>

namespace {

// A cell bound that may lie beyond the grid on either side, cut to [0, n].
int32_t Cut(int64_t i, uint32_t n) {
    // Clamping is done in 64 bits, where every uint32_t count fits and negative bounds keep their
    // sign.
    return static_cast<int32_t>(std::clamp<int64_t>(i, 0, n));
}

} // namespace

GCellRange ExactRangeOfCircle(float x, float y, float radius, uint32_t across, uint32_t down) {
    // The + 1 makes the end exclusive: x = 600 with radius 100 spans 500 to 700, cells 0 and 1, so
    // columns [0, 2).
    return {Cut(CellCoordinate(x - radius), across), Cut(int64_t{CellCoordinate(x + radius)} + 1, across),
            Cut(CellCoordinate(y - radius), down), Cut(int64_t{CellCoordinate(y + radius)} + 1, down)};
}

GCellRange ExactRangeOfRect(float x0, float y0, float x1, float y1, uint32_t across, uint32_t down) {
    // Corners given in the wrong order can give an empty range: x0 = 1200 and x1 = 100 make [2,
    // 1).
    return {Cut(CellCoordinate(x0), across), Cut(int64_t{CellCoordinate(x1)} + 1, across),
            Cut(CellCoordinate(y0), down), Cut(int64_t{CellCoordinate(y1)} + 1, down)};
}

GCellRange MarginRangeOfRect(float x0, float y0, float x1, float y1, uint32_t across, uint32_t down) {
    // The + 1 is just the exclusive end, not a margin: 600 to 1100 gives columns [0, 3), where the
    // exact range is [1, 3).
    return {ClampCellBound(CellCoordinate(x0) - 1, across), ClampCellBound(CellCoordinate(x1) + 1, across),
            ClampCellBound(CellCoordinate(y0) - 1, down), ClampCellBound(CellCoordinate(y1) + 1, down)};
}

bool CircleTouchesBox(const GBounds2& box, float px, float py, float r) {
    const float minX = box[0], minY = box[1], maxX = box[2], maxY = box[3];
    // With the centre between the box's sides, only the vertical reach matters; this also takes a
    // centre inside the box.
    if (minX < px && px < maxX && py + r > minY && maxY > py - r) return true;
    if (minY < py && py < maxY && px + r > minX && maxX > px - r) return true;
    const float rr = r * r;
    auto near = [&](float cx, float cy) {
        const float dx = cx - px, dy = cy - py;
        return dx * dx + dy * dy < rr;
    };
    // Otherwise a corner is the nearest point. A corner exactly at distance r fails: offsets 3 and
    // 4 with r = 5 compare 25 < 25.
    return near(minX, minY) || near(minX, maxY) || near(maxX, minY) || near(maxX, maxY);
}
