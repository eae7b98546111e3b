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
    // The grid of blocks with a ring of blocks around it that count as reached: the search then
    // steps to the four neighbours without bounds tests.
    stride_ = w + 2;
    const size_t paddedCount = static_cast<size_t>(stride_) * (h + 2);
    // The entry blocks of the jumps by landing block, as linked lists: the search runs from the goal
    // backwards, so a block reached at distance d makes every entry landing there reachable at d + 1.
    a_.firstEntry.assign(paddedCount, -1);
    a_.nextEntry.clear();
    a_.entryBlock.clear();
    for (const path_block_jump& j : jumps) {
        if (j.to_bx < 0 || j.to_by < 0 || j.to_bx >= w || j.to_by >= h || j.from_bx < 0 || j.from_by < 0 ||
            j.from_bx >= w || j.from_by >= h)
            continue;
        int32_t& first = a_.firstEntry[padded(j.to_bx, j.to_by)];
        a_.nextEntry.push_back(first);
        a_.entryBlock.push_back(static_cast<int32_t>(padded(j.from_bx, j.from_by)));
        first = static_cast<int32_t>(a_.entryBlock.size() - 1);
    }
    constexpr int32_t ring = INT32_MAX / 2;
    a_.distance.assign(paddedCount, -1);
    for (int32_t x = 0; x < stride_; ++x)
        a_.distance[static_cast<size_t>(x)] = a_.distance[paddedCount - 1 - static_cast<size_t>(x)] = ring;
    for (int32_t y = 1; y <= h; ++y)
        a_.distance[static_cast<size_t>(y) * stride_] =
            a_.distance[static_cast<size_t>(y) * stride_ + w + 1] = ring;
    a_.queue.resize(static_cast<size_t>(w) * h);
    visit(padded(goalBx_, goalBy_), 0);
}

void route_distance_bound::visit(size_t at, int32_t d) {
    int32_t& slot = a_.distance[at];
    if (slot >= 0) return;
    slot = d;
    a_.queue[tail_++] = static_cast<uint32_t>(at);
}

void route_distance_bound::reach_out(int32_t limit) {
    if (!searched_ || limit <= reached_) return;
    const size_t stride = static_cast<size_t>(stride_);
    // Blocks leave the queue in the order of their distances, which only grow along it.
    while (head_ < tail_) {
        const size_t at = a_.queue[head_];
        const int32_t next = a_.distance[at] + 1;
        if (next > limit) break; // its neighbours lie beyond the limit
        ++head_;
        visit(at - 1, next);
        visit(at + 1, next);
        visit(at - stride, next);
        visit(at + stride, next);
        for (int32_t e = a_.firstEntry[at]; e >= 0; e = a_.nextEntry[e])
            visit(static_cast<size_t>(a_.entryBlock[e]), next);
    }
    // Every block within the limit is reached: those at distance `limit` are queued, nearer ones
    // expanded; when the queue ran dry every reachable block is.
    reached_ = head_ < tail_ ? limit : INT32_MAX - 1;
}

void route_distance_bound::reach_out_to(int32_t bx, int32_t by) {
    if (!searched_) return;
    const size_t at = padded(std::clamp(bx, 0, blocksAcross_ - 1), std::clamp(by, 0, blocksDown_ - 1));
    while (a_.distance[at] < 0 && reached_ < INT32_MAX - 1)
        reach_out(reached_ + 1);
    if (a_.distance[at] >= 0) reach_out(a_.distance[at] + 1);
}
