// The small questions the engine asks a path map: clearance, reachability, nearest free spot, placement
// footprints, walk-surface height and picking.
#include "gpathmap.h"

#include "path_map_lock.h"
#include "stx/number_cast.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Answers read-only questions about a path map in two ways. Standing and placement tests turn
// world positions into cells and read the level grids, where a value must reach the unit's size
// class or, for whole shapes, just be non-zero. Height and picking queries go from macro blocks to
// their placed meshes, holding the path-map lock because the step worker may change those sets
// meanwhile. A height query gives NaN for "no surface", so callers must test with isnan rather
// than compare.
constexpr float no_height = std::numeric_limits<float>::quiet_NaN();

// Truncated into the 32-bit range and widened, so "1 - trunc" cannot overflow.
int64_t trunc64(float value) {
    return stx::saturate_cast<int32_t>(value);
}

bool finite(float value) {
    return std::isfinite(value);
}

} // namespace

bool gpathmap::has_clearance(const path_location& position, float size) const {
    // The unsigned cast turns a negative level into a huge number, so one comparison refuses both
    // -1 and 2 before the level picks a grid.
    if (static_cast<uint32_t>(position.level) >= 2) return false;
    const path_cell cell = path_cell_of(position);
    return grid(cell.level).get(cell.x, cell.y) >= path_size_class(size);
}

bool gpathmap::can_walk_straight(const path_location& from, const path_location& to, uint32_t maskLow,
                                 uint32_t maskHigh, int32_t flag, float size) const {
    const path_cell a = path_cell_of(from), b = path_cell_of(to);
    const uint8_t sizeClass = path_size_class(size);
    auto usable = [&](const path_cell& cell) {
        return static_cast<uint32_t>(cell.level) < 2 && grid(cell.level).get(cell.x, cell.y) >= sizeClass;
    };
    // Areas are looked up only for two cells of a valid level that each have room for the size.
    if (!usable(a) || !usable(b)) return false;
    return areas().areas_connected(a, b, sizeClass, maskLow, maskHigh, flag);
}

bool gpathmap::find_nearest_free(path_location& position, float size, float radius) const {
    if (!finite(position.x) || !finite(position.y)) return false;
    const path_cell own = path_cell_of(position);
    path_cell cell = own;
    // Truncation rounds the radius down to whole cells: 20 units give 2.5, so 2 cells, and
    // anything under 8 units gives 0.
    const int32_t radiusCells = stx::saturate_cast<int32_t>(radius * path_cells_per_world_unit);
    if (!snap_to_passable(cell, path_size_class(size), radiusCells)) return false;
    // Returning here keeps the exact position; writing the cell corner back would move a unit at x
    // = 43 to 40.
    if (cell == own) return true;
    position.x = static_cast<float>(cell.x) * 8.0f;
    position.y = static_cast<float>(cell.y) * 8.0f;
    return true;
}

bool gpathmap::is_circle_walkable(float centreX, float centreY, int32_t level, float radius) const {
    if (!finite(centreX) || !finite(centreY) || !finite(radius)) return false;
    // Any level but 0 or 1 leaves this null, and the first cell visited then fails the test.
    const cpathmap_grid* levelGrid = static_cast<uint32_t>(level) < 2 ? &grid(level) : nullptr;
    const int64_t firstRow = trunc64((centreY - radius) * 0.125f);
    // Negating before truncating and subtracting from 1 gives an exclusive end, one past the last
    // row touched. With centreY 20 and radius 10, firstRow is trunc(1.25) = 1 and endRow is 1 -
    // trunc(-3.75) = 4, so rows 1 to 3 are tested.
    const int64_t endRow = 1 - trunc64((centreY + radius) * -0.125f);
    for (int64_t y = firstRow; y < endRow; ++y) {
        const float dy = (static_cast<float>(y) * 8.0f + 4.0f) - centreY;
        // Pythagoras gives half the disc's width along the row's centre line. In the example
        // above, row 1 has its centre at 12, so dy = -8, reach = 100 - 64 = 36 and h = 6.
        const float reach = radius * radius - dy * dy;
        if (reach < 0.0f) continue; // the disc does not reach the row's centre line
        const float h = std::sqrt(reach);
        const int64_t firstColumn = trunc64((centreX - h) * 0.125f);
        const int64_t endColumn = 1 - trunc64((centreX + h) * -0.125f);
        // The first cell outside the grid ends the test, so a huge disc costs no more than the map.
        for (int64_t x = firstColumn; x < endColumn; ++x) {
            if (!levelGrid || x < 0 || y < 0 || x >= width() || y >= height()) return false;
            // The view may ask this while the step worker rebuilds, so cells are read through
            // get_shared rather than get.
            if (levelGrid->get_shared(static_cast<uint32_t>(x), static_cast<uint32_t>(y)) == 0) return false;
        }
    }
    return true;
}

bool gpathmap::is_quad_walkable(path_point2 a, path_point2 b, path_point2 c, path_point2 d,
                                int32_t level) const {
    const path_point2 corners[4] = {a, b, c, d};
    for (const path_point2& p : corners)
        if (!finite(p.x) || !finite(p.y)) return false;
    const cpathmap_grid* levelGrid = static_cast<uint32_t>(level) < 2 ? &grid(level) : nullptr;
    float smallestY = a.y, largestY = a.y;
    for (const path_point2& p : corners) {
        smallestY = std::min(smallestY, p.y);
        largestY = std::max(largestY, p.y);
    }
    const int64_t firstRow = trunc64(smallestY * 0.125f);
    const int64_t endRow = 1 - trunc64(largestY * -0.125f);
    for (int64_t y = firstRow; y < endRow; ++y) {
        const float centre = static_cast<float>(y) * 8.0f + 4.0f;
        // Starting with left above right makes a row that no edge crosses an empty loop. A square
        // from y = 8 to 40 yields rows 1 to 5, but row 5 has its centre at 44, past every edge,
        // and tests nothing.
        int64_t left = 1000000, right = -1000000;
        for (int i = 0; i < 4; ++i) {
            const path_point2& p = corners[i];
            const path_point2& q = corners[(i + 1) % 4];
            // Change of x per unit of y, so the crossing with the row's centre line follows
            // directly from p.
            const float k = (q.x - p.x) / (q.y - p.y);
            if (!finite(k)) continue; // horizontal edges take no part
            if (centre < std::min(p.y, q.y) || centre > std::max(p.y, q.y)) continue;
            // The upper limit is width(), one past the last column, so an edge beyond the right
            // side still fails the range test below. On a map 10 cells wide, x = 200 gives 25,
            // clamped to 10, which is refused.
            const int64_t x = std::clamp<int64_t>(trunc64(((centre - p.y) * k + p.x) * 0.125f), 0, width());
            left = std::min(left, x);
            right = std::max(right, x);
        }
        for (int64_t x = left; x <= right; ++x) {
            if (!levelGrid || y < 0 || x >= width() || y >= height()) return false;
            if (levelGrid->get_shared(static_cast<uint32_t>(x), static_cast<uint32_t>(y)) == 0) return false;
        }
    }
    return true;
}

// Finds the highest surface within one block. The caller must hold the path-map lock and preset
// ownerKey, since the early returns leave it untouched.
float gpathmap::block_ground_level(int32_t bx, int32_t by, float x, float y, uint32_t& ownerKey,
                                   const gpath_mesh_instance* excluded) const {
    const cmacro_block* block = macro_block(bx, by);
    if (!block) return no_height;
    auto contains = [&](const path_point3& lo, const path_point3& hi) {
        return x >= lo.x && x <= hi.x && y >= lo.y && y <= hi.y;
    };
    // This box is refreshed by update_block_bounds during a rebuild, not by add_instance, so a
    // mesh just placed can stay unseen until its queued change is applied.
    if (!contains(block->bounds_min, block->bounds_max)) return no_height;
    float best = -1000000.0f;
    const gpath_mesh_instance* kept = nullptr;
    for (const auto& instance : block->instances) {
        if (instance.get() == excluded || !contains(instance->bounds_min(), instance->bounds_max())) continue;
        const float h = instance->get_height(x, y);
        if (std::isnan(h)) continue;
        // At equal heights the greater owner key wins, whatever the set's order.
        if (h > best || (h == best && (!kept || instance->owner_key() > kept->owner_key()))) {
            best = h;
            kept = instance.get();
        }
    }
    ownerKey = kept ? kept->owner_key() : 0;
    return kept ? best : no_height;
}

float gpathmap::get_ground_level(float x, float y, int32_t level, uint32_t& ownerKey,
                                 const std::weak_ptr<gpath_mesh_instance>& excluded) const {
    ownerKey = 0;
    if (level != 1 || !finite(x) || !finite(y)) return no_height;
    const int32_t bx = stx::saturate_cast<int32_t>(x * path_cells_per_world_unit) / path_block_cells;
    const int32_t by = stx::saturate_cast<int32_t>(y * path_cells_per_world_unit) / path_block_cells;
    // Holding a strong reference keeps the excluded mesh alive while its address is compared; an
    // empty or expired pointer excludes nothing. Declared before the guard, it is released after
    // the lock.
    const std::shared_ptr<gpath_mesh_instance> left = excluded.lock();
    // The main thread asks this every frame while the step worker may place or remove walk meshes.
    const auto guard = lock_path_map();
    // A mesh is stored only in the block of its placement origin but may overhang neighbours, so
    // the point's own block is probed first, then the eight around it. The first block with a
    // surface ends the search.
    static constexpr int32_t probeX[9] = {0, -1, 1, -1, 0, 1, -1, 0, 1};
    static constexpr int32_t probeY[9] = {0, 0, 0, -1, -1, -1, 1, 1, 1};
    for (int i = 0; i < 9; ++i) {
        // Neighbours off the map need no check here, because macro_block returns null for them and
        // the result is NaN.
        const float h = block_ground_level(bx + probeX[i], by + probeY[i], x, y, ownerKey, left.get());
        if (!std::isnan(h)) return h;
    }
    return no_height;
}

float gpathmap::get_ground_level(float x, float y, int32_t level) const {
    // Needs no initial value, as the callee sets it to 0 before anything else.
    uint32_t ignored;
    return get_ground_level(x, y, level, ignored);
}

float gpathmap::get_ground_level_at(const path_location& position, uint32_t& ownerKey,
                                    const std::weak_ptr<gpath_mesh_instance>& excluded) const {
    return get_ground_level(position.x, position.y, position.level, ownerKey, excluded);
}

float gpathmap::get_ground_level_at(const path_location& position,
                                    const std::weak_ptr<gpath_mesh_instance>& excluded) const {
    uint32_t ignored;
    return get_ground_level(position.x, position.y, position.level, ignored, excluded);
}

bool gpathmap::ray_intersect(const path_point3& rayOrigin, const path_point3& rayDirection,
                             const std::array<float, 4>& viewPlane, const path_matrix4& viewProjection,
                             path_location& hit, float& bestDepth, float screenX, float screenY) const {
    const auto guard = lock_path_map();
    // A hit is recognised only by bestDepth having changed, so the incoming value must be kept.
    const float before = bestDepth;
    for (int32_t by = 0; by < blocks_down(); ++by) {
        for (int32_t bx = 0; bx < blocks_across(); ++bx) {
            const cmacro_block& block = *macro_block(bx, by);
            if (block.instances.empty() ||
                !path_line_meets_box(rayOrigin, rayDirection, block.bounds_min, block.bounds_max))
                continue;
            // bestDepth carries over from mesh to mesh and block to block, so a later mesh
            // replaces the hit only when it is nearer.
            for (const auto& instance : block.instances)
                instance->pick(screenX, screenY, rayOrigin, rayDirection, viewPlane, viewProjection, hit.x,
                               hit.y, bestDepth);
        }
    }
    // Bitwise: a NaN depth passed in changes nothing of itself.
    if (bestDepth == before || (std::isnan(bestDepth) && std::isnan(before))) return false;
    // Set only on a hit; after a miss the caller's level stays as it was.
    hit.level = 1;
    return true;
}
