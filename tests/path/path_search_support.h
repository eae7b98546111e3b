// Checks shared by the path-search tests: a found path must be walkable for its size class.
#pragma once

#include "path/cpath_teleporter.h"
#include "path/cpathmap.h"
#include "path/path_search_types.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace path_test {

inline bool room_always(uint32_t, int32_t) {
    return true;
}

inline path_cell cell_of(const path_waypoint& w) {
    return path_cell_of({w.x, w.y, w.level});
}

// Every waypoint cell is usable by the class; consecutive walking steps and lift arrivals see each
// other on the level they leave (the line test refuses cut corners); a teleport arrival is the far end
// of a teleporter at the cell before it.
inline ::testing::AssertionResult path_is_walkable(const cpathmap& map, const path_cell& from,
                                                   const std::vector<path_waypoint>& path,
                                                   uint8_t sizeClass) {
    path_cell previous = from;
    for (size_t i = 0; i < path.size(); ++i) {
        const path_cell cell = cell_of(path[i]);
        if (static_cast<uint32_t>(cell.level) >= 2 || map.grid(cell.level).get(cell.x, cell.y) < sizeClass)
            return ::testing::AssertionFailure() << "waypoint " << i << " stands on an unusable cell";
        if (path[i].kind == path_step_teleport) {
            const cpathmap::teleporter_end* end = map.teleporter_end_at(previous);
            if (!end || !(end->other == cell))
                return ::testing::AssertionFailure() << "waypoint " << i << " teleports from no teleporter";
        } else {
            const bool levelOk =
                path[i].kind == path_step_lift ? cell.level != previous.level : cell.level == previous.level;
            if (!levelOk)
                return ::testing::AssertionFailure() << "waypoint " << i << " changes level wrongly";
            if (map.grid(previous.level)
                    .is_line_blocked(previous, {cell.x, cell.y, previous.level}, sizeClass))
                return ::testing::AssertionFailure()
                       << "waypoint " << i << " (" << cell.x << ", " << cell.y << ") cannot be reached from ("
                       << previous.x << ", " << previous.y << ")";
        }
        previous = cell;
    }
    return ::testing::AssertionSuccess();
}

} // namespace path_test
