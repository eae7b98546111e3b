// The path map of one map: the search data of cpathmap plus the macro blocks with their placed walk
// meshes and the queue of pending changes.
#pragma once

#include "GPathMapChange.h"
#include "cpathmap.h"
#include "gpath_mesh_instance.h"
#include "path_search_types.h"
#include "path_types.h"
#include "stx/big_allocation.h"

#include <array>

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <set>
#include <vector>

struct formation_member;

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
    // The map's per-step update: at most `limit` queued changes, each reset, stamped and rebuilt;
    // `rebuilt` is called with each region once it is rebuilt.
    void apply_queued_changes(int32_t limit, const stamper& stamp, const stamper& rebuilt = {});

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

    // The path search: waypoints in world units from start to goal for a unit of the size (world
    // units), across both levels, lifts and teleporters. The number of nodes the cell search closed, or
    // 0 with the list empty when there is no path (also for a non-finite start or goal).
    int32_t find_path(const path_location& start, const path_location& goal, uint32_t maskLow,
                      uint32_t maskHigh, int32_t flag, std::vector<path_waypoint>& out, float size) const;

    // Formation moves (formation_paths.h): the solver that places the members' slots, and the search
    // that gives every member a path along its own lane of a band laid along one leader path; true
    // when every member got its path.
    class cset_formation;
    bool find_formation_paths(const path_location& destination, uint32_t maskLow, uint32_t maskHigh,
                              float width, float depth, cset_formation& formation,
                              std::vector<formation_member>& members, float memberSize) const;

    // Queries. Positions outside the map count as blocked. The step worker asks them; the view's
    // (is_circle_walkable, is_quad_walkable, get_ground_level, ray_intersect) may also run on the main
    // thread while the step worker rebuilds, and read only what is safe then: cells through atomic
    // loads, instance sets and block bounds under the path-map lock.
    bool has_clearance(const path_location& position, float size) const;
    // Whether a unit can get from one cell to the other at all (connected areas); tests no line.
    bool can_walk_straight(const path_location& from, const path_location& to, uint32_t maskLow,
                           uint32_t maskHigh, int32_t flag, float size) const;
    // Moves the position to the lower corner of the nearest usable cell within the radius (world units),
    // or leaves it when its own cell is usable.
    bool find_nearest_free(path_location& position, float size, float radius) const;
    // Every cell of the disc (or quadrilateral, corners in order) on the level is passable.
    bool is_circle_walkable(float centreX, float centreY, int32_t level, float radius) const;
    bool is_quad_walkable(path_point2 a, path_point2 b, path_point2 c, path_point2 d, int32_t level) const;
    // Height of the highest walk surface at (x, y) on level 1, its instance's owner key to ownerKey (0
    // when none); NaN on other levels or where no surface lies.
    float get_ground_level(float x, float y, int32_t level, uint32_t& ownerKey,
                           const std::weak_ptr<gpath_mesh_instance>& excluded = {}) const;
    float get_ground_level(float x, float y, int32_t level) const;
    float get_ground_level_at(const path_location& position, uint32_t& ownerKey,
                              const std::weak_ptr<gpath_mesh_instance>& excluded = {}) const;
    float get_ground_level_at(const path_location& position,
                              const std::weak_ptr<gpath_mesh_instance>& excluded = {}) const;
    // Picking: offers the ray to every placed walk mesh; true (hit on level 1) when a surface nearer
    // than bestDepth was hit, which lowers bestDepth.
    bool ray_intersect(const path_point3& rayOrigin, const path_point3& rayDirection,
                       const std::array<float, 4>& viewPlane, const path_matrix4& viewProjection,
                       path_location& hit, float& bestDepth, float screenX, float screenY) const;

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
    float block_ground_level(int32_t bx, int32_t by, float x, float y, uint32_t& ownerKey,
                             const gpath_mesh_instance* excluded) const;

    stx::big_vector<cmacro_block> blocks_;
    std::list<GPathMapChange> changes_;
    uint64_t nextInstanceSequence_ = 0;
    // Serial of the next lift made from a ground edge; removals are bounded by it when queued.
    uint64_t nextLiftSerial_ = 0;
};
