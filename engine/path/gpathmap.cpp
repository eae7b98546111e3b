// The path map of a map: the change queue, macro blocks, walk-mesh placement and teleporter placement.
#include "gpathmap.h"

#include "cpath_lift.h"
#include "path_map_lock.h"
#include "stx/number_cast.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

int32_t cells_for(float worldSize) {
    return stx::saturate_cast<int32_t>(worldSize * path_cells_per_world_unit);
}

bool touches(const path_world_rect& a, const path_world_rect& b) {
    return !(a.min_x > b.max_x || b.min_x > a.max_x || a.min_y > b.max_y || b.min_y > a.max_y);
}

path_world_rect rect_union(const path_world_rect& a, const path_world_rect& b) {
    return {std::min(a.min_x, b.min_x), std::min(a.min_y, b.min_y), std::max(a.max_x, b.max_x),
            std::max(a.max_y, b.max_y)};
}

// The lifts of a placed walk mesh: its ground edges in cells; an edge with a non-finite end has no
// cells to serve and gives none.
std::vector<std::pair<path_point2, path_point2>> lift_segments(const gpath_mesh_instance& instance) {
    std::vector<std::pair<path_point2, path_point2>> segments;
    auto toCells = [&](const path_point3& p) {
        const path_point3 world = transform_point(instance.transform(), p);
        return path_point2{world.x * path_cells_per_world_unit, world.y * path_cells_per_world_unit};
    };
    for (const gpath_mesh_real::ground_edge& edge : instance.mesh()->ground_edges) {
        const path_point2 a = toCells(edge.from), b = toCells(edge.to);
        if (std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(b.x) && std::isfinite(b.y))
            segments.emplace_back(a, b);
    }
    return segments;
}

// The change that places or removes a walk mesh: every cell its stamp and its lifts' discs can reach,
// so that either leaves the map as a rebuild of the whole map would. The bounds alone leave out the
// discs (a lift's disc reaches past the mesh's edge by half the lift's length, and is only filled by a
// rebuild whose rectangle holds all of it) and, when a largest coordinate lies on a cell edge, the
// cell beyond it, which the triangle fill still writes: one cell more on the far sides covers that.
GPathMapChange footprint_change(const gpath_mesh_instance& instance,
                                const std::vector<std::pair<path_point2, path_point2>>& lifts) {
    path_world_rect area{instance.bounds_min().x, instance.bounds_min().y, instance.bounds_max().x,
                         instance.bounds_max().y};
    constexpr float cell = 1.0f / path_cells_per_world_unit;
    for (const auto& [a, b] : lifts) {
        const auto [centre, radius] = lift_disc(a, b);
        area = rect_union(area, {(centre.x - radius) * cell, (centre.y - radius) * cell,
                                 (centre.x + radius) * cell, (centre.y + radius) * cell});
    }
    area.max_x += cell;
    area.max_y += cell;
    return GPathMapChange(area);
}

} // namespace

gpathmap::gpathmap(float worldWidth, float worldHeight, path_room_test roomTest)
    : cpathmap(cells_for(worldWidth), cells_for(worldHeight), roomTest) {
    blocks_.resize(static_cast<size_t>(blocks_across()) * blocks_down());
}

gpathmap::~gpathmap() = default;

const gpathmap::cmacro_block* gpathmap::macro_block(int32_t bx, int32_t by) const {
    if (bx < 0 || by < 0 || bx >= blocks_across() || by >= blocks_down()) return nullptr;
    return &blocks_[static_cast<size_t>(by) * blocks_across() + bx];
}

void gpathmap::update_area(GPathMapChange change) {
    // NaN corners shrink to nothing rather than to the whole map; the lifts still travel with the record.
    const float worldWidth = static_cast<float>(width()) * 8.0f,
                worldHeight = static_cast<float>(height()) * 8.0f;
    path_world_rect& area = change.area;
    area.min_x = area.min_x >= 0.0f ? area.min_x : 0.0f;
    area.min_y = area.min_y >= 0.0f ? area.min_y : 0.0f;
    area.max_x = std::isnan(area.max_x) ? 0.0f : std::min(area.max_x, worldWidth);
    area.max_y = std::isnan(area.max_y) ? 0.0f : std::min(area.max_y, worldHeight);

    // Touching records are folded in queue order, then the new record after them.
    path_world_rect grown = area;
    GPathMapChange merged;
    bool swallowed = false;
    for (auto it = changes_.begin(); it != changes_.end();) {
        if (!touches(it->area, grown)) {
            ++it;
            continue;
        }
        grown = rect_union(grown, it->area);
        if (!swallowed)
            merged = std::move(*it);
        else
            merged.absorb_later(*it);
        swallowed = true;
        it = changes_.erase(it);
    }
    const std::set<uint32_t> newRemovals = change.lift_removals;
    if (swallowed) {
        merged.absorb_later(change);
        changes_.push_back(std::move(merged));
    } else {
        changes_.push_back(std::move(change));
    }
    // The new removals cancel the additions queued before them everywhere in the queue.
    const GPathMapChange& appended = changes_.back();
    for (uint32_t owner : newRemovals) {
        const uint64_t bound = appended.removal_bound(owner);
        for (GPathMapChange& queued : changes_)
            queued.cancel_additions(owner, bound);
    }
}

gpathmap::cell_rect gpathmap::cells_of(const path_world_rect& rect) const {
    return {stx::saturate_cast<int32_t>(rect.min_x * path_cells_per_world_unit),
            stx::saturate_cast<int32_t>(rect.min_y * path_cells_per_world_unit),
            stx::saturate_cast<int32_t>(std::ceil(rect.max_x * path_cells_per_world_unit)),
            stx::saturate_cast<int32_t>(std::ceil(rect.max_y * path_cells_per_world_unit))};
}

bool gpathmap::front_change_rect(path_world_rect& rect) const {
    if (changes_.empty()) return false;
    rect = changes_.front().area;
    return true;
}

bool gpathmap::mark_dirty_region(path_world_rect& rect) {
    if (!front_change_rect(rect)) return false;
    const cell_rect cells = cells_of(rect);
    grid(0).fill_rect(cells.x0, cells.y0, cells.x1, cells.y1, path_clearance_cap);
    grid(1).fill_rect(cells.x0, cells.y0, cells.x1, cells.y1, 0);
    for (int32_t level = 0; level < 2; ++level)
        grid(level).set_clip(cells.x0, cells.y0, cells.x1, cells.y1);
    return true;
}

void gpathmap::rebuild_dirty_region() {
    if (changes_.empty()) return;
    const GPathMapChange change = std::move(changes_.front());
    changes_.pop_front();
    const cell_rect cells = cells_of(change.area);
    rebuild(cells.x0, cells.y0, cells.x1, cells.y1, change.lift_additions, change.lift_removals,
            change.removal_serials);
    // A rectangle wholly off the map (its far corner saturated to the smallest int) has no blocks.
    const int32_t x0 = std::max(cells.x0, 0), y0 = std::max(cells.y0, 0);
    const int32_t x1 = std::min(cells.x1, width()), y1 = std::min(cells.y1, height());
    if (x1 <= x0 || y1 <= y0) return;
    update_block_bounds(x0 / path_block_cells, y0 / path_block_cells, (x1 - 1) / path_block_cells + 1,
                        (y1 - 1) / path_block_cells + 1);
}

void gpathmap::apply_queued_changes(int32_t limit, const stamper& stamp, const stamper& rebuilt) {
    for (int32_t i = 0; i < limit; ++i) {
        path_world_rect rect;
        if (!mark_dirty_region(rect)) return;
        if (stamp) stamp(*this, rect);
        rebuild_dirty_region();
        if (rebuilt) rebuilt(*this, rect);
    }
}

void gpathmap::update_block_bounds(int32_t bx0, int32_t by0, int32_t bx1, int32_t by1) {
    // Picking on the main thread reads the bounds under the path-map lock while the step worker rebuilds.
    const auto guard = lock_path_map();
    bx0 = std::max(bx0, 0);
    by0 = std::max(by0, 0);
    bx1 = std::min(bx1, blocks_across());
    by1 = std::min(by1, blocks_down());
    for (int32_t by = by0; by < by1; ++by) {
        for (int32_t bx = bx0; bx < bx1; ++bx) {
            cmacro_block& block = blocks_[static_cast<size_t>(by) * blocks_across() + bx];
            if (block.instances.empty()) {
                block.bounds_min = block.bounds_max = {-1.0f, -1.0f, -1.0f};
                continue;
            }
            block.bounds_min = {1e6f, 1e6f, 1e6f};
            block.bounds_max = {-1e6f, -1e6f, -1e6f};
            for (const auto& instance : block.instances) {
                const path_point3& lo = instance->bounds_min();
                const path_point3& hi = instance->bounds_max();
                block.bounds_min = {std::min(block.bounds_min.x, lo.x), std::min(block.bounds_min.y, lo.y),
                                    std::min(block.bounds_min.z, lo.z)};
                block.bounds_max = {std::max(block.bounds_max.x, hi.x), std::max(block.bounds_max.y, hi.y),
                                    std::max(block.bounds_max.z, hi.z)};
            }
        }
    }
}

gpathmap::cmacro_block* gpathmap::home_block(const path_transform& transform) {
    const int32_t bx =
        stx::saturate_cast<int32_t>(transform[3] * path_cells_per_world_unit) / path_block_cells;
    const int32_t by =
        stx::saturate_cast<int32_t>(transform[7] * path_cells_per_world_unit) / path_block_cells;
    return const_cast<cmacro_block*>(macro_block(bx, by));
}

std::shared_ptr<gpath_mesh_instance>
gpathmap::add_instance(uint32_t ownerKey, const path_transform& transform, const path_transform& inverse,
                       uint32_t maskLow, uint32_t maskHigh, std::shared_ptr<gpath_mesh_real> mesh) {
    if (!mesh) return nullptr;
    // Cells beyond the last whole block (maps not a multiple of 16 cells) have no home block: refused.
    cmacro_block* block = home_block(transform);
    if (!block) return nullptr;
    const auto guard = lock_path_map();
    auto instance = std::make_shared<gpath_mesh_instance>(ownerKey, mesh, transform, inverse, maskLow,
                                                          maskHigh, nextInstanceSequence_++);
    if (block->instances.insert(instance).second) ++block->instance_count;
    const auto lifts = lift_segments(*instance);
    GPathMapChange change = footprint_change(*instance, lifts);
    for (const auto& [a, b] : lifts)
        change.lift_additions.emplace(
            ownerKey, std::make_shared<cpath_lift>(a, b, maskLow, maskHigh, nextLiftSerial_++));
    update_area(std::move(change));
    return instance;
}

void gpathmap::remove_instance(const std::weak_ptr<gpath_mesh_instance>& weakInstance) {
    const std::shared_ptr<gpath_mesh_instance> instance = weakInstance.lock();
    if (!instance) return;
    cmacro_block* block = home_block(instance->transform());
    if (!block) return;
    const auto guard = lock_path_map();
    if (block->instances.erase(instance) != 0) --block->instance_count;
    GPathMapChange change = footprint_change(*instance, lift_segments(*instance));
    change.add_removal(instance->owner_key(), nextLiftSerial_);
    update_area(std::move(change));
}

bool gpathmap::add_teleporter(uint32_t owner, float ax, float ay, int32_t aLevel, float bx, float by,
                              int32_t bLevel, uint32_t maskLow, uint32_t maskHigh, int32_t timeValue) {
    update_area(GPathMapChange(ax, ay, ax + 8.0f, ay + 8.0f));
    update_area(GPathMapChange(bx, by, bx + 8.0f, by + 8.0f));
    const path_cell endA = {stx::saturate_cast<int32_t>(ax) / 8, stx::saturate_cast<int32_t>(ay) / 8, aLevel};
    const path_cell endB = {stx::saturate_cast<int32_t>(bx) / 8, stx::saturate_cast<int32_t>(by) / 8, bLevel};
    return cpathmap::add_teleporter(owner, endA, endB, maskLow, maskHigh, timeValue);
}
