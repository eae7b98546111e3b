// Small value types shared by the path map: points in cell units, cells, rectangles, transforms.
#pragma once

#include "stx/math_vector.h"

#include <array>
#include <cstdint>
#include <functional>

struct path_point2 {
    float x = 0.0f;
    float y = 0.0f;
};

// Positions and directions in three dimensions are the utility library's, so other subsystems pass
// their vectors straight in.
using path_point3 = stx::math::vector3<float>;

// A place on a map: world x and y, and the walk level (0 the ground, 1 a walk-mesh surface).
struct path_location {
    float x = 0.0f;
    float y = 0.0f;
    int32_t level = 0;
};

// One cell of one walk level; equality compares all three.
struct path_cell {
    int32_t x = 0;
    int32_t y = 0;
    int32_t level = 0;
    friend bool operator==(const path_cell&, const path_cell&) = default;
};

// A world rectangle in world units (8 per cell).
struct path_world_rect {
    float min_x = 0.0f;
    float min_y = 0.0f;
    float max_x = 0.0f;
    float max_y = 0.0f;
};

// Placement transform: 3 rows of (r0, r1, r2, t), row-major; maps mesh space to world units.
using path_transform = std::array<float, 12>;
// A 4 x 4 row-major matrix (view-projection); its fourth row gives the projective w.
using path_matrix4 = std::array<float, 16>;

// The bit of a unit sub-type in a 64-bit pass mask (bits 0-8 are players): 9 + (sub-type & 31), so
// no sub-type reaches past bit 40.
constexpr uint64_t path_subtype_pass_bit(int32_t subType) {
    return uint64_t{1} << (9u + (static_cast<uint32_t>(subType) & 31u));
}

// The garrison room test a teleporter's full pass test asks: (owner object ID, flag) -> room left.
using path_room_test = bool (*)(uint32_t ownerId, int32_t flag);

// One world unit is 1/8 of a cell; a macro block is 16 x 16 cells.
constexpr float path_cells_per_world_unit = 0.125f;
constexpr int32_t path_block_cells = 16;
// Cell coordinates must stay below this so that the 15-bit fields of the cell keys hold them.
constexpr int32_t path_max_cells_per_side = 32767;
constexpr int32_t path_size_class_count = 4;
constexpr uint8_t path_clearance_cap = 4;

// Key of a lift cell: (y << 15) | x.
inline uint32_t path_lift_cell_key(int32_t x, int32_t y) {
    return (static_cast<uint32_t>(y) << 15) | static_cast<uint32_t>(x);
}

// Key of a teleporter end: (level << 30) | (y << 15) | x.
inline uint32_t path_teleporter_end_key(const path_cell& cell) {
    return (static_cast<uint32_t>(cell.level) << 30) | path_lift_cell_key(cell.x, cell.y);
}

// A unit's size class from its size in cells (already truncated): 0 is raised to 1, above 4 lowered to 4.
inline uint8_t path_size_class_from_cells(uint32_t cells) {
    if (cells == 0) return 1;
    return cells > 4 ? 4 : static_cast<uint8_t>(cells);
}
