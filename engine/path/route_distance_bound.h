// A lower bound of the portal links a route still has to follow from a macro block before it reaches a
// portal of the goal's block, for bounding the route search.
#pragma once

#include "cpathmap_portals.h"
#include "path_types.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

// Every link joins two portals touching one common block, so along a link the block distance to the goal
// falls by at most one, except across a teleporter, whose link joins the blocks of its two ends. The
// bound of a block is therefore its distance to the goal's block over the grid of blocks (one per step to
// a neighbour) with each teleporter as one more step from its entry block to its landing block, found by
// a breadth-first search from the goal's block. It falls by at most one along any link and is 0 in the
// goal's block, which is what the bounded route search needs.
//
// The search runs only as far as asked (`reach_out`): a block it has not reached yet is bounded by one
// more than the distance reached, which still falls by at most one along any link, and tells apart
// exactly the blocks beyond any bound up to that distance.
class route_distance_bound {
public:
    // The arrays of the search, kept per thread between queries.
    struct scratch {
        std::vector<int32_t> distance, firstEntry, nextEntry, entryBlock;
        std::vector<uint32_t> queue;
    };

    route_distance_bound(int32_t blocksAcross, int32_t blocksDown, const path_cell& goal,
                         const std::vector<path_block_jump>& jumps, scratch& arrays);

    // Extends the search to every block within `limit` steps of the goal.
    void reach_out(int32_t limit);
    // Extends the search until the block (clamped to the grid) and its neighbours are reached.
    void reach_out_to(int32_t bx, int32_t by);

    int32_t at_block(int32_t bx, int32_t by) const {
        if (flat_) return 0;
        if (!searched_) return std::abs(bx - goalBx_) + std::abs(by - goalBy_);
        // Blocks beyond the grid (cells past the last whole block) are one step per block farther than
        // their nearest grid block.
        const int32_t cx = std::clamp(bx, 0, blocksAcross_ - 1), cy = std::clamp(by, 0, blocksDown_ - 1);
        const int32_t d = a_.distance[padded(cx, cy)];
        return (d < 0 ? reached_ + 1 : d) + std::abs(bx - cx) + std::abs(by - cy);
    }
    // The smaller bound of the blocks of the portal's two end cells: its own block, and for an edge
    // portal the block above (a top edge) or to the left (a left edge), where its first cell lies.
    int32_t at(const cpathmap_portals::cportal& portal) const {
        const int32_t own = at_block(portal.block_x, portal.block_y);
        switch (portal.list_index) {
        case 0:
        case 2:
            return std::min(own, at_block(portal.block_x, portal.block_y - 1));
        case 1:
        case 3:
            return std::min(own, at_block(portal.block_x - 1, portal.block_y));
        default:
            return own;
        }
    }

private:
    void visit(size_t at, int32_t d);
    size_t padded(int32_t bx, int32_t by) const {
        return static_cast<size_t>(by + 1) * static_cast<size_t>(stride_) + static_cast<size_t>(bx + 1);
    }

    int32_t blocksAcross_, blocksDown_;
    int32_t goalBx_, goalBy_;
    scratch& a_;
    // Without teleporters the bound is the plain block distance and nothing is searched.
    bool searched_ = false;
    // With teleporters and a goal beyond the grid's whole blocks: no bound (0 everywhere).
    bool flat_ = false;
    // Every block within this many steps has been reached.
    int32_t reached_ = -1;
    size_t head_ = 0, tail_ = 0;
    int32_t stride_ = 0;
};
