// Moving a cell to the nearest cell a unit may use, ring by ring.
#include "cpathmap.h"

#include <algorithm>

namespace {

// The offsets d in [1, r] for which base + d or base - d lies in [0, size): a ring's scan need not
// walk the offsets that only reach outside the grid, however far the cell or the radius reaches.
void offsets_on_grid(int64_t base, int64_t size, int64_t r, int64_t& first, int64_t& last) {
    const int64_t lowest = -base,
                  highest = size - 1 - base; // base + d on the grid for d in [lowest, highest]
    const int64_t plusFirst = std::max<int64_t>(1, lowest), plusLast = std::min(r, highest);
    const int64_t minusFirst = std::max<int64_t>(1, -highest), minusLast = std::min(r, -lowest);
    // A base off the grid leaves one side empty, and an empty side must not stretch the other's range
    // back to 1 (from far off that is the whole distance to the grid).
    const bool plus = plusFirst <= plusLast, minus = minusFirst <= minusLast;
    first = plus && minus ? std::min(plusFirst, minusFirst) : (plus ? plusFirst : minusFirst);
    last = plus && minus ? std::max(plusLast, minusLast) : (plus ? plusLast : minusLast);
}

} // namespace

template <class Passes> bool cpathmap::snap(path_cell& cell, int32_t radius, Passes&& passes) const {
    if (static_cast<uint32_t>(cell.level) >= 2) return false;
    auto test = [&](int64_t x, int64_t y) {
        if (x < 0 || y < 0 || x >= width_ || y >= height_) return false;
        return passes(static_cast<int32_t>(x), static_cast<int32_t>(y));
    };
    if (test(cell.x, cell.y)) return true;
    const int64_t x = cell.x, y = cell.y;
    // Rings nearer than the grid or beyond its far side hold no cell of it: only the rings between are
    // scanned, so a far cell or a huge radius costs no more than the map.
    auto gap = [](int64_t v, int64_t size) { return v < 0 ? -v : (v >= size ? v - size + 1 : 0); };
    auto reach = [](int64_t v, int64_t size) { return std::max(std::llabs(v), std::llabs(size - 1 - v)); };
    const int64_t firstRing = std::max<int64_t>({1, gap(x, width_), gap(y, height_)});
    const int64_t endRing = std::min<int64_t>(radius, std::max(reach(x, width_), reach(y, height_)) + 1);
    auto found = [&](int64_t fx, int64_t fy) {
        cell.x = static_cast<int32_t>(fx);
        cell.y = static_cast<int32_t>(fy);
        return true;
    };
    for (int64_t r = firstRing; r < endRing; ++r) {
        // Rows above and below: own column first, then +1, -1, +2, -2 ... up to r.
        for (const int64_t row : {y - r, y + r}) {
            if (row < 0 || row >= height_) continue;
            if (test(x, row)) return found(x, row);
            int64_t first, last;
            offsets_on_grid(x, width_, r, first, last);
            for (int64_t d = first; d <= last; ++d) {
                if (test(x + d, row)) return found(x + d, row);
                if (test(x - d, row)) return found(x - d, row);
            }
        }
        // Columns left and right: own row first, then +1, -1 ... up to r.
        for (const int64_t column : {x - r, x + r}) {
            if (column < 0 || column >= width_) continue;
            if (test(column, y)) return found(column, y);
            int64_t first, last;
            offsets_on_grid(y, height_, r, first, last);
            for (int64_t d = first; d <= last; ++d) {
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
