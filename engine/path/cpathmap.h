// The path data of one map that the searches read: two level grids, area labels, portals, and the
// registries of lifts and teleporters, rebuilt rectangle by rectangle.
#pragma once

#include "cpathmap_areas.h"
#include "cpathmap_grid.h"
#include "cpathmap_portals.h"
#include "path_registries.h"
#include "path_search_types.h"
#include "path_types.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

class cpath_lift;
class cpath_teleporter;

// Design: each walk level is a byte grid of clearance (0 blocked, 1 to 4 cells to the nearest blocked
// cell). Over it sit, per size class 1 to 4, the area labels (which cells can reach each other on one
// level) with the chains of lifts and teleporters joining areas, and the portals between 16 x 16 macro
// blocks with their links, on which a route search picks the blocks a path may cross. A rebuild of a
// changed rectangle runs in a fixed order: lift registry changes, lift discs opened, border ring
// blocked, clearance (margins 4 and 5), teleporter ends opened, portals and lift cells, links, labels,
// area links. The independent parts of a rebuild (clearance per level, portals and labels per size
// class) run as tasks on worker threads that only write their own data, so the result is the same for
// any number of workers and on every peer; everything is joined before rebuild returns. Searches read
// this data on the thread that rebuilds it, never during a rebuild.
class cpathmap {
public:
    // The cell and the teleporter reached from a teleporter end cell.
    struct teleporter_end {
        path_cell other;
        std::weak_ptr<cpath_teleporter> teleporter;
    };
    // Looked up by cell key only, never walked, so the hash order reaches no result.
    using lift_cell_map = std::unordered_map<uint32_t, std::weak_ptr<cpath_lift>>;
    using teleporter_end_map = std::map<uint32_t, teleporter_end>;

    // Width and height in cells, each limited to the cell-key range.
    cpathmap(int32_t width, int32_t height, path_room_test roomTest);
    cpathmap(const cpathmap&) = delete;
    cpathmap& operator=(const cpathmap&) = delete;
    virtual ~cpathmap();

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t blocks_across() const { return blocksAcross_; }
    int32_t blocks_down() const { return blocksDown_; }
    path_room_test room_test() const { return roomTest_; }

    // The walk levels that have a grid (0 to level_count() - 1).
    int32_t level_count() const { return static_cast<int32_t>(grids_.size()); }
    cpathmap_grid& grid(int32_t level) { return grids_[level]; }
    const cpathmap_grid& grid(int32_t level) const { return grids_[level]; }
    const cpathmap_areas& areas() const { return *areas_; }
    const cpathmap_portals& portals() const { return *portals_; }
    const path_lift_registry& lifts() const { return lifts_; }
    const lift_cell_map& lift_cells() const { return liftCells_; }
    const path_teleporter_registry& teleporters() const { return teleporters_; }
    const teleporter_end_map& teleporter_ends() const { return teleporterEnds_; }

    // The live lift serving a cell of a lift's segment, or null.
    std::shared_ptr<cpath_lift> lift_at(int32_t x, int32_t y) const;
    // The registration of a teleporter end cell, or null.
    const teleporter_end* teleporter_end_at(const path_cell& cell) const {
        if (static_cast<uint32_t>(cell.x) >= static_cast<uint32_t>(width_) ||
            static_cast<uint32_t>(cell.y) >= static_cast<uint32_t>(height_) ||
            static_cast<uint32_t>(cell.level) > 1)
            return nullptr;
        const auto found = teleporterEnds_.find(path_teleporter_end_key(cell));
        return found == teleporterEnds_.end() ? nullptr : &found->second;
    }

    // Threads of the rebuild (clearance per level, labels and portals per size class); any count gives
    // the same result.
    void set_worker_count(unsigned workers) { workerCount_ = workers == 0 ? 1 : workers; }
    unsigned worker_count() const { return workerCount_; }
    // See cpathmap_areas::set_component_pass.
    void set_component_pass(bool enabled) { areas_->set_component_pass(enabled); }

    // Rebuilds clearance, portals, labels and links over the cell rectangle [x0, x1) x [y0, y1), after
    // taking out the lifts of the removed owners and entering the added lifts. A removed owner with a
    // serial bound loses only its lifts made before that bound.
    void rebuild(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const path_lift_registry& additions,
                 const std::set<uint32_t>& removals, const std::map<uint32_t, uint64_t>& removalSerials = {});

    // Registers a teleporter between two cells; false (nothing registered) when an end lies outside the
    // grid or on a level above 1.
    bool add_teleporter(uint32_t owner, const path_cell& endA, const path_cell& endB, uint32_t maskLow,
                        uint32_t maskHigh, int32_t timeValue);
    void remove_teleporter(uint32_t owner);

    // The cell path from start to goal for a unit of the class: the number of nodes the cell search
    // closed (1 for a clear straight line), or 0 with the list empty when there is none. Reads the path
    // map only; no rebuild may run meanwhile.
    int32_t search(const path_cell& start, const path_cell& goal, uint8_t sizeClass, uint32_t maskLow,
                   uint32_t maskHigh, int32_t flag, std::vector<path_element>& out) const;
    // The best-first search inside the corridor (one byte per macro block) through the segment targets
    // (portal midpoints, then the goal): the closed count, 0, or path_expansion_limit (list empty).
    int32_t search_cells(const path_cell& start, uint8_t sizeClass, uint32_t maskLow, uint32_t maskHigh,
                         std::vector<path_element>& out, const std::vector<uint8_t>& corridor,
                         const std::vector<path_cell>& targets,
                         int32_t expansionLimit = path_expansion_limit) const;
    // Moves the cell to the first cell of the ring order within radius - 1 rings that the class may use
    // (its own cell first); false, the cell unchanged, when there is none.
    bool snap_to_passable(path_cell& cell, uint8_t sizeClass, int32_t radius) const;
    // The same, looking for a cell of the given area of the class.
    bool snap_to_area(path_cell& cell, uint8_t sizeClass, uint16_t label, int32_t radius) const;

    // The macro blocks a path may cross (one byte per block) and the portal midpoints every shortest
    // portal route passes, followed by the goal.
    std::vector<uint8_t> find_portal_route(const path_cell& start, const path_cell& goal, uint8_t sizeClass,
                                           uint32_t maskLow, uint32_t maskHigh, int32_t flag,
                                           std::vector<path_cell>& targets) const;

private:
    template <class Passes> bool snap(path_cell& cell, int32_t radius, Passes&& passes) const;
    template <class Visit> void for_each_lift_cell(const cpath_lift& lift, Visit&& visit) const;
    void remove_lifts(const std::set<uint32_t>& removals, const std::map<uint32_t, uint64_t>& removalSerials);

    int32_t width_;
    int32_t height_;
    int32_t blocksAcross_;
    int32_t blocksDown_;
    path_room_test roomTest_;
    std::vector<cpathmap_grid> grids_; // index = level; the areas and portals keep a pointer to the first
    std::unique_ptr<cpathmap_areas> areas_;
    std::unique_ptr<cpathmap_portals> portals_;
    path_lift_registry lifts_;
    lift_cell_map liftCells_;
    path_teleporter_registry teleporters_;
    teleporter_end_map teleporterEnds_;
    unsigned workerCount_ = 8;
};
