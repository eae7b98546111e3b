#include "route_distance_bound.h"

route_distance_bound::route_distance_bound(int32_t blocksAcross, int32_t blocksDown, const path_cell& goal,
                                           const std::vector<path_block_jump>& jumps, scratch& arrays)
    : blocksAcross_(blocksAcross), blocksDown_(blocksDown), goalBx_(goal.x / path_block_cells),
      goalBy_(goal.y / path_block_cells), a_(arrays) {
    if (jumps.empty()) return;
    if (goal.x < 0 || goal.y < 0 || goalBx_ >= blocksAcross_ || goalBy_ >= blocksDown_) {
        flat_ = true;
        return;
    }
    searched_ = true;
    const int32_t w = blocksAcross_, h = blocksDown_;
    const size_t blockCount = static_cast<size_t>(w) * h;
    // The entry blocks of the jumps by landing block, as linked lists: the search runs from the goal
    // backwards, so a block reached at distance d makes every entry landing there reachable at d + 1.
    a_.firstEntry.assign(blockCount, -1);
    a_.nextEntry.clear();
    a_.entryBlock.clear();
    for (const path_block_jump& j : jumps) {
        if (j.to_bx < 0 || j.to_by < 0 || j.to_bx >= w || j.to_by >= h || j.from_bx < 0 || j.from_by < 0 ||
            j.from_bx >= w || j.from_by >= h)
            continue;
        int32_t& first = a_.firstEntry[static_cast<size_t>(j.to_by) * w + j.to_bx];
        a_.nextEntry.push_back(first);
        a_.entryBlock.push_back(j.from_by * w + j.from_bx);
        first = static_cast<int32_t>(a_.entryBlock.size() - 1);
    }
    a_.distance.assign(blockCount, -1);
    a_.queue.resize(blockCount);
    visit(goalBx_, goalBy_, 0);
}

void route_distance_bound::visit(int32_t bx, int32_t by, int32_t d) {
    int32_t& slot = a_.distance[static_cast<size_t>(by) * blocksAcross_ + bx];
    if (slot >= 0) return;
    slot = d;
    a_.queue[tail_++] = static_cast<uint32_t>(by) << 16 | static_cast<uint32_t>(bx);
}

void route_distance_bound::reach_out(int32_t limit) {
    if (!searched_ || limit <= reached_) return;
    const int32_t w = blocksAcross_, h = blocksDown_;
    // Blocks leave the queue in the order of their distances, which only grow along it.
    while (head_ < tail_) {
        const uint32_t packed = a_.queue[head_];
        const int32_t bx = static_cast<int32_t>(packed & 0xffff), by = static_cast<int32_t>(packed >> 16);
        const size_t at = static_cast<size_t>(by) * w + bx;
        const int32_t next = a_.distance[at] + 1;
        if (next > limit) break; // its neighbours lie beyond the limit
        ++head_;
        if (bx > 0) visit(bx - 1, by, next);
        if (bx + 1 < w) visit(bx + 1, by, next);
        if (by > 0) visit(bx, by - 1, next);
        if (by + 1 < h) visit(bx, by + 1, next);
        for (int32_t e = a_.firstEntry[at]; e >= 0; e = a_.nextEntry[e])
            visit(a_.entryBlock[e] % w, a_.entryBlock[e] / w, next);
    }
    // Every block within the limit is reached: those at distance `limit` are queued, nearer ones
    // expanded; when the queue ran dry every reachable block is.
    reached_ = head_ < tail_ ? limit : INT32_MAX - 1;
}

void route_distance_bound::reach_out_to(int32_t bx, int32_t by) {
    if (!searched_) return;
    const size_t at = static_cast<size_t>(std::clamp(by, 0, blocksDown_ - 1)) * blocksAcross_ +
                      std::clamp(bx, 0, blocksAcross_ - 1);
    while (a_.distance[at] < 0 && reached_ < INT32_MAX - 1)
        reach_out(reached_ + 1);
    if (a_.distance[at] >= 0) reach_out(a_.distance[at] + 1);
}
