// The records of a path search: cell steps, result waypoints, step kinds and costs, the size class.
#pragma once

#include "cpath_portal_owner.h"
#include "path_types.h"

#include "stx/number_cast.h"

#include <cstdint>
#include <memory>

// How a step of a path is taken.
enum path_step_kind : int32_t {
    path_step_walk = 0,
    path_step_lift = 1,     // arrival on the other level through a lift
    path_step_teleport = 2, // arrival at the far end of a teleporter
};

// One step of a cell path; the owner is the lift or teleporter taken, empty for walking steps.
struct path_element {
    path_cell cell;
    int32_t kind = path_step_walk;
    std::shared_ptr<cpath_portal_owner> owner;
};

// One step of a found path in world units; the teleporter fields are 0 unless the step is a teleport.
struct path_waypoint {
    float x = 0.0f;
    float y = 0.0f;
    int32_t level = 0;
    int32_t kind = path_step_walk;
    uint32_t teleporter_owner = 0;
    int32_t teleporter_time = 0;
};

// Costs in 1/65536 cell: a straight step, a diagonal step (65536 x sqrt 2, truncated), a passage.
constexpr int64_t path_straight_cost = 65536;
constexpr int64_t path_diagonal_cost = 92681;
constexpr int64_t path_passage_cost = 65536;
// Closed nodes after which a cell search gives up.
constexpr int32_t path_expansion_limit = 16777215;
// Rings the start of a search may be moved to find a usable cell.
constexpr int32_t path_start_snap_radius = 256;

// The size class of a unit of the given size in world units: trunc(size / 8) held to 1..4, for every
// size (NaN and negative sizes are class 1, huge ones class 4).
inline uint8_t path_size_class(float size) {
    const int32_t cells = stx::saturate_cast<int32_t>(size * path_cells_per_world_unit);
    return cells <= 0 ? 1 : path_size_class_from_cells(static_cast<uint32_t>(cells));
}

// The cell under a world position: (trunc(x) / 8, trunc(y) / 8) with division toward zero.
inline path_cell path_cell_of(const path_location& position) {
    return {stx::saturate_cast<int32_t>(position.x) / 8, stx::saturate_cast<int32_t>(position.y) / 8,
            position.level};
}
