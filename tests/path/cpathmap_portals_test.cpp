// Tests of the portals between macro blocks, their links and the portal route search.
#include "path/cpath_lift.h"
#include "path/cpathmap_portals.h"
#include "path_test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

using path_test::drawn_map;
using path_test::open_rows;
using cportal = cpathmap_portals::cportal;

namespace {

bool roomLeft = true;
bool room_test(uint32_t, int32_t) {
    return roomLeft;
}

struct portal_cells {
    int first_x, first_y, last_x, last_y;
    friend bool operator==(const portal_cells&, const portal_cells&) = default;
};

std::vector<portal_cells> cells_of(const drawn_map& drawn, int sizeClass, int bx, int by, int list) {
    std::vector<portal_cells> cells;
    for (const auto& portal : drawn.map.portals().block(sizeClass, bx, by)->lists[list])
        cells.push_back({portal->first_x, portal->first_y, portal->last_x, portal->last_y});
    return cells;
}

// A 48 x 48 map (3 x 3 blocks) with a wall at column 16 from top to bottom, open at the given rows.
std::vector<std::string> wall_with_openings(std::initializer_list<std::pair<int, int>> openRows) {
    std::vector<std::string> rows = open_rows(48, 48);
    for (int y = 0; y < 48; ++y)
        rows[y][16] = '#';
    for (const auto& [first, last] : openRows)
        for (int y = first; y <= last; ++y)
            rows[y][16] = '.';
    return rows;
}

std::vector<int> corridor_blocks(const std::vector<uint8_t>& corridor) {
    std::vector<int> blocks;
    for (size_t i = 0; i < corridor.size(); ++i)
        if (corridor[i]) blocks.push_back(static_cast<int>(i));
    return blocks;
}

} // namespace

TEST(Portals, OpenRunsOfABlockEdgeBecomeOnePortalEach) {
    std::vector<std::string> rows = open_rows(48, 48);
    for (int x = 16; x < 32; ++x)
        rows[15][x] = '#';
    for (int x : {19, 20, 21, 22, 23, 26, 27, 28})
        rows[15][x] = '.';
    drawn_map drawn(rows);
    drawn.rebuild_all();
    EXPECT_EQ(cells_of(drawn, 1, 1, 1, 0), (std::vector<portal_cells>{{19, 15, 23, 16}, {26, 15, 28, 16}}));
    // Larger classes pass only where both cells beside the edge keep their distance from the wall.
    EXPECT_EQ(cells_of(drawn, 2, 1, 1, 0), (std::vector<portal_cells>{{20, 15, 22, 16}, {27, 15, 27, 16}}));
    EXPECT_EQ(cells_of(drawn, 3, 1, 1, 0), (std::vector<portal_cells>{{21, 15, 21, 16}}));
    EXPECT_TRUE(cells_of(drawn, 4, 1, 1, 0).empty());
    // A fully open left edge is one run, its first cell left of the edge and its last inside the block.
    EXPECT_EQ(cells_of(drawn, 1, 1, 1, 1), (std::vector<portal_cells>{{15, 16, 16, 31}}));
    // The first block row and column have no top or left portals; nothing is open on level 1.
    EXPECT_TRUE(cells_of(drawn, 1, 1, 0, 0).empty());
    EXPECT_TRUE(cells_of(drawn, 1, 0, 1, 1).empty());
    EXPECT_TRUE(cells_of(drawn, 1, 1, 1, 2).empty());
    const cportal& portal = *drawn.map.portals().block(1, 1, 1)->lists[0].front();
    EXPECT_EQ(portal.level, 0);
    EXPECT_EQ(portal.list_index, 0);
    EXPECT_EQ(portal.block_x, 1);
    EXPECT_EQ(portal.block_y, 1);
    EXPECT_TRUE(portal.owner.expired());
}

// A rebuild changes the clearance up to a few cells outside its rectangle, and with it the edge portals
// of the blocks there: they must come out as a rebuild of the whole map gives them.
TEST(Portals, PartialRebuildRescansEveryEdgeItsClearanceReaches) {
    // Cells just inside and outside the block boundaries at 32 (blocks of 16 cells).
    const std::pair<int, int> changes[] = {{32, 14}, {14, 32}, {34, 20}, {20, 34}, {36, 36},
                                           {29, 20}, {20, 29}, {27, 27}, {31, 31}, {12, 12}};
    for (const auto& [x, y] : changes) {
        for (const char value : {'#', '.'}) {
            std::vector<std::string> rows = open_rows(64, 64);
            rows[y][x] = value == '#' ? '.' : '#';
            drawn_map partial(rows);
            partial.rebuild_all();
            rows[y][x] = value;
            partial.set_ground(x, y, value);
            partial.rebuild(x, y, x + 1, y + 1);
            drawn_map whole(rows);
            whole.rebuild_all();
            for (int sizeClass = 1; sizeClass <= 4; ++sizeClass)
                for (int by = 0; by < 4; ++by)
                    for (int bx = 0; bx < 4; ++bx)
                        for (int list = 0; list < 4; ++list)
                            ASSERT_EQ(cells_of(partial, sizeClass, bx, by, list),
                                      cells_of(whole, sizeClass, bx, by, list))
                                << "cell " << x << "," << y << " becomes " << value << ", class " << sizeClass
                                << " block " << bx << "," << by << " list " << list;
        }
    }
}

TEST(Portals, LiftAcrossTwoBlocksGetsOnePortalPerBlockAndMarksItsCells) {
    std::vector<std::string> surface(48, std::string(48, '#'));
    for (int y = 18; y < 24; ++y)
        for (int x = 10; x < 23; ++x)
            surface[y][x] = '.';
    surface[20][13] = '#';
    drawn_map drawn(open_rows(48, 48), surface);
    drawn.rebuild_all();
    // The change's rectangle leaves the lift's disc out, so the blocked cell stays blocked.
    auto lift = std::make_shared<cpath_lift>(path_point2{12.5f, 20.5f}, path_point2{20.5f, 20.5f}, 0, 0);
    GPathMapChange change(0, 0, 17 * 8, 48 * 8);
    change.lift_additions.emplace(3, lift);
    drawn.map.update_area(std::move(change));
    drawn.apply_all();
    EXPECT_EQ(cells_of(drawn, 1, 0, 1, 4), (std::vector<portal_cells>{{12, 20, 15, 20}}));
    EXPECT_EQ(cells_of(drawn, 1, 1, 1, 4), (std::vector<portal_cells>{{16, 20, 20, 20}}));
    EXPECT_EQ(drawn.map.portals().block(1, 0, 1)->lists[4].front()->owner.lock(), lift);
    for (int x = 12; x <= 20; ++x)
        EXPECT_TRUE(drawn.map.portals().is_lift_cell(1, x, 20)) << x;
    EXPECT_FALSE(drawn.map.portals().is_lift_cell(1, 11, 20));
    EXPECT_FALSE(drawn.map.portals().is_lift_cell(1, 21, 20));
    // After the lift's owner is removed, a rescan of its blocks drops the portals.
    GPathMapChange removal(0, 0, 48 * 8, 48 * 8);
    removal.lift_removals.insert(3);
    lift.reset();
    drawn.map.update_area(removal);
    drawn.apply_all();
    EXPECT_TRUE(cells_of(drawn, 1, 0, 1, 4).empty());
    EXPECT_FALSE(drawn.map.portals().is_lift_cell(1, 14, 20));
}

TEST(Portals, TeleporterEndPortalsLinkEachOtherThroughSideZero) {
    drawn_map drawn(open_rows(48, 48), {}, room_test);
    drawn.map.add_teleporter(5, 5 * 8, 5 * 8, 0, 25 * 8, 40 * 8, 0, 0, 0, 3);
    drawn.rebuild_all();
    for (int sizeClass = 1; sizeClass <= 4; ++sizeClass) {
        const auto& a = drawn.map.portals().block(sizeClass, 0, 0)->lists[5];
        const auto& b = drawn.map.portals().block(sizeClass, 1, 2)->lists[5];
        ASSERT_EQ(a.size(), 1u);
        ASSERT_EQ(b.size(), 1u);
        ASSERT_EQ(a.front()->links[0].size(), 1u);
        EXPECT_EQ(a.front()->links[0].front().target, b.front().get());
        EXPECT_EQ(a.front()->links[0].front().side, 0);
        EXPECT_EQ(b.front()->links[0].front().target, a.front().get());
        EXPECT_FALSE(a.front()->links[1].empty()); // linked to the block's edges through side 1
    }
    EXPECT_TRUE(drawn.map.portals().is_teleporter_end(5, 5));
    EXPECT_TRUE(drawn.map.portals().is_teleporter_end(25, 40));
}

// The portals a side's link list joins, with the sides they join by, and the portal itself.
std::set<std::pair<uint32_t, int>> joined_set(const cportal& portal, int side) {
    std::set<std::pair<uint32_t, int>> members{{portal.number, side}};
    for (const auto& link : portal.links[side])
        members.insert({link.target_number, link.side});
    return members;
}

// Link lists that share a group key join the same portals: the route search follows one list for all.
// Checked over clutter on two levels with a lift and teleporters, rebuilt whole and then in parts.
TEST(Portals, LinkListsThatShareAGroupKeyJoinTheSamePortals) {
    std::mt19937 random(23);
    constexpr int size = 96;
    std::vector<std::string> surface(size, std::string(size, '#'));
    for (int y = 30; y < 70; ++y)
        for (int x = 20; x < 80; ++x)
            surface[y][x] = random() % 9 == 0 ? '#' : '.';
    drawn_map drawn(open_rows(size, size), surface);
    path_test::draw_walled_clutter(drawn, random, size, 6, 10);
    GPathMapChange change(0, 0, size * 8.0f, size * 8.0f);
    change.lift_additions.emplace(
        1, std::make_shared<cpath_lift>(path_point2{22.5f, 40.5f}, path_point2{60.5f, 40.5f}, 0, 0));
    drawn.map.update_area(change);
    for (uint32_t owner = 10; owner < 16; ++owner)
        drawn.map.add_teleporter(owner, static_cast<float>(8 + random() % 80 * 8), 8.0f * (owner + 5), 0,
                                 static_cast<float>(8 + random() % 80 * 8), 8.0f * (owner + 40),
                                 static_cast<int32_t>(owner % 2), 0, 0, 0);
    drawn.apply_all();
    for (int round = 0; round < 6; ++round) {
        for (int sizeClass = 1; sizeClass <= 4; ++sizeClass) {
            std::map<uint32_t, std::set<std::pair<uint32_t, int>>> byKey;
            for (int by = 0; by < size / 16; ++by)
                for (int bx = 0; bx < size / 16; ++bx)
                    for (const auto& list : drawn.map.portals().block(sizeClass, bx, by)->lists)
                        for (const auto& portal : list)
                            for (int side = 0; side < 2; ++side) {
                                if (portal->links[side].empty()) continue;
                                const auto members = joined_set(*portal, side);
                                const uint32_t key = portal->link_group[side];
                                ASSERT_EQ(key, members.begin()->first * 2 + members.begin()->second)
                                    << "round " << round << " class " << sizeClass;
                                const auto [it, added] = byKey.emplace(key, members);
                                ASSERT_TRUE(added || it->second == members)
                                    << "round " << round << " class " << sizeClass << " key " << key;
                            }
            ASSERT_FALSE(byKey.empty());
        }
        // Change a rectangle of ground and rebuild only it.
        const int x0 = static_cast<int>(random() % 70), y0 = static_cast<int>(random() % 70);
        for (int y = y0; y < y0 + 24; ++y)
            for (int x = x0; x < x0 + 24; ++x)
                drawn.set_ground(x, y, random() % 4 == 0 ? '#' : '.');
        drawn.rebuild(x0, y0, x0 + 24, y0 + 24);
    }
}

TEST(PortalRoute, SameRegionWithoutPortalsGivesItsBlockAndTheGoal) {
    std::vector<std::string> rows = open_rows(48, 48);
    for (int i = 16; i < 32; ++i)
        rows[16][i] = rows[31][i] = rows[i][16] = rows[i][31] = '#';
    drawn_map drawn(rows);
    drawn.rebuild_all();
    std::vector<path_cell> targets;
    const auto corridor = drawn.map.find_portal_route({20, 20, 0}, {25, 25, 0}, 1, 0, 0, 0, targets);
    EXPECT_EQ(corridor_blocks(corridor), (std::vector<int>{4}));
    EXPECT_EQ(targets, (std::vector<path_cell>{{25, 25, 0}}));
}

TEST(PortalRoute, OneMandatoryPortalBecomesASegmentTarget) {
    drawn_map drawn(wall_with_openings({{20, 22}}));
    drawn.rebuild_all();
    std::vector<path_cell> targets;
    const auto corridor = drawn.map.find_portal_route({5, 24, 0}, {25, 24, 0}, 1, 0, 0, 0, targets);
    EXPECT_EQ(corridor_blocks(corridor), (std::vector<int>{3, 4}));
    EXPECT_EQ(targets, (std::vector<path_cell>{{15, 21, 0}, {25, 24, 0}}));
}

TEST(PortalRoute, LongerRouteMarksEveryBlockOnIt) {
    drawn_map drawn(wall_with_openings({{20, 22}}));
    drawn.rebuild_all();
    std::vector<path_cell> targets;
    const auto corridor = drawn.map.find_portal_route({5, 5, 0}, {25, 40, 0}, 1, 0, 0, 0, targets);
    // Down the left column of blocks to the passage, across it, and down on the right.
    EXPECT_EQ(corridor[3], 1);
    EXPECT_EQ(corridor[4], 1);
    EXPECT_EQ(corridor[0], 1);
    EXPECT_EQ(corridor[7], 1);
    EXPECT_EQ(corridor[2], 0);
    EXPECT_EQ(targets.back(), (path_cell{25, 40, 0}));
    EXPECT_NE(std::find(targets.begin(), targets.end(), path_cell{15, 21, 0}), targets.end());
}

TEST(PortalRoute, TwoPortalsAtOneDepthGiveNoTargetForIt) {
    drawn_map drawn(wall_with_openings({{18, 19}, {26, 27}}));
    drawn.rebuild_all();
    std::vector<path_cell> targets;
    const auto corridor = drawn.map.find_portal_route({5, 24, 0}, {25, 24, 0}, 1, 0, 0, 0, targets);
    EXPECT_EQ(corridor_blocks(corridor), (std::vector<int>{3, 4}));
    EXPECT_EQ(targets, (std::vector<path_cell>{{25, 24, 0}}));
}

class TeleporterRoute : public ::testing::Test {
protected:
    void SetUp() override {
        roomLeft = true;
        drawn.map.add_teleporter(9, 5 * 8, 5 * 8, 0, 25 * 8, 25 * 8, 0, 0, 0, 0);
        drawn.rebuild_all();
    }
    std::vector<path_cell> route(std::vector<int>& blocks) {
        std::vector<path_cell> targets;
        blocks = corridor_blocks(drawn.map.find_portal_route({3, 3, 0}, {28, 28, 0}, 1, 0, 0, 0, targets));
        return targets;
    }
    drawn_map drawn{wall_with_openings({}), {}, room_test};
};

TEST_F(TeleporterRoute, RouteCrossesFromOneEndToTheOther) {
    std::vector<int> blocks;
    EXPECT_EQ(route(blocks), (std::vector<path_cell>{{5, 5, 0}, {25, 25, 0}, {28, 28, 0}}));
    EXPECT_EQ(blocks, (std::vector<int>{0, 4}));
}

TEST_F(TeleporterRoute, RefusingOwnerCannotBeSeeded) {
    roomLeft = false;
    std::vector<int> blocks;
    EXPECT_EQ(route(blocks), (std::vector<path_cell>{{28, 28, 0}}));
    EXPECT_EQ(blocks, (std::vector<int>{0, 4}));
}

TEST_F(TeleporterRoute, DestroyedTeleporterIsFollowedUntilItsBlocksAreRescanned) {
    roomLeft = false;
    drawn.map.remove_teleporter(9);
    std::vector<int> blocks;
    EXPECT_EQ(route(blocks).size(), 3u);
    drawn.rebuild(0, 0, 10, 10); // rescans the end's block: its portal and the partner's link go
    EXPECT_EQ(route(blocks), (std::vector<path_cell>{{28, 28, 0}}));
    EXPECT_TRUE(drawn.map.portals().block(1, 0, 0)->lists[5].empty());
    EXPECT_TRUE(drawn.map.portals().block(1, 1, 1)->lists[5].front()->links[0].empty());
    drawn.rebuild_all(); // and the other end's portal goes too
    EXPECT_TRUE(drawn.map.portals().block(1, 1, 1)->lists[5].empty());
}

TEST(PortalRoute, CellsOutsideTheBlocksGiveNoPortalsAndNoCrash) {
    drawn_map drawn(open_rows(40, 40)); // cells 32..39 belong to no block
    drawn.rebuild_all();
    std::vector<path_cell> targets;
    const auto corridor = drawn.map.find_portal_route({35, 35, 0}, {5, 5, 0}, 1, 0, 0, 0, targets);
    EXPECT_EQ(corridor_blocks(corridor), (std::vector<int>{0}));
    EXPECT_EQ(targets, (std::vector<path_cell>{{5, 5, 0}}));
    drawn.map.find_portal_route({-3, 5, 0}, {5, 5, 7}, 9, 0, 0, 0, targets);
    EXPECT_EQ(targets.size(), 1u);
}
