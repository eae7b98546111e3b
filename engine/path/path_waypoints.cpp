// Cell paths to waypoints.
#include "path_waypoints.h"

#include "cpath_teleporter.h"

void path_teleport_fields(const path_element& element, path_waypoint& waypoint) {
    // A null owner or one of another type makes the cast give null, and the waypoint keeps the
    // zeros path_set_waypoint has just stored.
    if (const auto* teleporter = dynamic_cast<const cpath_teleporter*>(element.owner.get())) {
        waypoint.teleporter_owner = teleporter->owner();
        waypoint.teleporter_time = teleporter->time_value();
    }
}

void path_waypoints_from_cells(const std::vector<path_element>& cells, size_t first,
                               std::vector<path_waypoint>& out) {
    // Guards the unsigned subtraction: with 3 cells and first = 5 it would wrap to a huge reserve.
    // The loop then appends nothing.
    out.reserve(out.size() + (cells.size() > first ? cells.size() - first : 0));
    for (size_t i = first; i < cells.size(); ++i) {
        path_waypoint waypoint;
        path_set_waypoint(waypoint, cells[i].cell, cells[i]);
        out.push_back(waypoint);
    }
}
