// Portals: edge scans, lift and teleporter portals, region links and the search bitmaps.
#include "cpathmap_portals.h"

#include "cblock_regions.h"
#include "cell_line_stepper.h"
#include "cpath_lift.h"
#include "cpath_teleporter.h"
#include "cpathmap_grid.h"
#include "path_workers.h"
#include "stx/number_cast.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

using portal_list = cpathmap_portals::portal_list;

// Ask this only about lift and teleporter portals. Edge portals are never given an owner, and a
// weak pointer that was never assigned counts as expired, so the answer for one of them would be
// true.
bool owner_gone(const cpathmap_portals::cportal& portal) {
    return portal.owner.expired();
}

// A list of one block's portals with the side through which they are linked.
struct list_side {
    // Not owned. Null stands for a neighbour block beyond the map's edge, which link_block tests
    // before using the list.
    portal_list* list;
    // Index into a portal's links and link_group. An edge portal uses 0 for the block it is filed
    // in and 1 for the block above or to the left; a lift portal uses the level; a teleporter end
    // uses 0 for its partner and 1 for the region it stands in.
    int32_t side;
};

// Links each pair of portals whose first cells fall in the same region. An own edge portal starts
// one row or column outside the block, hence the clamped lookup. Both directions are written here,
// so callers pass two different lists in one order only. Entries are appended, so the old links
// must be cleared beforehand.
void link_lists(const list_side& p, const list_side& q, const cblock_regions& regions) {
    for (const auto& u : *p.list) {
        const uint8_t regionU = regions.region_clamped(u->first_x, u->first_y);
        for (const auto& v : *q.list) {
            // p and q are the same list when link_block links a list with itself; a portal must
            // not become its own neighbour.
            if (v.get() == u.get()) continue;
            if (regions.region_clamped(v->first_x, v->first_y) != regionU) continue;
            // The link stores a copy of the target's number, so a portal must keep its number
            // while links to it exist.
            u->links[p.side].push_back({v.get(), q.side, v->number});
            v->links[q.side].push_back({u.get(), p.side, u->number});
        }
    }
}

// Keys the link groups of the lists linked by one block pass: every portal of a region links to every
// other portal of that region, through the side its list is linked by.
void key_link_groups(const list_side* lists, size_t count, const cblock_regions& regions) {
    // Region numbers are 8 bits wide, so 256 entries take any of them without a range test.
    std::array<uint32_t, 256> smallest;
    smallest.fill(UINT32_MAX);
    for (size_t i = 0; i < count; ++i)
        for (const auto& u : *lists[i].list) {
            // Number x 2 + side names one side of one portal within the class, so two regions
            // cannot end up with the same key. Portal 7 through side 0 gives 14 and portal 3
            // through side 1 gives 7; if they share a region, both get 7.
            uint32_t& key = smallest[regions.region_clamped(u->first_x, u->first_y)];
            key = std::min(key, u->number * 2 + static_cast<uint32_t>(lists[i].side));
        }
    // A second pass is needed because a region's smallest key is known only after the last list
    // has been seen.
    for (size_t i = 0; i < count; ++i)
        for (const auto& u : *lists[i].list)
            u->link_group[lists[i].side] = smallest[regions.region_clamped(u->first_x, u->first_y)];
}

} // namespace

// Negative sizes become 0, and a partial block at the right or bottom edge is not counted. The
// grids are kept by pointer and indexed by level 0 and 1, so both must outlive this object.
cpathmap_portals::cpathmap_portals(int32_t width, int32_t height, const cpathmap_grid* levelGrids)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), blocksAcross_(width_ / path_block_cells),
      blocksDown_(height_ / path_block_cells), levelGrids_(levelGrids),
      teleporterEnds_(static_cast<size_t>(width_) * height_) {
    for (int c = 0; c < path_size_class_count; ++c) {
        liftCells_[c] = path_bit_array(static_cast<size_t>(width_) * height_);
    }
}

cpathmap_portals::~cpathmap_portals() = default;

// Null means the class or the block is out of range. A class without any blocks yet answers with
// one shared empty block, so readers need no case of their own for it.
const cpathmap_portals::cmacro_block* cpathmap_portals::block(int32_t sizeClass, int32_t bx,
                                                              int32_t by) const {
    if (sizeClass < 1 || sizeClass > path_size_class_count) return nullptr;
    if (bx < 0 || by < 0 || bx >= blocksAcross_ || by >= blocksDown_) return nullptr;
    static const cmacro_block empty;
    const auto& blocks = blocks_[sizeClass - 1];
    return blocks.empty() ? &empty : &blocks[static_cast<size_t>(by) * blocksAcross_ + bx];
}

cpathmap_portals::cmacro_block* cpathmap_portals::mutable_block(int32_t sizeClass, int32_t bx, int32_t by) {
    if (!block(sizeClass, bx, by)) return nullptr;
    // A class's blocks are made on its first portal write, so a map nobody changes pays nothing for them.
    auto& blocks = blocks_[sizeClass - 1];
    // Sized once and in full, so block pointers handed out earlier stay valid when other blocks
    // are asked for.
    if (blocks.empty()) blocks.resize(static_cast<size_t>(blocksAcross_) * blocksDown_);
    return &blocks[static_cast<size_t>(by) * blocksAcross_ + bx];
}

// A negative coordinate wraps to a huge unsigned value, for which the grid returns 0, so cells off
// the map are closed to every class from 1 up. The closed_to test comes first to spare reading
// cells of a level known to be closed.
bool cpathmap_portals::open(int32_t level, int32_t x, int32_t y, int32_t sizeClass) const {
    const cpathmap_grid& grid = levelGrids_[level];
    return !grid.closed_to(sizeClass) &&
           grid.get(static_cast<uint32_t>(x), static_cast<uint32_t>(y)) >= sizeClass;
}

// Classes count from 1 while the bit arrays count from 0. The bounds are tested first because an x
// past the row's end would otherwise name a cell of the next row.
bool cpathmap_portals::is_lift_cell(int32_t sizeClass, int32_t x, int32_t y) const {
    if (sizeClass < 1 || sizeClass > path_size_class_count) return false;
    if (static_cast<uint32_t>(x) >= static_cast<uint32_t>(width_) ||
        static_cast<uint32_t>(y) >= static_cast<uint32_t>(height_))
        return false;
    return liftCells_[sizeClass - 1].test(static_cast<size_t>(y) * width_ + x);
}

bool cpathmap_portals::is_teleporter_end(int32_t x, int32_t y) const {
    if (static_cast<uint32_t>(x) >= static_cast<uint32_t>(width_) ||
        static_cast<uint32_t>(y) >= static_cast<uint32_t>(height_))
        return false;
    return teleporterEnds_.test(static_cast<size_t>(y) * width_ + x);
}

// Leaves links out of date: link_blocks must follow, also for the blocks above and to the left of
// the range, because they link side 1 of the top and left edge portals scanned here.
void cpathmap_portals::build_portals(int32_t bx0, int32_t by0, int32_t bx1, int32_t by1,
                                     const path_lift_registry& addedLifts, unsigned workerCount) {
    bx0 = std::max(bx0, 0);
    by0 = std::max(by0, 0);
    bx1 = std::min(bx1, blocksAcross_);
    by1 = std::min(by1, blocksDown_);
    // One task per size class needs no lock: blocks, numbers and lift cells are all kept per
    // class, and a task touches only its own.
    run_path_tasks(workerCount, path_size_class_count, [&](size_t task) {
        const int32_t sizeClass = static_cast<int32_t>(task) + 1;
        for (int32_t by = by0; by < by1; ++by)
            for (int32_t bx = bx0; bx < bx1; ++bx)
                scan_block_edges(sizeClass, bx, by);
        // Runs after the scan, which drops the portals of lifts that are gone. Each lift is
        // followed over its whole length, also outside the block range. Existing portals are not
        // looked for, so pass only lifts that have none yet.
        for (const auto& entry : addedLifts)
            add_lift_portals(sizeClass, entry.second);
        // Reads the finished lift lists, so it has to come after both removal and adding.
        rebuild_lift_cells(sizeClass);
    });
    // Done once after the tasks, as the bits of teleporter ends are shared by all classes.
    rebuild_teleporter_ends();
}

// Rebuilds the block's top and left edge portals on both levels and drops lift and teleporter
// portals whose owner is gone. The bottom and right edges belong to the blocks below and to the
// right.
void cpathmap_portals::scan_block_edges(int32_t sizeClass, int32_t bx, int32_t by) {
    cmacro_block& blk = *mutable_block(sizeClass, bx, by);
    // The old edge portals are recycled for the new ones (a whole-map rebuild would otherwise free and
    // allocate tens of thousands); every link to or from them is cleared by the relinking that follows
    // every scan, exactly as if they had been deleted.
    std::array<portal_list, 4> recycled;
    for (int list = 0; list < 4; ++list) {
        recycled[list] = std::move(blk.lists[list]);
        blk.lists[list].clear();
    }
    for (int list = lift_list; list < list_count; ++list) {
        portal_list& portals = blk.lists[list];
        for (auto it = portals.begin(); it != portals.end();) {
            if (!owner_gone(**it)) {
                ++it;
                continue;
            }
            // The other end of a teleporter links back to this portal through side 0: cut it first.
            if (list >= teleporter_list && !(*it)->links[0].empty())
                (*it)->links[0].front().target->links[0].clear();
            give_back_number(sizeClass, **it);
            it = portals.erase(it);
        }
    }
    const int32_t ox = bx * path_block_cells, oy = by * path_block_cells;
    for (int32_t level = 0; level < 2; ++level) {
        // The old portals of a skipped level stay in recycled and are deleted at the end.
        if (levelGrids_[level].closed_to(sizeClass)) continue; // no open cell, so no run
        auto addRuns = [&](int list, bool topEdge) {
            int32_t runStart = -1;
            // One step past the last cell counts as closed, so a run that reaches the block's end
            // is closed by the same code as any other.
            for (int32_t i = 0; i <= path_block_cells; ++i) {
                bool isOpen = false;
                if (i < path_block_cells) {
                    // Both cells facing each other across the border must be open, otherwise a
                    // unit could not step over at this place.
                    isOpen =
                        topEdge
                            ? open(level, ox + i, oy - 1, sizeClass) && open(level, ox + i, oy, sizeClass)
                            : open(level, ox - 1, oy + i, sizeClass) && open(level, ox, oy + i, sizeClass);
                }
                if (isOpen && runStart < 0) runStart = i;
                if (!isOpen && runStart >= 0) {
                    std::unique_ptr<cportal> portal;
                    if (recycled[list].empty()) {
                        portal = std::make_unique<cportal>();
                        // Only a new portal takes a number; a recycled one keeps its own.
                        portal->number = take_number(sizeClass);
                    } else {
                        portal = std::move(recycled[list].back());
                        recycled[list].pop_back();
                        portal->links[0].clear();
                        portal->links[1].clear();
                    }
                    // The first cell lies across the border and the last one inside this block,
                    // which collect_region_portals relies on. With ox 32 and cells 3 to 7 open,
                    // the run closes at i = 8 and spans x 35 to 39, from row oy - 1 to row oy.
                    if (topEdge) {
                        portal->first_x = ox + runStart, portal->first_y = oy - 1;
                        portal->last_x = ox + i - 1, portal->last_y = oy;
                    } else {
                        portal->first_x = ox - 1, portal->first_y = oy + runStart;
                        portal->last_x = ox, portal->last_y = oy + i - 1;
                    }
                    portal->level = level;
                    portal->list_index = list;
                    portal->block_x = bx;
                    portal->block_y = by;
                    blk.lists[list].push_back(std::move(portal));
                    runStart = -1;
                }
            }
        };
        // The first row and column of blocks have no neighbour above or to the left. Top edges go
        // to lists 0 and 2, left edges to 1 and 3, by level.
        if (oy > 0) addRuns(2 * level, true);
        if (ox > 0) addRuns(2 * level + 1, false);
    }
    // Old edge portals no run needed are deleted here.
    for (const portal_list& leftovers : recycled)
        for (const auto& portal : leftovers)
            give_back_number(sizeClass, *portal);
}

// Makes at most one portal per block the lift crosses, from the first to the last cell of its line
// there that is open on both levels.
void cpathmap_portals::add_lift_portals(int32_t sizeClass, const std::shared_ptr<cpath_lift>& lift) {
    const cell_line_stepper line(
        stx::saturate_cast<int32_t>(lift->a().x), stx::saturate_cast<int32_t>(lift->a().y),
        stx::saturate_cast<int32_t>(lift->b().x), stx::saturate_cast<int32_t>(lift->b().y), true);
    int64_t first, last;
    line.major_range(line.along_x() ? width_ : height_, first, last);
    bool inRun = false;
    cportal run{};
    auto closeRun = [&] {
        if (!inRun) return;
        // The number is taken only now, when the run is complete, so an unfinished run never holds
        // one.
        auto portal = std::make_unique<cportal>(run);
        portal->number = take_number(sizeClass);
        portal->owner = lift;
        mutable_block(sizeClass, run.block_x, run.block_y)->lists[lift_list].push_back(std::move(portal));
        inRun = false;
    };
    for (int64_t i = first; i < last; ++i) {
        const cell_line_point p = line.point(i);
        // A closed cell is skipped without ending the run: with steps 5, 6 and 8 open and 7 closed
        // in one block, the portal reaches from 5 to 8. Cells off the grid count as closed, so the
        // divisions below see no negative value.
        if (!open(0, p.x, p.y, sizeClass) || !open(1, p.x, p.y, sizeClass)) continue;
        const int32_t bx = p.x / path_block_cells, by = p.y / path_block_cells;
        // Cells beyond the last whole block belong to no block and carry no portal.
        if (bx >= blocksAcross_ || by >= blocksDown_) {
            closeRun();
            continue;
        }
        // Tested before the cell is added, so that a portal never spans two blocks.
        if (inRun && (bx != run.block_x || by != run.block_y)) closeRun();
        if (!inRun) {
            run = cportal{};
            run.first_x = p.x, run.first_y = p.y;
            run.level = 0;
            run.list_index = lift_list;
            run.block_x = bx, run.block_y = by;
            inRun = true;
        }
        run.last_x = p.x, run.last_y = p.y;
    }
    closeRun();
}

// Clears and refills the bits of the whole map from all lift portals of the class, so it is also
// right after a rebuild of a few blocks. Cells between a portal's two ends are marked too.
void cpathmap_portals::rebuild_lift_cells(int32_t sizeClass) {
    path_bit_array& bits = liftCells_[sizeClass - 1];
    bits.clear();
    for (const cmacro_block& blk : blocks_[sizeClass - 1]) {
        for (const auto& portal : blk.lists[lift_list]) {
            const cell_line_stepper line(portal->first_x, portal->first_y, portal->last_x, portal->last_y,
                                         true);
            for (int64_t i = 0; i < line.count(); ++i) {
                const cell_line_point p = line.point(i);
                if (static_cast<uint32_t>(p.x) < static_cast<uint32_t>(width_) &&
                    static_cast<uint32_t>(p.y) < static_cast<uint32_t>(height_))
                    bits.set(static_cast<size_t>(p.y) * width_ + p.x);
            }
        }
    }
}

const std::vector<path_block_jump>& cpathmap_portals::teleporter_jumps(int32_t sizeClass) const {
    static const std::vector<path_block_jump> none;
    return sizeClass >= 1 && sizeClass <= path_size_class_count ? teleporterJumps_[sizeClass - 1] : none;
}

// Returned numbers are used first, the latest one before the others, which keeps the range small.
// With next at 12 and 4, 9 free, three calls give 9, 4 and 12.
uint32_t cpathmap_portals::take_number(int32_t sizeClass) {
    numbering& n = numbers_[sizeClass - 1];
    if (n.free.empty()) return n.next++;
    const uint32_t number = n.free.back();
    n.free.pop_back();
    return number;
}

// The portal must be deleted right after, since the next take_number may hand its number to
// another one.
void cpathmap_portals::give_back_number(int32_t sizeClass, const cportal& portal) {
    numbers_[sizeClass - 1].free.push_back(portal.number);
}

// A bound above every number in use, fit for sizing tables indexed by portal number. It does not
// fall when portals are deleted.
uint32_t cpathmap_portals::portal_numbers(int32_t sizeClass) const {
    return sizeClass >= 1 && sizeClass <= path_size_class_count ? numbers_[sizeClass - 1].next : 0;
}

// Keeps the entry portal's address, so the jump is valid only while that portal lives; the rebuild
// after each scan renews the list.
void cpathmap_portals::add_jump(int32_t sizeClass, const cportal& entry, const cportal& landing) {
    teleporterJumps_[sizeClass - 1].push_back(
        {&entry, entry.block_x, entry.block_y, landing.block_x, landing.block_y});
}

void cpathmap_portals::rebuild_teleporter_ends() {
    teleporterEnds_.clear();
    for (size_t sizeClass = 0; sizeClass < blocks_.size(); ++sizeClass) {
        teleporterJumps_[sizeClass].clear();
        for (const cmacro_block& blk : blocks_[sizeClass])
            for (int list = teleporter_list; list < list_count; ++list)
                for (const auto& portal : blk.lists[list]) {
                    // An end cut off from its partner has no link on side 0 and therefore gives no
                    // jump.
                    for (const clink& link : portal->links[0])
                        add_jump(static_cast<int32_t>(sizeClass) + 1, *portal, *link.target);
                    if (static_cast<uint32_t>(portal->first_x) < static_cast<uint32_t>(width_) &&
                        static_cast<uint32_t>(portal->first_y) < static_cast<uint32_t>(height_))
                        teleporterEnds_.set(static_cast<size_t>(portal->first_y) * width_ + portal->first_x);
                }
    }
}

// Files a pair of one-cell portals for each class that fits through. Side 0 is linked here once;
// side 1 stays empty until link_blocks runs over the blocks of both ends.
void cpathmap_portals::add_teleporter(const std::shared_ptr<cpath_teleporter>& teleporter) {
    const path_cell a = teleporter->end_a(), b = teleporter->end_b();
    for (int32_t sizeClass = 1; sizeClass <= teleporter->clearance(); ++sizeClass) {
        cmacro_block* blockA = mutable_block(sizeClass, a.x / path_block_cells, a.y / path_block_cells);
        cmacro_block* blockB = mutable_block(sizeClass, b.x / path_block_cells, b.y / path_block_cells);
        // An end beyond the last whole block has no block to file its portal in.
        if (!blockA || !blockB) continue;
        auto makeEnd = [&](const path_cell& end) {
            auto portal = std::make_unique<cportal>();
            portal->first_x = portal->last_x = end.x;
            portal->first_y = portal->last_y = end.y;
            portal->level = end.level;
            portal->list_index = teleporter_list + end.level;
            portal->block_x = end.x / path_block_cells;
            portal->block_y = end.y / path_block_cells;
            portal->owner = teleporter;
            portal->number = take_number(sizeClass);
            return portal;
        };
        auto portalA = makeEnd(a);
        auto portalB = makeEnd(b);
        // Links and jumps are made before the portals move into their lists, as portalA and
        // portalB are null afterwards. The stored addresses stay valid because only the owning
        // pointers move.
        portalA->links[0].push_back({portalB.get(), 0, portalB->number});
        portalB->links[0].push_back({portalA.get(), 0, portalA->number});
        // The same key form as in key_link_groups, number x 2 + side with side 0, shared by the
        // two ends.
        portalA->link_group[0] = portalB->link_group[0] = std::min(portalA->number, portalB->number) * 2;
        add_jump(sizeClass, *portalA, *portalB);
        add_jump(sizeClass, *portalB, *portalA);
        blockA->lists[teleporter_list + a.level].push_back(std::move(portalA));
        blockB->lists[teleporter_list + b.level].push_back(std::move(portalB));
    }
}

void cpathmap_portals::link_blocks(int32_t bx0, int32_t by0, int32_t bx1, int32_t by1, unsigned workerCount) {
    bx0 = std::max(bx0, 0);
    by0 = std::max(by0, 0);
    bx1 = std::min(bx1, blocksAcross_);
    by1 = std::min(by1, blocksDown_);
    if (bx1 <= bx0 || by1 <= by0) return;
    // Every link list is written by the linking of exactly one block (its own block's, or for the side
    // facing a block above or to the left, that block's), and the order within a list only depends on
    // that block's pass. So blocks link independently: the classes and bands of block rows are tasks.
    const int32_t bands = std::min(by1 - by0, 8);
    run_path_tasks(workerCount, static_cast<size_t>(path_size_class_count) * bands, [&](size_t task) {
        // Tasks count through the bands of one class before the next: with 8 bands, task 9 is
        // class 2, band 1.
        const int32_t sizeClass = static_cast<int32_t>(task) / bands + 1;
        const int32_t band = static_cast<int32_t>(task) % bands;
        const int32_t rows = by1 - by0;
        // A band ends where the next begins, so no row is missed or done twice. For 20 rows in 8
        // bands the first covers rows 0 and 1, the second rows 2 to 4.
        for (int32_t by = by0 + rows * band / bands; by < by0 + rows * (band + 1) / bands; ++by)
            for (int32_t bx = bx0; bx < bx1; ++bx)
                link_block(sizeClass, bx, by);
    });
}

// Empties exactly the link lists that link_block fills for this block. Side 1 of the block's own
// edge portals is left alone, because the block above or to the left writes it, perhaps in another
// task.
void cpathmap_portals::clear_block_links(int32_t sizeClass, int32_t bx, int32_t by) {
    cmacro_block& blk = *mutable_block(sizeClass, bx, by);
    for (int list = 0; list <= lift_list; ++list)
        for (auto& portal : blk.lists[list])
            portal->links[0].clear();
    // Teleporter ends lose side 1 only: side 0 leads to the partner and would not be made again by
    // linking.
    for (int list = lift_list; list < list_count; ++list)
        for (auto& portal : blk.lists[list])
            portal->links[1].clear();
    if (cmacro_block* right = mutable_block(sizeClass, bx + 1, by))
        for (int list : {1, 3})
            for (auto& portal : right->lists[list])
                portal->links[1].clear();
    if (cmacro_block* below = mutable_block(sizeClass, bx, by + 1))
        for (int list : {0, 2})
            for (auto& portal : below->lists[list])
                portal->links[1].clear();
}

// For each level, joins all portals that touch the block and can reach each other inside it,
// including the edge portals filed in the right and lower neighbours.
void cpathmap_portals::link_block(int32_t sizeClass, int32_t bx, int32_t by) {
    clear_block_links(sizeClass, bx, by);
    cmacro_block& blk = *mutable_block(sizeClass, bx, by);
    cmacro_block* right = mutable_block(sizeClass, bx + 1, by);
    cmacro_block* below = mutable_block(sizeClass, bx, by + 1);
    for (int32_t level = 0; level < 2; ++level) {
        // The block's own lists on this level: top edge, left edge, lifts (entered on this level's side),
        // teleporter ends of this level (linked through side 1).
        const list_side own[4] = {{&blk.lists[2 * level], 0},
                                  {&blk.lists[2 * level + 1], 0},
                                  {&blk.lists[lift_list], level},
                                  {&blk.lists[teleporter_list + level], 1}};
        size_t portalCount = right ? right->lists[2 * level + 1].size() : 0;
        if (below) portalCount += below->lists[2 * level].size();
        for (const list_side& mine : own)
            portalCount += mine.list->size();
        // Tested before the regions are labelled, so blocks without possible links skip that work.
        if (portalCount < 2) continue; // a link needs two portals
        cblock_regions regions(levelGrids_[level], bx * path_block_cells, by * path_block_cells, sizeClass);
        regions.label_all();
        // j starts at i, as link_lists writes both directions: the four lists give ten pairs, each
        // list with itself included.
        for (int i = 0; i < 4; ++i)
            for (int j = i; j < 4; ++j)
                link_lists(own[i], own[j], regions);
        const list_side rightLeftEdge = {right ? &right->lists[2 * level + 1] : nullptr, 1};
        const list_side belowTopEdge = {below ? &below->lists[2 * level] : nullptr, 1};
        for (const list_side* neighbour : {&rightLeftEdge, &belowTopEdge}) {
            if (!neighbour->list) continue;
            for (const list_side& mine : own)
                link_lists(mine, *neighbour, regions);
            // Two openings in the same border can also be joined through this block.
            link_lists(*neighbour, *neighbour, regions);
        }
        if (right && below) link_lists(rightLeftEdge, belowTopEdge, regions);
        // Holds only lists that exist, and the same ones that were just linked, so a group key
        // stands for the same set of portals as the links.
        list_side joined[6] = {own[0], own[1], own[2], own[3]};
        size_t joinedCount = 4;
        for (const list_side* neighbour : {&rightLeftEdge, &belowTopEdge})
            if (neighbour->list) joined[joinedCount++] = *neighbour;
        key_link_groups(joined, joinedCount, regions);
        // The lists are complete until this block is linked again: hundreds of thousands of them make
        // the room their growth left over worth giving back.
        for (size_t i = 0; i < joinedCount; ++i)
            for (const auto& portal : *joined[i].list)
                portal->links[joined[i].side].shrink_to_fit();
    }
}

// Finds the portals a unit standing on the cell can reach without leaving its block. The results
// point into the blocks' lists, so they do not outlive a scan that deletes those portals.
void cpathmap_portals::collect_region_portals(const path_cell& cell, int32_t sizeClass,
                                              portal_kinds& kinds) const {
    for (auto& kind : kinds)
        kind.clear();
    if (cell.level < 0 || cell.level > 1) return;
    const int32_t bx = cell.x / path_block_cells, by = cell.y / path_block_cells;
    const cmacro_block* blk = block(sizeClass, bx, by);
    // The sign needs its own test, since division rounds towards zero: x = -5 would give block 0.
    if (cell.x < 0 || cell.y < 0 || !blk) return;
    cblock_regions regions(levelGrids_[cell.level], bx * path_block_cells, by * path_block_cells, sizeClass);
    // Only the region of the cell is needed here, so the block is not labelled as a whole.
    regions.mark_region(cell.x, cell.y);
    auto collect = [&](const portal_list& list, bool byLastCell, std::vector<const cportal*>& out) {
        for (const auto& portal : list) {
            // Takes the portal's cell that lies in this block: the last one for its own edges, the
            // first one for edges filed in a neighbour. A right neighbour starting at x 48 has
            // left edge portals with first_x 47.
            const bool inside = byLastCell ? regions.in_region(portal->last_x, portal->last_y)
                                           : regions.in_region(portal->first_x, portal->first_y);
            if (inside) out.push_back(portal.get());
        }
    };
    collect(blk->lists[2 * cell.level], true, kinds[0]);
    collect(blk->lists[2 * cell.level + 1], true, kinds[1]);
    // Output slots are top, left, bottom, right, lift and teleporter, from 0 to 5; a missing
    // neighbour leaves its slot empty.
    if (const cmacro_block* right = block(sizeClass, bx + 1, by))
        collect(right->lists[2 * cell.level + 1], false, kinds[3]);
    if (const cmacro_block* below = block(sizeClass, bx, by + 1))
        collect(below->lists[2 * cell.level], false, kinds[2]);
    collect(blk->lists[lift_list], false, kinds[4]);
    collect(blk->lists[teleporter_list + cell.level], false, kinds[5]);
}
