// The path search on the cells of a path map: the reachability and straight-line checks, the greedy
// best-first search inside the portal corridor, and the straightening and smoothing of its result.
#include "cpathmap.h"

#include "cpath_lift.h"
#include "cpath_teleporter.h"
#include "path_cell_states.h"
#include "path_open_heap.h"
#include "path_smoothing.h"

#include <algorithm>
#include <cstdlib>

namespace {

// One node of the cell search. Nodes live in one array for the whole search and refer to each other
// by index; passages are held once in the search's owner list.
struct path_node {
    int64_t cost;
    int32_t parent; // -1 for the start
    int32_t owner;  // index into the owner list, -1 for walking steps
    uint16_t x, y;
    uint8_t level, kind;
};

// Comes out first: the smaller estimate, then the larger x, then the larger y; the cost takes no part.
uint64_t heap_key(uint64_t estimate, int32_t x, int32_t y) {
    return estimate << 30 | static_cast<uint64_t>(32767 - x) << 15 | static_cast<uint64_t>(32767 - y);
}

// The arrays of a cell search, kept per thread between searches so that a search allocates and clears
// only what it grows beyond the previous ones. Nothing in them outlives a search as a result: each
// search starts from empty arrays and a reset cell state.
struct cell_search_storage {
    std::vector<path_node> nodes; // its size is the room; a search counts the nodes it made
    path_open_heap heap;
    std::vector<std::shared_ptr<cpath_portal_owner>> owners;
    path_cell_states states;

    void begin(int32_t width, int32_t height) {
        heap.clear();
        owners.clear();
        states.begin(width, height);
    }
    // Passages are not kept alive by a finished search, and one huge search does not pin its memory.
    void end() {
        owners.clear();
        constexpr size_t keptNodes = size_t{1} << 20;
        if (nodes.size() > keptNodes) std::vector<path_node>().swap(nodes);
        if (heap.capacity() > keptNodes) heap.release();
        if (states.block_count() > 4096) states.release_blocks();
    }
};

class cell_search {
public:
    cell_search(const cpathmap& map, uint8_t sizeClass, uint32_t maskLow, uint32_t maskHigh,
                const std::vector<uint8_t>& corridor, int32_t expansionLimit, cell_search_storage& storage)
        : map_(map), sizeClass_(sizeClass), maskLow_(maskLow), maskHigh_(maskHigh), corridor_(corridor),
          expansionLimit_(expansionLimit), liftCells_(map.portals().lift_cells(sizeClass)),
          teleporterEnds_(map.portals().teleporter_ends()), nodes_(storage.nodes), heap_(storage.heap),
          owners_(storage.owners), states_(storage.states) {}

    int32_t run(const path_cell& start, const std::vector<path_cell>& targets,
                std::vector<path_element>& out);

private:
    bool in_corridor(int32_t x, int32_t y) const {
        if (x < 0 || y < 0) return false;
        const int32_t bx = x / path_block_cells, by = y / path_block_cells;
        if (bx >= map_.blocks_across() || by >= map_.blocks_down()) return false;
        return corridor_[static_cast<size_t>(by) * map_.blocks_across() + bx] != 0;
    }
    bool usable(const cpathmap_grid& grid, int32_t x, int32_t y) const {
        return static_cast<uint32_t>(x) < static_cast<uint32_t>(grid.width()) &&
               static_cast<uint32_t>(y) < static_cast<uint32_t>(grid.height()) && in_corridor(x, y) &&
               grid.get_unchecked(x, y) >= sizeClass_;
    }
    uint64_t estimate(int32_t x, int32_t y) const {
        return static_cast<uint64_t>(std::abs(target_.x - x) + std::abs(target_.y - y)) * 65536u;
    }
    // A walking step into the cell, whose state block and index in it are at hand.
    void relax_walk(path_cell_states::cell_block& block, size_t i, int32_t x, int32_t y, int32_t level,
                    int32_t parent, int64_t cost) {
        const int32_t open = block.open_node(i);
        if (open != path_cell_states::no_node && nodes_[open].cost <= cost) return;
        open_node(block, i, x, y, level, parent, cost, path_step_walk, -1);
    }
    // A lift or teleporter step.
    void relax_passage(const path_cell& cell, int32_t parent, int64_t cost, int32_t kind,
                       std::shared_ptr<cpath_portal_owner> owner);
    // A cheaper way in: a new node represents the cell; an older one stays in the heap and is skipped
    // once the cell has been closed.
    // Needs room (`make_room`).
    void open_node(path_cell_states::cell_block& block, size_t i, int32_t x, int32_t y, int32_t level,
                   int32_t parent, int64_t cost, int32_t kind, int32_t owner) {
        const int32_t index = nodeCount_++;
        nodes_[index] = {cost,
                         parent,
                         owner,
                         static_cast<uint16_t>(x),
                         static_cast<uint16_t>(y),
                         static_cast<uint8_t>(level),
                         static_cast<uint8_t>(kind)};
        block.set_open_node(i, index);
        heap_.push(heap_key(estimate(x, y), x, y), index);
    }
    // Room for the nodes of one expansion (eight walking steps, a lift and a teleporter), so that
    // opening a node tests no capacity.
    void make_room() {
        constexpr size_t mostPerExpansion = 10;
        if (static_cast<size_t>(nodeCount_) + mostPerExpansion > nodes_.size())
            nodes_.resize(std::max(2 * nodes_.size(), static_cast<size_t>(nodeCount_) + mostPerExpansion));
        heap_.reserve_more(mostPerExpansion);
    }
    // Expands the node, whose cell's state block is given.
    void expand(int32_t index, path_cell_states::cell_block& block);
    // The lift and teleporter steps from the node.
    void relax_passages(const path_node& node, int32_t index);
    void build_path(int32_t goal, std::vector<path_element>& out);
    path_element element_of(const path_node& node) const;

    const cpathmap& map_;
    uint8_t sizeClass_;
    uint32_t maskLow_;
    uint32_t maskHigh_;
    const std::vector<uint8_t>& corridor_;
    int32_t expansionLimit_;
    const path_bit_array& liftCells_;
    const path_bit_array& teleporterEnds_;
    path_cell target_;
    std::vector<path_node>& nodes_;
    int32_t nodeCount_ = 0;
    path_open_heap& heap_;
    std::vector<std::shared_ptr<cpath_portal_owner>>& owners_;
    path_cell_states& states_;
};

void cell_search::relax_passage(const path_cell& cell, int32_t parent, int64_t cost, int32_t kind,
                                std::shared_ptr<cpath_portal_owner> owner) {
    path_cell_states::cell_block& block = states_.block_at(cell.x, cell.y, cell.level);
    const size_t i = path_cell_states::index_of(cell.x, cell.y);
    const int32_t open = block.open_node(i);
    if (open != path_cell_states::no_node && nodes_[open].cost <= cost) return;
    owners_.push_back(std::move(owner));
    open_node(block, i, cell.x, cell.y, cell.level, parent, cost, kind,
              static_cast<int32_t>(owners_.size() - 1));
}

// Neighbours numbered around the cell, starting at the upper left.
constexpr int32_t offsetX[8] = {-1, 0, 1, 1, 1, 0, -1, -1};
constexpr int32_t offsetY[8] = {-1, -1, -1, 0, 1, 1, 1, 0};

// The distance of each neighbour from the cell in a cell block's index.
constexpr ptrdiff_t blockOffset[8] = {-17, -16, -15, 1, 17, 16, 15, -1};

// The walking steps from a cell whose neighbours are usable and closed as the masks say (bit k for
// neighbour k): the straight steps in the order 1, 3, 5, 7, then the diagonal ones in the order 0, 2, 4,
// 6; a diagonal step needs both straight neighbours beside it, so no step cuts a blocked corner. As
// masks, the steps of a cluttered neighbourhood cost no branch each.
template <class Relax> void for_each_walking_step(uint32_t usable, uint32_t closed, Relax&& relax) {
    const uint32_t before = (usable << 1 | usable >> 7) & 0xffu; // bit k: neighbour k - 1 (7 for 0)
    const uint32_t after = (usable >> 1 | usable << 7) & 0xffu;  // bit k: neighbour k + 1
    for (uint32_t steps = usable & ~closed & 0xaau; steps != 0; steps &= steps - 1)
        relax(__builtin_ctz(steps), path_straight_cost);
    for (uint32_t steps = usable & before & after & ~closed & 0x55u; steps != 0; steps &= steps - 1)
        relax(__builtin_ctz(steps), path_diagonal_cost);
}

void cell_search::expand(int32_t index, path_cell_states::cell_block& block) {
    make_room();
    const path_node node = nodes_[index]; // copied: the node array may have moved
    const int32_t x = node.x, y = node.y, level = node.level;
    const cpathmap_grid& grid = map_.grid(level);
    uint32_t usableMask = 0, closedMask = 0;
    // Inside a corridor block, away from its edges, all eight neighbours share the block: one corridor
    // test and no bounds tests, and one state block, which exists (the cell has just been closed) and
    // stays where it is (the walking steps make no other block).
    const bool interior =
        (x & 15) != 0 && (x & 15) != 15 && (y & 15) != 0 && (y & 15) != 15 && in_corridor(x, y);
    if (interior) {
        const ptrdiff_t w = grid.width();
        const uint8_t* centre = grid.cells() + static_cast<size_t>(y) * w + x;
        const uint8_t *up = centre - w, *down = centre + w;
        const uint8_t c = sizeClass_;
        usableMask = static_cast<uint32_t>(up[-1] >= c) | static_cast<uint32_t>(up[0] >= c) << 1 |
                     static_cast<uint32_t>(up[1] >= c) << 2 | static_cast<uint32_t>(centre[1] >= c) << 3 |
                     static_cast<uint32_t>(down[1] >= c) << 4 | static_cast<uint32_t>(down[0] >= c) << 5 |
                     static_cast<uint32_t>(down[-1] >= c) << 6 | static_cast<uint32_t>(centre[-1] >= c) << 7;
        const size_t centreIndex = path_cell_states::index_of(x, y);
        const uint32_t above = block.closed_three(centreIndex - 17),
                       beside = block.closed_three(centreIndex - 1),
                       below = block.closed_three(centreIndex + 15);
        closedMask = above | (beside >> 2 & 1u) << 3 | (below >> 2 & 1u) << 4 | (below >> 1 & 1u) << 5 |
                     (below & 1u) << 6 | (beside & 1u) << 7;
        for_each_walking_step(usableMask, closedMask, [&](int k, int64_t step) {
            relax_walk(block, centreIndex + blockOffset[k], x + offsetX[k], y + offsetY[k], level, index,
                       node.cost + step);
        });
    } else {
        for (int k = 0; k < 8; ++k) {
            const int32_t nx = x + offsetX[k], ny = y + offsetY[k];
            if (!usable(grid, nx, ny)) continue;
            usableMask |= 1u << k;
            closedMask |= static_cast<uint32_t>(states_.closed(nx, ny, level)) << k;
        }
        for_each_walking_step(
            usableMask, closedMask, [&](int k, int64_t step) __attribute__((always_inline)) {
                const int32_t nx = x + offsetX[k], ny = y + offsetY[k];
                relax_walk(states_.block_at(nx, ny, level), path_cell_states::index_of(nx, ny), nx, ny, level,
                           index, node.cost + step);
            });
    }
    relax_passages(node, index);
}

void cell_search::relax_passages(const path_node& node, int32_t index) {
    const int32_t x = node.x, y = node.y, level = node.level;
    // A lift joins the cell to the same cell on the other level; the path goes from the parent straight
    // onto the other level when the node walked here from it. A node that arrived by lift or teleport
    // is itself where the lift leaves: its parent lies on the lift's far level or before the teleport,
    // and would make a step that keeps its level or drops the teleport.
    const int32_t other = 1 - level;
    const size_t bit = static_cast<size_t>(y) * map_.width() + x;
    if (liftCells_.test(bit) && map_.grid(other).get(x, y) >= sizeClass_ && !states_.closed(x, y, other)) {
        std::shared_ptr<cpath_lift> lift = map_.lift_at(x, y);
        if (lift && lift->can_pass_masks(maskLow_, maskHigh_))
            relax_passage({x, y, other},
                          node.parent >= 0 && node.kind == path_step_walk ? node.parent : index,
                          node.cost + path_passage_cost, path_step_lift, std::move(lift));
    }
    if (teleporterEnds_.test(bit)) {
        const cpathmap::teleporter_end* end = map_.teleporter_end_at({x, y, level});
        std::shared_ptr<cpath_teleporter> teleporter = end ? end->teleporter.lock() : nullptr;
        if (teleporter && teleporter->can_pass_masks(maskLow_, maskHigh_)) {
            const path_cell& far = end->other;
            if (in_corridor(far.x, far.y) && map_.grid(far.level).get(far.x, far.y) >= sizeClass_ &&
                !states_.closed(far.x, far.y, far.level))
                relax_passage(far, index, node.cost + path_passage_cost, path_step_teleport,
                              std::move(teleporter));
        }
    }
}

int32_t cell_search::run(const path_cell& start, const std::vector<path_cell>& targets,
                         std::vector<path_element>& out) {
    if (targets.empty()) return 0;
    const path_cell final = targets.back();
    size_t nextTarget = 0;
    target_ = targets[nextTarget++];
    make_room();
    relax_walk(states_.block_at(start.x, start.y, start.level), path_cell_states::index_of(start.x, start.y),
               start.x, start.y, start.level, -1, 0);
    int32_t closedCount = 0;
    while (!heap_.empty()) {
        const int32_t index = heap_.pop();
        const path_node& node = nodes_[index];
        const path_cell cell = {node.x, node.y, node.level};
        // Every node in the heap was opened in this segment, so its block is current.
        path_cell_states::cell_block* block = &states_.block_at(cell.x, cell.y, cell.level);
        const size_t i = path_cell_states::index_of(cell.x, cell.y);
        block->set_open_node(i, path_cell_states::no_node);
        if (block->closed(i)) continue;
        if (closedCount == expansionLimit_) return expansionLimit_;
        ++closedCount;
        block->close(i);
        if (cell == final) {
            build_path(index, out);
            return closedCount;
        }
        if (cell == target_ && nextTarget < targets.size()) {
            // The next segment starts from this node with nothing open or closed.
            target_ = targets[nextTarget++];
            heap_.clear();
            states_.reset();
            block = &states_.block_at(cell.x, cell.y, cell.level);
        }
        expand(index, *block);
    }
    return 0;
}

path_element cell_search::element_of(const path_node& node) const {
    return {{node.x, node.y, node.level}, node.kind, node.owner >= 0 ? owners_[node.owner] : nullptr};
}

void cell_search::build_path(int32_t goal, std::vector<path_element>& out) {
    // Straighten the chain: drop a node whose neighbours in the chain see each other on its level,
    // never across a lift or a teleporter.
    //
    // While the chain from the anchor runs on in one of the eight directions by walking steps, the line
    // needs no test: its cells are the chain's own, and a diagonal step was only taken with both cells
    // beside it usable, which are the corners the line test reads. (Most of a greedy chain is such runs.)
    // The line test is symmetric and walks from its first end: from q, near which a line that was clear
    // up to p is blocked if at all.
    int32_t a = goal;
    int32_t p = nodes_[a].parent;
    int32_t q = p >= 0 ? nodes_[p].parent : -1;
    int32_t runX = 0, runY = 0;
    // True when the chain from the anchor to p is one run of walking steps (runX, runY).
    auto startsRun = [&](const path_node& from, const path_node& to) {
        runX = to.x - from.x;
        runY = to.y - from.y;
        return from.kind == path_step_walk && std::abs(runX) <= 1 && std::abs(runY) <= 1;
    };
    bool straight = p >= 0 && startsRun(nodes_[a], nodes_[p]);
    while (q >= 0) {
        const path_node &an = nodes_[a], &pn = nodes_[p], &qn = nodes_[q];
        const bool runGoesOn =
            straight && pn.kind == path_step_walk && qn.x - pn.x == runX && qn.y - pn.y == runY;
        if (runGoesOn ||
            (pn.kind != path_step_lift && an.kind != path_step_teleport && pn.kind != path_step_teleport &&
             !map_.grid(pn.level).is_line_blocked(cell_line_point{qn.x, qn.y}, cell_line_point{an.x, an.y},
                                                  sizeClass_))) {
            nodes_[a].parent = q;
            straight = runGoesOn;
        } else {
            a = p;
            straight = startsRun(pn, qn);
        }
        p = q;
        q = nodes_[q].parent;
    }
    std::vector<path_element> chain;
    for (int32_t i = goal; i >= 0; i = nodes_[i].parent)
        chain.push_back(element_of(nodes_[i]));
    std::reverse(chain.begin(), chain.end());
    out = std::move(chain);
    if (out.size() >= 3) smooth_path_forward(map_, sizeClass_, out);
    if (out.size() >= 3) smooth_path_backward(map_, sizeClass_, out);
    if (out.size() >= 3) smooth_path_forward(map_, sizeClass_, out);
}

} // namespace

int32_t cpathmap::search_cells(const path_cell& start, uint8_t sizeClass, uint32_t maskLow, uint32_t maskHigh,
                               std::vector<path_element>& out, const std::vector<uint8_t>& corridor,
                               const std::vector<path_cell>& targets, int32_t expansionLimit) const {
    out.clear();
    if (sizeClass == 0 || sizeClass > path_size_class_count) return 0;
    // One storage per thread: searches on different threads share nothing.
    thread_local cell_search_storage storage;
    storage.begin(width_, height_);
    cell_search search(*this, sizeClass, maskLow, maskHigh, corridor, expansionLimit, storage);
    const int32_t closed = search.run(start, targets, out);
    storage.end();
    return closed;
}

int32_t cpathmap::search(const path_cell& start, const path_cell& goal, uint8_t sizeClass, uint32_t maskLow,
                         uint32_t maskHigh, int32_t flag, std::vector<path_element>& out) const {
    out.clear();
    auto onGrid = [&](const path_cell& cell) {
        return static_cast<uint32_t>(cell.x) < static_cast<uint32_t>(width_) &&
               static_cast<uint32_t>(cell.y) < static_cast<uint32_t>(height_) &&
               static_cast<uint32_t>(cell.level) < 2;
    };
    if (!onGrid(start) || !onGrid(goal) || sizeClass == 0 || sizeClass > path_size_class_count) return 0;
    if (grids_[start.level].get(start.x, start.y) < sizeClass) return 0;
    if (grids_[goal.level].get(goal.x, goal.y) < sizeClass) return 0;
    if (start == goal) return 0;
    // Settled before any cell is touched: goals in an area the unit cannot reach are refused at once.
    if (!areas_->areas_connected(start, goal, sizeClass, maskLow, maskHigh, flag)) return 0;
    if (start.level == goal.level && !grids_[start.level].is_line_blocked(start, goal, sizeClass)) {
        out = {path_element{start, path_step_walk, nullptr}, path_element{goal, path_step_walk, nullptr}};
        return 1;
    }
    std::vector<path_cell> targets;
    const std::vector<uint8_t> corridor =
        find_portal_route(start, goal, sizeClass, maskLow, maskHigh, flag, targets);
    return search_cells(start, sizeClass, maskLow, maskHigh, out, corridor, targets);
}
