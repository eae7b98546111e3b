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
// falls by at most one, except across a teleporter: reaching its entry costs at least the block distance
// to the entry, the jump one more link, and the landing block's own bound follows. The bound per block is
// the least of the plain block distance and the best chain of jumps (found over the jumps alone, then
// spread over the blocks by a distance transform). It falls by at most one along any link and is 0 in
// the goal's block, which is what the bounded route search needs.
class route_distance_bound {
public:
    // `scratch` holds the per-block values between queries of one thread.
    route_distance_bound(int32_t blocksAcross, int32_t blocksDown, const path_cell& goal,
                         const std::vector<path_block_jump>& jumps, std::vector<int32_t>& scratch);

    int32_t at_block(int32_t bx, int32_t by) const {
        const int32_t direct = std::abs(bx - goalBx_) + std::abs(by - goalBy_);
        if (viaJump_.empty()) return direct;
        // Blocks beyond the grid (cells past the last whole block) are as far from every entry as their
        // nearest grid block plus the distance to it.
        const int32_t cx = std::clamp(bx, 0, blocksAcross_ - 1), cy = std::clamp(by, 0, blocksDown_ - 1);
        return std::min(direct, viaJump_[static_cast<size_t>(cy) * blocksAcross_ + cx] + std::abs(bx - cx) +
                                    std::abs(by - cy));
    }
    int32_t at(const cpathmap_portals::cportal& portal) const {
        return std::min(at_block(portal.first_x / path_block_cells, portal.first_y / path_block_cells),
                        at_block(portal.last_x / path_block_cells, portal.last_y / path_block_cells));
    }

private:
    int32_t to_goal(int32_t bx, int32_t by) const;
    void spread_jumps(const std::vector<path_block_jump>& jumps);

    int32_t blocksAcross_, blocksDown_;
    int32_t goalBx_, goalBy_;
    // Per block, the least links to the goal through a teleporter; empty without teleporters.
    std::vector<int32_t>& viaJump_;
};
