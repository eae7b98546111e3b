// The lower bound that limits the portal route search: the route search gives the unbounded result only
// if the bound is 0 at every goal portal and falls by at most one along every link the search may follow.
#include "path/cpath_teleporter.h"
#include "path/route_distance_bound.h"
#include "path_test_support.h"

#include <gtest/gtest.h>

#include <random>

using path_test::always_room;
using path_test::drawn_map;
using path_test::open_rows;

namespace {

using cportal = cpathmap_portals::cportal;

// Walls with door gaps and teleporters, some of which only let in units whose mask they carry.
void build_map(drawn_map& drawn, std::mt19937& random, int size) {
    path_test::draw_walled_clutter(drawn, random, size, 30, 10);
    drawn.rebuild_all();
    auto spot = [&] { return static_cast<float>(8 + random() % static_cast<uint32_t>(size * 8 - 16)); };
    for (uint32_t owner = 1; owner <= 8; ++owner)
        drawn.map.add_teleporter(owner, spot(), spot(), 0, spot(), spot(), 0, owner % 2, 0, 0);
    drawn.rebuild_all();
}

// Every link of every portal of the class whose target the unit may enter.
template <class Visit>
void for_each_followed_link(const cpathmap& map, int32_t sizeClass, uint32_t maskLow, Visit&& visit) {
    const cpathmap_portals& portals = map.portals();
    for (int32_t by = 0; by < portals.blocks_down(); ++by)
        for (int32_t bx = 0; bx < portals.blocks_across(); ++bx)
            for (const auto& list : portals.block(sizeClass, bx, by)->lists)
                for (const auto& portal : list)
                    for (const auto& side : portal->links)
                        for (const cpathmap_portals::clink& link : side)
                            if (!portal_refuses(*link.target, maskLow, 0, map.room_test(), 0))
                                visit(*portal, *link.target);
}

} // namespace

TEST(RouteDistanceBound, IsZeroAtGoalPortalsAndFallsByAtMostOnePerLink) {
    std::mt19937 random(5);
    const int size = 192;
    drawn_map drawn(open_rows(size, size), {}, always_room);
    build_map(drawn, random, size);
    const cpathmap& map = drawn.map;
    route_distance_bound::scratch scratch;
    size_t jumpsSeen = 0, linksChecked = 0;
    // Unit masks 0 pass every teleporter; mask 2 is refused by those without it, whose jumps then
    // must not lower the bound (the route search never enters them).
    for (uint32_t maskLow : {0u, 2u}) {
        for (int32_t sizeClass = 1; sizeClass <= 4; ++sizeClass) {
            std::vector<path_block_jump> jumps;
            for (const path_block_jump& jump : map.portals().teleporter_jumps(sizeClass))
                if (!portal_refuses(*jump.entry, maskLow, 0, map.room_test(), 0)) jumps.push_back(jump);
            jumpsSeen += jumps.size();
            for (int goalIndex = 0; goalIndex < 12; ++goalIndex) {
                const path_cell goal{static_cast<int32_t>(random() % size),
                                     static_cast<int32_t>(random() % size), 0};
                const route_distance_bound bound(map.blocks_across(), map.blocks_down(), goal, jumps,
                                                 scratch);
                for (const auto& kind : map.portals().collect_region_portals(goal, sizeClass))
                    for (const cportal* portal : kind)
                        EXPECT_EQ(bound.at(*portal), 0);
                for_each_followed_link(map, sizeClass, maskLow, [&](const cportal& from, const cportal& to) {
                    ++linksChecked;
                    ASSERT_GE(bound.at(to), 0);
                    ASSERT_LE(bound.at(from), bound.at(to) + 1)
                        << "link (" << from.first_x << "," << from.first_y << ") -> (" << to.first_x << ","
                        << to.first_y << ") class " << sizeClass << " goal (" << goal.x << "," << goal.y
                        << ")";
                });
            }
        }
    }
    EXPECT_GT(jumpsSeen, 0u);
    EXPECT_GT(linksChecked, 1000u);
}

TEST(RouteDistanceBound, JumpsLowerTheBoundOnlyWhereTheyShortenRoutes) {
    // One jump from block (0, 0) to the block next to the goal's: blocks near the entry are bounded by
    // their distance to it plus the jump and the landing's distance; blocks nearer the goal keep the
    // plain block distance.
    const path_cell goal{9 * 16 + 3, 0, 0};
    route_distance_bound::scratch scratch;
    const std::vector<path_block_jump> jumps = {{nullptr, 0, 0, 8, 0}};
    route_distance_bound bound(10, 4, goal, jumps, scratch);
    bound.reach_out(1000);
    EXPECT_EQ(bound.at_block(0, 0), 2);  // jump, then one block
    EXPECT_EQ(bound.at_block(1, 1), 4);  // two blocks to the entry, the jump, one block
    EXPECT_EQ(bound.at_block(8, 3), 4);  // plain: one across, three down
    EXPECT_EQ(bound.at_block(9, 0), 0);  // the goal's block
    EXPECT_EQ(bound.at_block(-1, 0), 3); // beyond the grid: one more than its nearest block
    const route_distance_bound plain(10, 4, goal, {}, scratch);
    // Searched only one step out: blocks beyond are bounded by 2.
    route_distance_bound near(10, 4, goal, jumps, scratch);
    near.reach_out(1);
    EXPECT_EQ(near.at_block(8, 0), 1);
    EXPECT_EQ(near.at_block(0, 0), 2);
    EXPECT_EQ(near.at_block(5, 3), 2);
    EXPECT_EQ(plain.at_block(0, 0), 9);
}
