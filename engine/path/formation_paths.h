// Formation moves: one leader path from the members' common start to the destination, slots in the
// formation's shape at the destination, a band of parallel lanes along the leader path as wide as
// the formation and the free room allow, and for each member a path that joins its lane near it and
// leaves it near its slot. When the destination lies within the group's spread, or the way is short
// beside the formation's depth, each member simply searches its own way to its slot.
//
// Everything is built for one call (lists kept per thread from call to call are emptied after it);
// only the members' result paths leave it.
// The two edges of the band are traced on two threads that read the path map and write only their
// own lists; both are joined before the lanes are built, so the result never depends on which
// finishes first, and any number of calls may run at once on one unchanging path map.
#pragma once

#include "gpathmap.h"

#include <cmath>
#include <cstdint>
#include <vector>

// One member of a formation move, filled by the caller (position) and by the move.
struct formation_member {
    // Where the member stood when the order was given (world units).
    path_location position;
    path_cell cell;
    // The cell on the common level, snapped into the common area.
    path_cell start_cell;
    // The member's place across the formation, 0 to 1.
    float lane_key = 0.0f;
    path_point2 point;
    // From the member's position to its slot.
    float distance = 0.0f;
    path_location slot;
    std::vector<path_waypoint> result;
};

// The solver that gives each member its formation point and slot; the battalion code derives it.
class gpathmap::cset_formation {
public:
    virtual ~cset_formation() = default;
    // Fills every member's lane key, point, slot and distance, consuming one point per member.
    virtual void assign_members(const path_location& destination, const std::vector<path_element>& leader,
                                std::vector<formation_member>& members) = 0;

    // The direction the formation faces at the destination; (0, 0) takes the leader path's end.
    path_point2 facing;
    // The next formation point (x behind the front along the facing, y across it).
    const path_point2* next_point = nullptr;
    path_point2 bounds_min;
    // x: the formation's depth, y: its width.
    path_point2 extent;
};

// Whether the class may stand on the cell (a level and cell of the map holding at least the class).
inline bool path_cell_usable(const cpathmap& map, const path_cell& c, uint8_t sizeClass) {
    return static_cast<uint32_t>(c.level) < static_cast<uint32_t>(map.level_count()) &&
           map.grid(c.level).get(static_cast<uint32_t>(c.x), static_cast<uint32_t>(c.y)) >= sizeClass;
}
// Whether two cells lie at one place (on any level).
inline bool path_same_place(const path_cell& a, const path_cell& b) {
    return a.x == b.x && a.y == b.y;
}
// The Euclidean length of a step between two cells, in cells.
inline float path_step_length(const path_cell& a, const path_cell& b) {
    const float dx = static_cast<float>(b.x - a.x), dy = static_cast<float>(b.y - a.y);
    return std::sqrt(dx * dx + dy * dy);
}
// Unit vector of the step from one cell to another; (1, 0) for a step of length 0.
inline path_point2 path_step_direction(const path_cell& from, const path_cell& to) {
    if (path_same_place(from, to)) return {1.0f, 0.0f};
    const float length = path_step_length(from, to);
    return {static_cast<float>(to.x - from.x) / length, static_cast<float>(to.y - from.y) / length};
}
// Unit vector of a cell path's last step; (1, 0) for fewer than 2 elements or a last step of length 0.
path_point2 path_end_direction(const std::vector<path_element>& path);
// The summed Euclidean step lengths, in cells.
float path_length(const std::vector<path_element>& path);
