// The portal route search: breadth-first over portals, giving the corridor of macro blocks and the
// portal midpoints every shortest route passes.
#include "cpathmap.h"

#include <algorithm>
#include <cstdint>

namespace {

using cportal = cpathmap_portals::cportal;

// One node per portal reached; parents are node indices, which follow creation order, so nothing
// depends on where the portals live in memory.
constexpr size_t no_parent = SIZE_MAX;

// Parents beyond a node's first, as singly linked entries in one array shared by the search: most portals
// are reached from one parent, and a vector per node would cost an allocation per portal reached.
struct cextra_parent {
    size_t parent;
    size_t next;
};

struct croute_node {
    const cportal* portal;
    // Distinct parents, their order reaching no result.
    size_t first_parent;
    size_t more_parents; // head of the node's extra parents, no_parent when none
    int32_t depth;
    int32_t exit_side;
};

bool has_parent(const croute_node& node, const std::vector<cextra_parent>& extra, size_t index) {
    if (node.first_parent == index) return true;
    for (size_t i = node.more_parents; i != no_parent; i = extra[i].next)
        if (extra[i].parent == index) return true;
    return false;
}

// A portal with an owner that still exists and refuses the unit cannot be used. Edge portals have no
// owner.
bool refused(const cportal& portal, uint32_t maskLow, uint32_t maskHigh, path_room_test roomTest,
             int32_t flag) {
    if (portal.list_index < cpathmap_portals::lift_list) return false;
    const std::shared_ptr<cpath_portal_owner> owner = portal.owner.lock();
    return owner && !owner->can_pass(maskLow, maskHigh, roomTest, flag);
}

// The route node of each portal reached, looked up by the portal's address (lookups only, never walked,
// so no order depends on addresses). Open addressing; grows before it is half full.
class portal_node_index {
public:
    static constexpr size_t none = SIZE_MAX;
    size_t find(const cportal* portal) const {
        if (slots_.empty()) return none;
        for (size_t i = hash(portal) & mask();; i = (i + 1) & mask()) {
            if (slots_[i].portal == portal) return slots_[i].node;
            if (!slots_[i].portal) return none;
        }
    }
    void insert(const cportal* portal, size_t node) {
        if ((count_ + 1) * 2 > slots_.size()) grow();
        size_t i = hash(portal) & mask();
        while (slots_[i].portal)
            i = (i + 1) & mask();
        slots_[i] = {portal, node};
        ++count_;
    }

private:
    struct slot {
        const cportal* portal;
        size_t node;
    };
    static size_t hash(const cportal* portal) {
        return static_cast<size_t>((reinterpret_cast<uintptr_t>(portal) >> 4) * 0x9e3779b97f4a7c15ull >> 20);
    }
    size_t mask() const { return slots_.size() - 1; }
    void grow() {
        std::vector<slot> old = std::move(slots_);
        slots_.assign(old.empty() ? 256 : old.size() * 2, slot{nullptr, 0});
        count_ = 0;
        for (const slot& s : old)
            if (s.portal) insert(s.portal, s.node);
    }
    std::vector<slot> slots_;
    size_t count_ = 0;
};

} // namespace

std::vector<uint8_t> cpathmap::find_portal_route(const path_cell& start, const path_cell& goal,
                                                 uint8_t sizeClass, uint32_t maskLow, uint32_t maskHigh,
                                                 int32_t flag, std::vector<path_cell>& targets) const {
    const cpathmap_portals& portals = *portals_;
    std::vector<uint8_t> corridor(static_cast<size_t>(blocksAcross_) * blocksDown_, 0);
    auto markBlockOf = [&](int32_t x, int32_t y) {
        if (x < 0 || y < 0) return;
        const int32_t bx = x / path_block_cells, by = y / path_block_cells;
        if (bx < blocksAcross_ && by < blocksDown_)
            corridor[static_cast<size_t>(by) * blocksAcross_ + bx] = 1;
    };
    markBlockOf(start.x, start.y);
    markBlockOf(goal.x, goal.y);

    std::vector<croute_node> nodes;
    nodes.reserve(256);
    std::vector<cextra_parent> extraParents;
    portal_node_index nodeOf;
    std::vector<size_t> depthNodes;

    const cpathmap_portals::portal_kinds startKinds = portals.collect_region_portals(start, sizeClass);
    // Seeds in kind order 0, 1, 2, 3, 4, 5, with the side through which each leaves the start region.
    for (int kind = 0; kind < 6; ++kind) {
        for (const cportal* portal : startKinds[kind]) {
            if (refused(*portal, maskLow, maskHigh, roomTest_, flag) ||
                nodeOf.find(portal) != portal_node_index::none)
                continue;
            int32_t exitSide = 0;
            if (kind <= 1)
                exitSide = 1;
            else if (kind == 4)
                exitSide = 1 - start.level;
            nodeOf.insert(portal, nodes.size());
            depthNodes.push_back(nodes.size());
            nodes.push_back({portal, no_parent, no_parent, 0, exitSide});
        }
    }
    // Membership tests only: sorted addresses searched by bisection.
    std::vector<const cportal*> goalPortals;
    for (const auto& kind : portals.collect_region_portals(goal, sizeClass))
        goalPortals.insert(goalPortals.end(), kind.begin(), kind.end());
    std::sort(goalPortals.begin(), goalPortals.end(), std::less<const cportal*>());
    auto isGoalPortal = [&](const cportal* portal) {
        return std::binary_search(goalPortals.begin(), goalPortals.end(), portal,
                                  std::less<const cportal*>());
    };

    std::vector<size_t> reached, nextDepth;
    int32_t depth = 0;
    while (!depthNodes.empty()) {
        for (size_t index : depthNodes)
            if (isGoalPortal(nodes[index].portal)) reached.push_back(index);
        if (!reached.empty()) break;
        nextDepth.clear();
        for (size_t index : depthNodes) {
            // Copy what is needed: reaching targets grows the node array.
            const cportal* portal = nodes[index].portal;
            const int32_t exitSide = nodes[index].exit_side;
            for (const cpathmap_portals::clink& link : portal->links[exitSide]) {
                if (refused(*link.target, maskLow, maskHigh, roomTest_, flag)) continue;
                const size_t found = nodeOf.find(link.target);
                if (found == portal_node_index::none) {
                    nodeOf.insert(link.target, nodes.size());
                    nextDepth.push_back(nodes.size());
                    nodes.push_back({link.target, index, no_parent, depth + 1, 1 - link.side});
                    continue;
                }
                croute_node& target = nodes[found];
                if (target.depth == depth + 1) {
                    if (!has_parent(target, extraParents, index)) {
                        extraParents.push_back({index, target.more_parents});
                        target.more_parents = extraParents.size() - 1;
                    }
                } else if (target.depth > depth + 1) {
                    target.first_parent = index;
                    target.more_parents = no_parent;
                    target.depth = depth + 1;
                    nextDepth.push_back(found);
                }
            }
        }
        depthNodes.swap(nextDepth);
        ++depth;
    }

    targets.clear();
    if (!reached.empty()) {
        std::fill(corridor.begin(), corridor.end(), 0);
        // Per depth, how many route nodes lie on a shortest route, and the last one seen: a depth with
        // exactly one is a portal every shortest route passes.
        std::vector<size_t> countAtDepth(static_cast<size_t>(depth) + 1, 0), nodeAtDepth(countAtDepth.size());
        std::vector<bool> visited(nodes.size(), false);
        std::vector<size_t> pending(reached.begin(), reached.end());
        while (!pending.empty()) {
            const size_t index = pending.back();
            pending.pop_back();
            if (visited[index]) continue;
            visited[index] = true;
            const croute_node& node = nodes[index];
            markBlockOf(node.portal->first_x, node.portal->first_y);
            markBlockOf(node.portal->last_x, node.portal->last_y);
            if (node.depth >= 0 && node.depth <= depth) {
                ++countAtDepth[node.depth];
                nodeAtDepth[node.depth] = index;
            }
            if (node.first_parent != no_parent) pending.push_back(node.first_parent);
            for (size_t i = node.more_parents; i != no_parent; i = extraParents[i].next)
                pending.push_back(extraParents[i].parent);
        }
        for (size_t level = 0; level < countAtDepth.size(); ++level) {
            if (countAtDepth[level] != 1) continue;
            const cportal& portal = *nodes[nodeAtDepth[level]].portal;
            targets.push_back(
                {(portal.first_x + portal.last_x) / 2, (portal.first_y + portal.last_y) / 2, portal.level});
        }
    }
    targets.push_back(goal);
    return corridor;
}
