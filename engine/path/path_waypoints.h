// Cell paths as the world waypoints units walk: cell corners in world units, teleports with their
// teleporter's owner and time.
#pragma once

#include "path_search_types.h"

#include <cstddef>
#include <vector>

// The teleporter's owner and time of a teleport step.
void path_teleport_fields(const path_element& element, path_waypoint& waypoint);

// Sets every field of the waypoint at the cell, taken the way the element is taken.
inline void path_set_waypoint(path_waypoint& waypoint, const path_cell& cell, const path_element& element) {
    waypoint.x = static_cast<float>(cell.x) * 8.0f;
    waypoint.y = static_cast<float>(cell.y) * 8.0f;
    waypoint.level = cell.level;
    waypoint.kind = element.kind;
    waypoint.teleporter_owner = 0;
    waypoint.teleporter_time = 0;
    if (element.kind == path_step_teleport) path_teleport_fields(element, waypoint);
}

// Appends the elements from index `first` on to the waypoints.
void path_waypoints_from_cells(const std::vector<path_element>& cells, size_t first,
                               std::vector<path_waypoint>& out);
