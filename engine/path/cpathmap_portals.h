// Portals between macro blocks per size class (edges, lifts, teleporter ends), their links through the
// block regions, and the bitmaps of lift cells and teleporter ends the cell search reads.
#pragma once

#include "compact_vector.h"
#include "cpath_portal_owner.h"
#include "path_bit_array.h"
#include "path_registries.h"
#include "path_types.h"
#include "stx/big_allocation.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class cpathmap_grid;
class cpath_lift;
class cpath_teleporter;
class cblock_regions;

struct path_block_jump;

class cpathmap_portals {
public:
    struct cportal;
    // Lists of a macro block: 0 top edge level 0, 1 left edge level 0, 2 top edge level 1, 3 left edge
    // level 1, 4 lift portals, 5 teleporter ends on level 0, 6 teleporter ends on level 1.
    static constexpr int list_count = 7;
    static constexpr int lift_list = 4;
    static constexpr int teleporter_list = 5; // + the end's level

    // The target is entered through `side` when followed from the linking portal. Targets are owned by
    // their blocks; every link to a portal is cleared before that portal is deleted.
    struct clink {
        cportal* target;
        int32_t side;
        uint32_t target_number; // the target's number, read without touching the target
    };
    // Cells and blocks fit 16 bits (cells stay below path_max_cells_per_side): a map holds hundreds of
    // thousands of portals, so their size counts.
    struct cportal {
        int16_t first_x, first_y;
        int16_t last_x, last_y;
        int16_t level;
        int16_t list_index;
        int16_t block_x, block_y;
        compact_vector<clink> links[2];
        std::weak_ptr<cpath_portal_owner> owner; // empty for edge portals
        // Distinct among the live portals of its size class and below `portal_numbers` of the class:
        // lets a search keep its state per portal in a plain array.
        uint32_t number = 0;
        // Per side, while its link list is not empty: the key of the set of portals that list joins (the
        // portals of one region of one block, linked each to all the others): the smallest number * 2 +
        // side over the set's members and the sides they join it by. Portals whose lists share a key
        // link to the same portals besides each other, so a search can follow one of them for all.
        uint32_t link_group[2] = {0, 0};
    };
    using portal_list = compact_vector<std::unique_ptr<cportal>>;
    struct cmacro_block {
        std::array<portal_list, list_count> lists;
    };

    cpathmap_portals(int32_t width, int32_t height, const cpathmap_grid* levelGrids);
    ~cpathmap_portals();

    int32_t blocks_across() const { return blocksAcross_; }
    int32_t blocks_down() const { return blocksDown_; }

    // Rescans the edges of the blocks [bx0, bx1) x [by0, by1), files lift portals for the added lifts,
    // and refills the bitmaps of the whole map. Classes are independent tasks on the workers.
    void build_portals(int32_t bx0, int32_t by0, int32_t bx1, int32_t by1,
                       const path_lift_registry& addedLifts, unsigned workerCount = 1);
    void link_blocks(int32_t bx0, int32_t by0, int32_t bx1, int32_t by1, unsigned workerCount = 1);
    void add_teleporter(const std::shared_ptr<cpath_teleporter>& teleporter);

    // Null outside the macro-block grid.
    const cmacro_block* block(int32_t sizeClass, int32_t bx, int32_t by) const;
    bool is_lift_cell(int32_t sizeClass, int32_t x, int32_t y) const;
    bool is_teleporter_end(int32_t x, int32_t y) const;
    const path_bit_array& lift_cells(int32_t sizeClass) const { return liftCells_[sizeClass - 1]; }
    const path_bit_array& teleporter_ends() const { return teleporterEnds_; }
    // Every teleporter link the route search of the class may follow, between the blocks of its ends
    // (links already cut stay listed until the next rebuild: a bound of route lengths only needs them
    // all to be there).
    const std::vector<path_block_jump>& teleporter_jumps(int32_t sizeClass) const;
    // One more than the largest portal number of the class (0 for a class outside 1..4).
    uint32_t portal_numbers(int32_t sizeClass) const;

    // The portals by which the route search leaves or enters the block region around a cell, by entry
    // kind: 0 own top edges, 1 own left edges (both tested at their last cell), 2 the lower block's top
    // edges, 3 the right block's left edges, 4 lifts, 5 teleporter ends of the cell's level (tested at
    // their first cell).
    using portal_kinds = std::array<std::vector<const cportal*>, 6>;
    portal_kinds collect_region_portals(const path_cell& cell, int32_t sizeClass) const {
        portal_kinds kinds;
        collect_region_portals(cell, sizeClass, kinds);
        return kinds;
    }
    // The same into lists the caller keeps (emptied first), so repeated queries allocate nothing.
    void collect_region_portals(const path_cell& cell, int32_t sizeClass, portal_kinds& kinds) const;

private:
    void add_jump(int32_t sizeClass, const cportal& entry, const cportal& landing);
    // Portal numbers are taken and given back by the one task or thread that changes the class's portals.
    uint32_t take_number(int32_t sizeClass);
    void give_back_number(int32_t sizeClass, const cportal& portal);
    cmacro_block* mutable_block(int32_t sizeClass, int32_t bx, int32_t by);
    bool open(int32_t level, int32_t x, int32_t y, int32_t sizeClass) const;
    void scan_block_edges(int32_t sizeClass, int32_t bx, int32_t by);
    void add_lift_portals(int32_t sizeClass, const std::shared_ptr<cpath_lift>& lift);
    void rebuild_lift_cells(int32_t sizeClass);
    void rebuild_teleporter_ends();
    void link_block(int32_t sizeClass, int32_t bx, int32_t by);
    void clear_block_links(int32_t sizeClass, int32_t bx, int32_t by);

    int32_t width_;
    int32_t height_;
    int32_t blocksAcross_;
    int32_t blocksDown_;
    const cpathmap_grid* levelGrids_;
    std::array<stx::big_vector<cmacro_block>, path_size_class_count> blocks_;
    std::array<path_bit_array, path_size_class_count> liftCells_;
    path_bit_array teleporterEnds_;
    std::array<std::vector<path_block_jump>, path_size_class_count> teleporterJumps_;
    struct numbering {
        std::vector<uint32_t> free;
        uint32_t next = 0;
    };
    std::array<numbering, path_size_class_count> numbers_;
};

// A teleporter link between the macro blocks of its two ends, as the route search may follow it from
// the entry portal.
struct path_block_jump {
    const cpathmap_portals::cportal* entry;
    int32_t from_bx, from_by;
    int32_t to_bx, to_by;
};

// True when the portal has an owner that still exists and refuses the unit: the route search neither
// seeds nor enters such a portal. Edge portals have no owner.
inline bool portal_refuses(const cpathmap_portals::cportal& portal, uint32_t maskLow, uint32_t maskHigh,
                           path_room_test roomTest, int32_t flag) {
    if (portal.list_index < cpathmap_portals::lift_list) return false;
    const std::shared_ptr<cpath_portal_owner> owner = portal.owner.lock();
    return owner && !owner->can_pass(maskLow, maskHigh, roomTest, flag);
}
