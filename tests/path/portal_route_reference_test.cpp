// The portal route against a plain breadth-first search over the portals, written the simple way: every
// node's parents in a set, no bound, every link list followed by every node. The route search prunes by
// a bound and follows one list per link group and depth; the corridor and the segment targets must come
// out the same. Checked on seeded maps of dense clutter with walls, platforms joined by lifts, and
// teleporters, some of which refuse the unit by its masks.
#include "path/cpath_lift.h"
#include "path/cpath_teleporter.h"
#include "path_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

using path_test::drawn_map;
using path_test::open_rows;
using cportal = cpathmap_portals::cportal;

namespace {

// Holds one byte per map block, row by row, with 1 for blocks on the corridor, and the route's
// points in travel order with the goal last.
struct reference_route {
    std::vector<uint8_t> corridor;
    std::vector<path_cell> targets;
};

// Searches in layers from the start's portals until a layer holds a goal portal, then walks the
// parent sets back to collect every shortest route at once. When no goal portal is reached, the
// corridor is just the start and goal blocks and the goal is the sole target.
reference_route plain_route(const cpathmap& map, const path_cell& start, const path_cell& goal,
                            uint8_t sizeClass, uint32_t maskLow, uint32_t maskHigh) {
    const int32_t across = map.blocks_across(), down = map.blocks_down();
    reference_route result{std::vector<uint8_t>(static_cast<size_t>(across) * down, 0), {}};
    auto mark = [&](int32_t x, int32_t y) {
        // The sign is tested before dividing because integer division rounds toward zero, so a
        // small negative cell would otherwise land in block 0.
        if (x < 0 || y < 0 || x / path_block_cells >= across || y / path_block_cells >= down) return;
        result.corridor[static_cast<size_t>(y / path_block_cells) * across + x / path_block_cells] = 1;
    };
    mark(start.x, start.y);
    mark(goal.x, goal.y);
    const auto startKinds = map.portals().collect_region_portals(start, sizeClass);
    std::set<const cportal*> goalPortals;
    for (const auto& kind : map.portals().collect_region_portals(goal, sizeClass))
        goalPortals.insert(kind.begin(), kind.end());

    // Parents all lie one layer nearer the start, and the set is empty at depth 0. Keeping all of
    // them, not just the first, is what preserves ties between equally short routes.
    struct node {
        int32_t depth, exitSide;
        std::set<const cportal*> parents;
    };
    std::map<const cportal*, node> nodes;
    std::set<const cportal*> refused;
    // Only refusals are remembered here; an accepted portal goes straight into nodes, and both
    // callers look there first.
    auto refuses = [&](const cportal* portal) {
        if (refused.count(portal)) return true;
        if (!portal_refuses(*portal, maskLow, maskHigh, map.room_test(), 0)) return false;
        refused.insert(portal);
        return true;
    };
    std::vector<const cportal*> layer;
    for (int kind = 0; kind < 6; ++kind)
        for (const cportal* portal : startKinds[kind]) {
            if (nodes.count(portal) || refuses(portal)) continue;
            // The first kind that lists a portal fixes its exit side, since later kinds skip known
            // nodes. For kind 4 the side depends on the start's level: level 0 leaves by side 1,
            // level 1 by side 0.
            const int32_t exitSide = kind <= 1 ? 1 : (kind == 4 ? 1 - start.level : 0);
            nodes[portal] = {0, exitSide, {}};
            layer.push_back(portal);
        }
    std::vector<const cportal*> reached;
    int32_t depth = 0;
    while (!layer.empty() && !goalPortals.empty()) {
        for (const cportal* portal : layer)
            if (goalPortals.count(portal)) reached.push_back(portal);
        // Stopping only after the whole layer is scanned keeps all goal portals of equal depth,
        // and none that are deeper.
        if (!reached.empty()) break;
        std::vector<const cportal*> next;
        for (const cportal* portal : layer)
            for (const auto& link : portal->links[nodes[portal].exitSide]) {
                const auto found = nodes.find(link.target);
                if (found == nodes.end()) {
                    if (refuses(link.target)) continue;
                    // A portal entered on one side is left by the other, so arriving on side 0
                    // stores exit side 1.
                    nodes[link.target] = {depth + 1, 1 - link.side, {portal}};
                    next.push_back(link.target);
                } else if (found->second.depth == depth + 1) {
                    // A second way in at the same depth is a tie and adds a parent; links back to
                    // the same or an earlier layer are ignored as longer.
                    found->second.parents.insert(portal);
                }
            }
        layer.swap(next);
        ++depth;
    }
    if (!reached.empty()) {
        // The end blocks marked at the beginning are dropped, so they stay in the corridor only if
        // a portal on a route marks them again.
        std::fill(result.corridor.begin(), result.corridor.end(), 0);
        std::map<int32_t, std::set<const cportal*>> onRoutes;
        std::vector<const cportal*> pending(reached.begin(), reached.end());
        std::set<const cportal*> seen;
        while (!pending.empty()) {
            const cportal* portal = pending.back();
            pending.pop_back();
            // Routes that merge share parents, so a portal can be queued several times but is
            // expanded once.
            if (!seen.insert(portal).second) continue;
            mark(portal->first_x, portal->first_y);
            mark(portal->last_x, portal->last_y);
            onRoutes[nodes[portal].depth].insert(portal);
            pending.insert(pending.end(), nodes[portal].parents.begin(), nodes[portal].parents.end());
        }
        // A depth with a single portal is one that every shortest route must cross. With two
        // portals at depth 0 and one at depth 1, only the latter becomes a target. The map's key
        // order puts targets in order from start to goal.
        for (const auto& [atDepth, portals] : onRoutes)
            if (portals.size() == 1) {
                const cportal& p = **portals.begin();
                // The midpoint rounds down: cells 3 to 6 give 4.
                result.targets.push_back({(p.first_x + p.last_x) / 2, (p.first_y + p.last_y) / 2, p.level});
            }
    }
    result.targets.push_back(goal);
    return result;
}

// Dense clutter (regions of many portals, each linked to all the others) with walls, platforms with lifts,
// and teleporters of two masks.
void build_map(drawn_map& drawn, std::mt19937& random, int size) {
    path_test::draw_walled_clutter(drawn, random, size, 6, 10);
    path_test::add_platforms_with_lifts(drawn, random, size, 4);
    for (uint32_t owner = 100; owner < 110; ++owner) {
        auto coordinate = [&] { return static_cast<float>(8 + random() % (size - 2) * 8); };
        // Separate declarators fix the order of the random draws; as call arguments their order
        // would be unspecified, and a seed could give different maps on different compilers.
        const float ax = coordinate(), ay = coordinate(), bx = coordinate(), by = coordinate();
        drawn.map.add_teleporter(owner, ax, ay, static_cast<int32_t>(owner % 3 == 0), bx, by, 0,
                                 owner % 2 == 0 ? 0u : 2u, 0, 0);
    }
    // Until here the walls and platforms are only text and queued changes; this stamps the whole
    // map and applies the queue.
    drawn.rebuild_all();
}

} // namespace

TEST(PortalRouteReference, CorridorAndTargetsMatchAPlainBreadthFirstSearch) {
    constexpr int size = 112;
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        std::mt19937 random(seed);
        drawn_map drawn(open_rows(size, size), std::vector<std::string>(size, std::string(size, '#')));
        build_map(drawn, random, size);
        int routed = 0;
        for (int query = 0; query < 300; ++query) {
            const uint8_t sizeClass = static_cast<uint8_t>(1 + random() % 4);
            // After 50 failed tries this may be an unusable cell, so queries without a route can
            // be compared too.
            const path_cell start = path_test::random_usable_cell(drawn, random, size, sizeClass);
            const path_cell goal = path_test::random_usable_cell(drawn, random, size, sizeClass);
            // Mask bit 1 is refused by half of the teleporters.
            const uint32_t maskLow = random() % 2 == 0 ? 0u : 1u;
            std::vector<path_cell> targets;
            const std::vector<uint8_t> corridor =
                drawn.map.find_portal_route(start, goal, sizeClass, maskLow, 0, 0, targets);
            const reference_route expected = plain_route(drawn.map, start, goal, sizeClass, maskLow, 0);
            ASSERT_EQ(corridor, expected.corridor) << "seed " << seed << " query " << query;
            ASSERT_EQ(targets, expected.targets) << "seed " << seed << " query " << query;
            // The goal is always a target, so more than one means at least one mandatory portal.
            routed += expected.targets.size() > 1 ? 1 : 0;
        }
        // Guards against a test that passes merely because both searches find nothing.
        EXPECT_GT(routed, 5) << "seed " << seed; // the maps give routes with mandatory portals
    }
}
