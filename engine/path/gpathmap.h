// The path map of one map: the search data of cpathmap plus the macro blocks with their placed walk
// meshes and the queue of pending changes.
#pragma once

#include "GPathMapChange.h"
#include "cpathmap.h"
#include "gpath_mesh_instance.h"
#include "path_types.h"

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <set>
#include <vector>

// Nothing is computed eagerly: whoever changes what stands on the map queues a change for the world
// rectangle (update_area); the map's step update applies queued changes one at a time: reset the
// rectangle (mark_dirty_region), let the objects stamp themselves back in, rebuild (rebuild_dirty_region).
// Queueing, resetting and rebuilding run on the thread that owns the map's step; placing and removing
// walk meshes also take the path-map lock, which picking on the main thread holds.
class gpathmap : public cpathmap {
public:
    // Block sets order instances by owner key, then placement order: never by address.
    struct instance_order {
        bool operator()(const std::shared_ptr<gpath_mesh_instance>& a,
                        const std::shared_ptr<gpath_mesh_instance>& b) const {
            if (a->owner_key() != b->owner_key()) return a->owner_key() < b->owner_key();
            return a->sequence() < b->sequence();
        }
    };
    struct cmacro_block {
        path_point3 bounds_min{-1.0f, -1.0f, -1.0f};
        path_point3 bounds_max{-1.0f, -1.0f, -1.0f};
        std::set<std::shared_ptr<gpath_mesh_instance>, instance_order> instances;
        int32_t instance_count = 0;
    };
    // What the map stamps into the reset rectangle: collision footprints, then walk meshes.
    using stamper = std::function<void(gpathmap& pathMap, const path_world_rect& rect)>;

    // Sizes in cells are trunc(world size x 0.125); NaN and negative sizes give an empty map.
    gpathmap(float worldWidth, float worldHeight, path_room_test roomTest = nullptr);
    ~gpathmap() override;

    void update_area(GPathMapChange change);
    bool mark_dirty_region(path_world_rect& rect);
    void rebuild_dirty_region();
    // The map's per-step update: at most `limit` queued changes, each reset, stamped and rebuilt.
    void apply_queued_changes(int32_t limit, const stamper& stamp);

    void update_block_bounds(int32_t bx0, int32_t by0, int32_t bx1, int32_t by1);
    std::shared_ptr<gpath_mesh_instance> add_instance(uint32_t ownerKey, const path_transform& transform,
                                                      const path_transform& inverse, uint32_t maskLow,
                                                      uint32_t maskHigh,
                                                      std::shared_ptr<gpath_mesh_real> mesh);
    void remove_instance(const std::weak_ptr<gpath_mesh_instance>& instance);
    // Ends in world units; both squares are queued for rebuilding, then the teleporter is registered.
    bool add_teleporter(uint32_t owner, float ax, float ay, int32_t aLevel, float bx, float by,
                        int32_t bLevel, uint32_t maskLow, uint32_t maskHigh, int32_t timeValue);
    using cpathmap::add_teleporter;

    // The rectangle of the change at the front of the queue (the one being rebuilt).
    bool front_change_rect(path_world_rect& rect) const;
    const std::list<GPathMapChange>& queued_changes() const { return changes_; }
    int32_t block_count() const { return static_cast<int32_t>(blocks_.size()); }
    // Null outside the macro-block grid.
    const cmacro_block* macro_block(int32_t bx, int32_t by) const;

private:
    struct cell_rect {
        int32_t x0, y0, x1, y1;
    };
    cell_rect cells_of(const path_world_rect& rect) const;
    cmacro_block* home_block(const path_transform& transform);

    std::vector<cmacro_block> blocks_;
    std::list<GPathMapChange> changes_;
    uint64_t nextInstanceSequence_ = 0;
    // Serial of the next lift made from a ground edge; removals are bounded by it when queued.
    uint64_t nextLiftSerial_ = 0;
};
