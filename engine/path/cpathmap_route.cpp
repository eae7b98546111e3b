// The portal route search: breadth-first over portals, giving the corridor of macro blocks and the
// portal midpoints every shortest route passes.
#include "cpathmap.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace {

using cportal = cpathmap_portals::cportal;

// One node per portal reached; parents are node indices, which follow creation order, so nothing
// depends on where the portals live in memory.
struct croute_node {
    const cportal* portal;
    std::set<size_t> parents;
    int32_t depth;
    int32_t exit_side;
};

// A portal with an owner that still exists and refuses the unit cannot be used.
bool refused(const cportal& portal, uint32_t maskLow, uint32_t maskHigh, path_room_test roomTest,
             int32_t flag) {
    const std::shared_ptr<cpath_portal_owner> owner = portal.owner.lock();
    return owner && !owner->can_pass(maskLow, maskHigh, roomTest, flag);
}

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
    std::unordered_map<const cportal*, size_t> nodeOf; // lookups only
    std::vector<size_t> depthNodes;

    const cpathmap_portals::portal_kinds startKinds = portals.collect_region_portals(start, sizeClass);
    // Seeds in kind order 0, 1, 2, 3, 4, 5, with the side through which each leaves the start region.
    for (int kind = 0; kind < 6; ++kind) {
        for (const cportal* portal : startKinds[kind]) {
            if (refused(*portal, maskLow, maskHigh, roomTest_, flag) || nodeOf.count(portal) != 0) continue;
            int32_t exitSide = 0;
            if (kind <= 1)
                exitSide = 1;
            else if (kind == 4)
                exitSide = 1 - start.level;
            nodeOf.emplace(portal, nodes.size());
            depthNodes.push_back(nodes.size());
            nodes.push_back({portal, {}, 0, exitSide});
        }
    }
    std::unordered_set<const cportal*> goalPortals; // membership tests only
    for (const auto& kind : portals.collect_region_portals(goal, sizeClass))
        goalPortals.insert(kind.begin(), kind.end());

    std::vector<size_t> reached;
    int32_t depth = 0;
    while (!depthNodes.empty()) {
        for (size_t index : depthNodes)
            if (goalPortals.count(nodes[index].portal) != 0) reached.push_back(index);
        if (!reached.empty()) break;
        std::vector<size_t> nextDepth;
        for (size_t index : depthNodes) {
            // Copy what is needed: reaching targets grows the node array.
            const cportal* portal = nodes[index].portal;
            const int32_t exitSide = nodes[index].exit_side;
            for (const cpathmap_portals::clink& link : portal->links[exitSide]) {
                if (refused(*link.target, maskLow, maskHigh, roomTest_, flag)) continue;
                const auto found = nodeOf.find(link.target);
                if (found == nodeOf.end()) {
                    nodeOf.emplace(link.target, nodes.size());
                    nextDepth.push_back(nodes.size());
                    nodes.push_back({link.target, {index}, depth + 1, 1 - link.side});
                    continue;
                }
                croute_node& target = nodes[found->second];
                if (target.depth == depth + 1) {
                    target.parents.insert(index);
                } else if (target.depth > depth + 1) {
                    target.parents = {index};
                    target.depth = depth + 1;
                    nextDepth.push_back(found->second);
                }
            }
        }
        depthNodes = std::move(nextDepth);
        ++depth;
    }

    targets.clear();
    if (!reached.empty()) {
        std::fill(corridor.begin(), corridor.end(), 0);
        std::vector<std::vector<size_t>> byDepth(static_cast<size_t>(depth) + 1);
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
            if (node.depth >= 0 && node.depth <= depth) byDepth[node.depth].push_back(index);
            for (size_t parent : node.parents)
                pending.push_back(parent);
        }
        for (const std::vector<size_t>& level : byDepth) {
            if (level.size() != 1) continue;
            const cportal& portal = *nodes[level.front()].portal;
            targets.push_back(
                {(portal.first_x + portal.last_x) / 2, (portal.first_y + portal.last_y) / 2, portal.level});
        }
    }
    targets.push_back(goal);
    return corridor;
}
