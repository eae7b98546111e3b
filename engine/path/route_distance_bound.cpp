#include "route_distance_bound.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {

int32_t block_distance(int32_t ax, int32_t ay, int32_t bx, int32_t by) {
    return std::abs(ax - bx) + std::abs(ay - by);
}

// Beyond this many jumps their chains are not searched (the search is quadratic in them); every jump is
// then taken to land as near the goal as the nearest landing block, which still bounds from below.
constexpr size_t searched_jumps = 512;

} // namespace

route_distance_bound::route_distance_bound(int32_t blocksAcross, int32_t blocksDown, const path_cell& goal,
                                           const std::vector<path_block_jump>& jumps,
                                           std::vector<int32_t>& scratch)
    : blocksAcross_(blocksAcross), blocksDown_(blocksDown), goalBx_(goal.x / path_block_cells),
      goalBy_(goal.y / path_block_cells), viaJump_(scratch) {
    viaJump_.clear();
    if (!jumps.empty() && blocksAcross_ > 0 && blocksDown_ > 0) spread_jumps(jumps);
}

int32_t route_distance_bound::to_goal(int32_t bx, int32_t by) const {
    return block_distance(bx, by, goalBx_, goalBy_);
}

void route_distance_bound::spread_jumps(const std::vector<path_block_jump>& jumps) {
    // The least links from entering each jump to a goal portal: one for the jump, then the landing
    // block's bound, found by a shortest-path search over the jumps with block distances between them.
    const size_t n = jumps.size();
    std::vector<int32_t> entry(n);
    if (n > searched_jumps) {
        int32_t nearestLanding = INT32_MAX;
        for (const path_block_jump& j : jumps)
            nearestLanding = std::min(nearestLanding, to_goal(j.to_bx, j.to_by));
        std::fill(entry.begin(), entry.end(), 1 + nearestLanding);
    } else {
        std::vector<bool> settled(n, false);
        for (size_t i = 0; i < n; ++i)
            entry[i] = 1 + to_goal(jumps[i].to_bx, jumps[i].to_by);
        for (size_t round = 0; round < n; ++round) {
            size_t best = n;
            for (size_t i = 0; i < n; ++i)
                if (!settled[i] && (best == n || entry[i] < entry[best])) best = i;
            settled[best] = true;
            for (size_t i = 0; i < n; ++i)
                if (!settled[i])
                    entry[i] =
                        std::min(entry[i], 1 + entry[best] +
                                               block_distance(jumps[i].to_bx, jumps[i].to_by,
                                                              jumps[best].from_bx, jumps[best].from_by));
        }
    }
    // Spread over the blocks: the least of (block distance to a jump's entry + that jump's value), by a
    // two-pass distance transform, exact for block distances.
    const int32_t far = INT32_MAX / 4;
    viaJump_.assign(static_cast<size_t>(blocksAcross_) * blocksDown_, far);
    for (size_t i = 0; i < n; ++i) {
        const int32_t bx = std::clamp(jumps[i].from_bx, 0, blocksAcross_ - 1);
        const int32_t by = std::clamp(jumps[i].from_by, 0, blocksDown_ - 1);
        int32_t& v = viaJump_[static_cast<size_t>(by) * blocksAcross_ + bx];
        v = std::min(v, entry[i]);
    }
    const int32_t w = blocksAcross_;
    for (int32_t by = 0; by < blocksDown_; ++by)
        for (int32_t bx = 0; bx < w; ++bx) {
            int32_t& v = viaJump_[static_cast<size_t>(by) * w + bx];
            if (bx > 0) v = std::min(v, viaJump_[static_cast<size_t>(by) * w + bx - 1] + 1);
            if (by > 0) v = std::min(v, viaJump_[static_cast<size_t>(by - 1) * w + bx] + 1);
        }
    for (int32_t by = blocksDown_ - 1; by >= 0; --by)
        for (int32_t bx = w - 1; bx >= 0; --bx) {
            int32_t& v = viaJump_[static_cast<size_t>(by) * w + bx];
            if (bx + 1 < w) v = std::min(v, viaJump_[static_cast<size_t>(by) * w + bx + 1] + 1);
            if (by + 1 < blocksDown_) v = std::min(v, viaJump_[static_cast<size_t>(by + 1) * w + bx] + 1);
        }
}
