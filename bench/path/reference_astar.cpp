// The reference A*: octile heuristic, lazy deletion in a binary heap.
#include "reference_astar.h"

#include "path/cpath_lift.h"
#include "path/cpath_teleporter.h"

#include <algorithm>
#include <cstdlib>
#include <queue>

// Searches outward from the start by popping the open cell with the lowest estimated total,
// closing it and offering its neighbours, lift partner and teleporter exit to relax. The cost,
// stamp and closed arrays share one index over both levels and outlive a call; raising the search
// number makes their old contents stale without clearing them. The map is held by reference, so it
// must outlive this object and keep its size.
reference_astar::reference_astar(const cpathmap& map)
    : map_(map), cost_(static_cast<size_t>(map.width()) * map.height() * 2), stamp_(cost_.size(), 0),
      closed_(cost_.size(), 0) {}

astar_result reference_astar::find(const path_cell& start, const path_cell& goal, uint8_t sizeClass) {
    ++search_;
    const int32_t w = map_.width(), h = map_.height();
    auto index = [&](int32_t x, int32_t y, int32_t level) {
        return (static_cast<size_t>(level) * h + y) * w + x;
    };
    auto usable = [&](int32_t x, int32_t y, int32_t level) {
        // The bounds tests must stay first, because the grid read after them does no range check
        // of its own.
        return x >= 0 && y >= 0 && x < w && y < h && map_.grid(level).get_unchecked(x, y) >= sizeClass;
    };
    auto heuristic = [&](int32_t x, int32_t y) {
        const int64_t dx = std::abs(goal.x - x), dy = std::abs(goal.y - y);
        return 65536 * (std::max(dx, dy) - std::min(dx, dy)) + 92681 * std::min(dx, dy);
    };
    struct entry {
        int64_t f;
        int64_t g;
        path_cell cell;
        // Reversed on purpose: priority_queue puts its largest element on top, and here that has
        // to be the smallest f.
        bool operator<(const entry& o) const { return f > o.f; }
    };
    std::priority_queue<entry> open;
    auto relax = [&](const path_cell& c, int64_t g) {
        const size_t i = index(c.x, c.y, c.level);
        if (stamp_[i] == search_ && (closed_[i] || cost_[i] <= g)) return;
        if (stamp_[i] != search_) {
            stamp_[i] = search_;
            closed_[i] = 0;
        }
        cost_[i] = g;
        open.push({g + heuristic(c.x, c.y), g, c});
    };
    astar_result result;
    relax(start, 0);
    static constexpr int32_t dx[8] = {-1, 0, 1, 1, 1, 0, -1, -1};
    static constexpr int32_t dy[8] = {-1, -1, -1, 0, 1, 1, 1, 0};
    while (!open.empty()) {
        const entry e = open.top();
        open.pop();
        const path_cell c = e.cell;
        const size_t i = index(c.x, c.y, c.level);
        // A cheaper route pushes a second entry and leaves the first in the heap. A cell two
        // columns away, first reached by two diagonals at 185362 and then by two straight steps at
        // 131072, has its older entry dropped here.
        if (closed_[i] || e.g != cost_[i]) continue;
        closed_[i] = 1;
        ++result.closed;
        if (c == goal) {
            result.found = true;
            result.cost = e.g;
            return result;
        }
        bool near[8];
        for (int k = 0; k < 8; ++k)
            near[k] = usable(c.x + dx[k], c.y + dy[k], c.level);
        for (int k = 0; k < 8; ++k) {
            if (!near[k]) continue;
            const bool diagonal = k % 2 == 0;
            // Even k are diagonals, and their ring neighbours are the two straight cells beside
            // them: for k = 0 (up-left) these are 7 (left) and 1 (up). Both must be usable.
            if (diagonal && (!near[(k + 7) % 8] || !near[k + 1])) continue;
            relax({c.x + dx[k], c.y + dy[k], c.level}, e.g + (diagonal ? 92681 : 65536));
        }
        if (map_.portals().is_lift_cell(sizeClass, c.x, c.y) && usable(c.x, c.y, 1 - c.level) &&
            map_.lift_at(c.x, c.y))
            relax({c.x, c.y, 1 - c.level}, e.g + 65536);
        // The first test ignores the level; the lookup by full cell then settles it.
        if (map_.portals().is_teleporter_end(c.x, c.y))
            if (const cpathmap::teleporter_end* end = map_.teleporter_end_at(c))
                if (end->teleporter.lock() && usable(end->other.x, end->other.y, end->other.level))
                    relax(end->other, e.g + 65536);
    }
    return result;
}
