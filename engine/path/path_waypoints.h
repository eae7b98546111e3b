// Cell paths as the world waypoints units walk: cell corners in world units, teleports with their
// teleporter's owner and time.
#pragma once

#include "path_search_types.h"

#include <cstddef>
#include <vector>

// Appends the elements from index `first` on to the waypoints.
void path_waypoints_from_cells(const std::vector<path_element>& cells, size_t first,
                               std::vector<path_waypoint>& out);
