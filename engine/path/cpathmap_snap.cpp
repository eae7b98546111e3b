// Moving a cell to the nearest cell a unit may use, ring by ring.
#include "cpathmap.h"

#include <algorithm>

template <class Passes> bool cpathmap::snap(path_cell& cell, int32_t radius, Passes&& passes) const {
    if (static_cast<uint32_t>(cell.level) >= 2) return false;
    auto inGrid = [&](int64_t x, int64_t y) { return x >= 0 && y >= 0 && x < width_ && y < height_; };
    auto test = [&](int64_t x, int64_t y) {
        if (!inGrid(x, y)) return false;
        return passes(static_cast<int32_t>(x), static_cast<int32_t>(y));
    };
    if (test(cell.x, cell.y)) return true;
    // Rings beyond the grid's far side hold no cell, so a huge radius costs no more than the map.
    const int64_t rings =
        std::min<int64_t>(radius, static_cast<int64_t>(std::max(width_, height_)) +
                                      std::max<int64_t>(std::llabs(cell.x), std::llabs(cell.y)) + 1);
    const int64_t x = cell.x, y = cell.y;
    auto found = [&](int64_t fx, int64_t fy) {
        cell.x = static_cast<int32_t>(fx);
        cell.y = static_cast<int32_t>(fy);
        return true;
    };
    for (int64_t r = 1; r < rings; ++r) {
        // Rows above and below: own column first, then +1, -1, +2, -2 ... up to r.
        for (const int64_t row : {y - r, y + r}) {
            if (row < 0 || row >= height_) continue;
            if (test(x, row)) return found(x, row);
            for (int64_t d = 1; d <= r; ++d) {
                if (test(x + d, row)) return found(x + d, row);
                if (test(x - d, row)) return found(x - d, row);
            }
        }
        // Columns left and right: own row first, then +1, -1 ... up to r.
        for (const int64_t column : {x - r, x + r}) {
            if (column < 0 || column >= width_) continue;
            if (test(column, y)) return found(column, y);
            for (int64_t d = 1; d <= r; ++d) {
                if (test(column, y + d)) return found(column, y + d);
                if (test(column, y - d)) return found(column, y - d);
            }
        }
    }
    return false;
}

bool cpathmap::snap_to_passable(path_cell& cell, uint8_t sizeClass, int32_t radius) const {
    const cpathmap_grid* levelGrid = static_cast<uint32_t>(cell.level) < 2 ? &grids_[cell.level] : nullptr;
    return snap(cell, radius,
                [&](int32_t x, int32_t y) { return levelGrid->get_unchecked(x, y) >= sizeClass; });
}

bool cpathmap::snap_to_area(path_cell& cell, uint8_t sizeClass, uint16_t label, int32_t radius) const {
    if (sizeClass < 1 || sizeClass > path_size_class_count) return false;
    const int32_t level = cell.level;
    return snap(cell, radius,
                [&](int32_t x, int32_t y) { return areas_->get_label(sizeClass, x, y, level) == label; });
}
