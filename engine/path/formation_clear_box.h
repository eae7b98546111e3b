// A rectangle of cells on one level that a class may use all through, found once for a formation
// move: the line test reads only cells in the box its two ends span, and finds a line blocked only at
// a cell the class cannot use, so a line between two cells of such a rectangle is never blocked and
// need not be walked. Its cells are open for the class and 4-connected, so they all lie in one area
// of the class. The members' lines and area tests over open ground then cost one scan of the
// rectangle and one label.
#pragma once

#include "path_types.h"

#include <cstdint>

class cpathmap_areas;
class cpathmap_grid;

class formation_clear_box {
public:
    // Grows the bounds (inclusive) to hold the cell.
    void include(int32_t x, int32_t y) {
        if (x0_ > x1_) {
            x0_ = x1_ = x;
            y0_ = y1_ = y;
            return;
        }
        x0_ = x < x0_ ? x : x0_;
        x1_ = x > x1_ ? x : x1_;
        y0_ = y < y0_ ? y : y0_;
        y1_ = y > y1_ ? y : y1_;
    }
    // The bounds' width and height together, about the cells of the longest line in them.
    int64_t span() const { return x0_ > x1_ ? 0 : int64_t{x1_} - x0_ + int64_t{y1_} - y0_ + 2; }
    // Keeps the bounds when every cell in them lies on the grid and holds at least the class, else
    // empties them; bounds of more than `maxCells` cells are emptied unread. A kept box reads its area.
    void settle(const cpathmap_grid& grid, const cpathmap_areas& areas, uint8_t sizeClass, int64_t maxCells);
    // Whether the box is settled on the level and its bounds hold the column and row.
    bool covers(int32_t level, int32_t x, int32_t y) const {
        return settled_ && level == level_ && inside({x, y, level});
    }
    // The area label of every cell in the settled box; 0 when the box is not settled.
    uint16_t area() const { return area_; }
    // Whether both cells lie in the settled rectangle, so the line between them is not blocked.
    bool holds(const path_cell& a, const path_cell& b) const {
        return settled_ && a.level == level_ && b.level == level_ && inside(a) && inside(b);
    }

private:
    bool inside(const path_cell& c) const { return c.x >= x0_ && c.x <= x1_ && c.y >= y0_ && c.y <= y1_; }

    int32_t level_ = -1;
    int32_t x0_ = 0, y0_ = 0, x1_ = -1, y1_ = -1;
    bool settled_ = false;
    uint16_t area_ = 0;
};
