// The path search's entry point: world positions to cells, the start snapped, cells to waypoints.
#include "gpathmap.h"

#include "path_waypoints.h"

#include <cmath>

int32_t gpathmap::find_path(const path_location& start, const path_location& goal, uint32_t maskLow,
                            uint32_t maskHigh, int32_t flag, std::vector<path_waypoint>& out,
                            float size) const {
    out.clear();
    // A non-finite position has no cell; truncating it would quietly start or end at cell 0.
    if (!std::isfinite(start.x) || !std::isfinite(start.y) || !std::isfinite(goal.x) ||
        !std::isfinite(goal.y))
        return 0;
    const path_cell unsnappedStart = path_cell_of(start);
    path_cell startCell = unsnappedStart;
    const uint8_t sizeClass = path_size_class(size);
    if (!snap_to_passable(startCell, sizeClass, path_start_snap_radius)) return 0;
    const path_cell goalCell = path_cell_of(goal);
    // One buffer per thread, kept between searches, so that a search allocates only when a longer
    // path than any before it comes along.
    thread_local std::vector<path_element> cells;
    const int32_t closed = search(startCell, goalCell, sizeClass, maskLow, maskHigh, flag, cells);
    const bool found = closed != 0 && cells.size() >= 2;
    if (found) path_waypoints_from_cells(cells, cells.front().cell == unsnappedStart ? 1 : 0, out);
    // The kept buffer lets go of the lifts and teleporters its cells name.
    cells.clear();
    if (!found) return 0;
    out.back().x = goal.x;
    out.back().y = goal.y;
    return closed;
}
