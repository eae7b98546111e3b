// Tests of the path search: edge cases of find_path, snapping, the cell search's rules, lifts,
// teleporters, size classes, the expansion limit and bad input.
#include "path/cpath_lift.h"
#include "path/gpathmap.h"
#include "path/path_smoothing.h"
#include "path_search_support.h"
#include "path_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <thread>

using path_test::cell_of;
using path_test::drawn_map;
using path_test::open_rows;
using path_test::path_is_walkable;
using path_test::room_always;

namespace {

// Checks the path search on small maps drawn by hand, where the right answer can be worked out
// from the rows. Most tests change a few characters in the rows, build a drawn_map, call
// rebuild_all so that clearances and areas match the drawing, and then query through find; '#' is
// blocked and '.' open. Others call the steps beneath find_path directly: snapping, size classes,
// the cell search, corner pulling and the line test. Rows are indexed [y][x], cells are 8 world
// units wide, and a result of 0 goes with an empty list.
constexpr float nan_value = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// World position of the centre of a cell.
path_location centre(int x, int y, int level = 0) {
    // Cell (12, 5) gives (100, 44).
    return {x * 8.0f + 4.0f, y * 8.0f + 4.0f, level};
}

// Takes the rows by value, so the caller's drawing stays as it was. The pairs are (x, y) and must
// lie inside the rows.
std::vector<std::string> with_blocked(std::vector<std::string> rows,
                                      std::initializer_list<std::pair<int, int>> cells) {
    for (const auto& [x, y] : cells)
        rows[y][x] = '#';
    return rows;
}

// 64 x 64 open cells with a wall down column 30 from the top edge, 50 cells long.
std::vector<std::string> walled_rows() {
    std::vector<std::string> rows = open_rows(64, 64);
    // Rows 50 to 63 stay open, so the way from one side to the other is around the lower end.
    for (int y = 0; y < 50; ++y)
        rows[y][30] = '#';
    return rows;
}

// The default size of 4 is class 1: 4 / 8 truncates to 0 and is held to 1.
int32_t find(const gpathmap& map, const path_location& start, const path_location& goal,
             std::vector<path_waypoint>& out, float size = 4.0f) {
    return map.find_path(start, goal, 0, 0, 0, out, size);
}

} // namespace

TEST(FindPath, SameCellGivesNoPathAndEmptiesTheList) {
    drawn_map drawn(open_rows(32, 32));
    drawn.rebuild_all();
    // Three old entries, to show that a call without a path clears the list.
    std::vector<path_waypoint> out(3);
    // Both positions fall in cell (12, 12): 100 / 8, 103.5 / 8 and 97 / 8 all truncate to 12.
    EXPECT_EQ(find(drawn.map, {100, 100, 0}, {103.5f, 97, 0}, out), 0);
    EXPECT_TRUE(out.empty());
}

TEST(FindPath, ClearLineWithoutSnappingIsTheExactGoalAlone) {
    drawn_map drawn(open_rows(32, 32));
    drawn.rebuild_all();
    std::vector<path_waypoint> out;
    // A clear line returns 1; tests that need a real search to have run ask for more than 1.
    EXPECT_EQ(find(drawn.map, {20.5f, 30, 0}, {200.25f, 150.75f, 0}, out), 1);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].x, 200.25f);
    EXPECT_EQ(out[0].y, 150.75f);
    EXPECT_EQ(out[0].level, 0);
    EXPECT_EQ(out[0].kind, path_step_walk);
}

TEST(FindPath, SnappedStartKeepsItsCellCornerAsFirstWaypoint) {
    // Ring 1 of (4, 4): the row above first, own column (blocked) then +1.
    drawn_map drawn(with_blocked(open_rows(32, 32), {{4, 4}, {4, 3}}));
    drawn.rebuild_all();
    std::vector<path_waypoint> out;
    EXPECT_EQ(find(drawn.map, centre(4, 4), {200, 180, 0}, out), 1);
    ASSERT_EQ(out.size(), 2u);
    // The snapped cell is (5, 3), and its corner is 5 * 8 = 40, 3 * 8 = 24. The result is still 1,
    // since the line from there to the goal is clear.
    EXPECT_EQ(out[0].x, 40.0f);
    EXPECT_EQ(out[0].y, 24.0f);
    EXPECT_EQ(out[1].x, 200.0f);
    EXPECT_EQ(out[1].y, 180.0f);
}

struct snap_case {
    const char* name;
    std::vector<std::pair<int, int>> open; // the only open cells around (10, 10)
    // Rings numbered below the radius are tried, so 0 and 1 both test the cell alone and 3 reaches
    // ring 2.
    int32_t radius;
    bool found;
    // Read only when found is true.
    path_cell expected;
};

class SnapRingOrder : public ::testing::TestWithParam<snap_case> {};

TEST_P(SnapRingOrder, FirstOpenCellOfTheRingOrderWins) {
    const snap_case& c = GetParam();
    std::vector<std::string> rows(32, std::string(32, '#'));
    for (const auto& [x, y] : c.open)
        rows[y][x] = '.';
    drawn_map drawn(rows);
    drawn.rebuild_all();
    path_cell cell{10, 10, 0};
    EXPECT_EQ(drawn.map.snap_to_passable(cell, 1, c.radius), c.found);
    // A failed snap must leave the cell unchanged.
    EXPECT_EQ(cell, (c.found ? c.expected : path_cell{10, 10, 0}));
}

// Together the cases fix the order within a ring: row above, row below, left column, right column,
// with +1 before -1 along a row. For example (11, 9) wins over (10, 11) because the row above
// comes first, and (9, 11) over (9, 10) because rows come before columns. The names become test
// names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, SnapRingOrder,
    ::testing::Values(snap_case{"own_cell", {{10, 10}, {10, 9}}, 0, true, {10, 10, 0}},
                      snap_case{"row_above_before_row_below", {{10, 11}, {11, 9}}, 2, true, {11, 9, 0}},
                      snap_case{"plus_before_minus", {{9, 9}, {11, 9}}, 2, true, {11, 9, 0}},
                      snap_case{"row_below_before_columns", {{9, 10}, {9, 11}}, 2, true, {9, 11, 0}},
                      snap_case{"left_column_own_row_first", {{9, 10}, {11, 10}}, 2, true, {9, 10, 0}},
                      snap_case{"nearer_ring_first", {{12, 10}, {11, 11}}, 3, true, {11, 11, 0}},
                      snap_case{"radius_one_tests_the_cell_alone", {{11, 10}}, 1, false, {}},
                      snap_case{"radius_counts_rings_below_it", {{12, 10}}, 2, false, {}},
                      snap_case{"corner_of_ring_two", {{8, 8}}, 3, true, {8, 8, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FindPath, StartSnapsUpTo255CellsButNotFarther) {
    std::vector<std::string> rows(32, std::string(320, '#'));
    for (int y = 2; y < 30; ++y)
        for (int x = 300; x < 318; ++x)
            rows[y][x] = '.';
    drawn_map drawn(rows);
    drawn.rebuild_all();
    std::vector<path_waypoint> out;
    // The open area begins at column 300: from column 45 it is 300 - 45 = 255 cells away and is
    // found, from column 44 it is 256 and is not.
    EXPECT_GT(find(drawn.map, centre(45, 16), centre(310, 20), out), 0);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(cell_of(out.front()), (path_cell{300, 16, 0}));
    EXPECT_EQ(find(drawn.map, centre(44, 16), centre(310, 20), out), 0);
    EXPECT_TRUE(out.empty());
}

TEST(FindPath, DiagonalNeighboursBehindACornerAreNeverJoined) {
    // A diagonal wall of single cells (k, k): the cells beside it touch only at blocked corners. The one
    // way across is the gap near the far end.
    std::vector<std::string> rows = open_rows(48, 48);
    for (int k = 0; k < 48; ++k)
        if (k < 38 || k > 40) rows[k][k] = '#';
    drawn_map drawn(rows);
    drawn.rebuild_all();
    std::vector<path_waypoint> out;
    // The goal mirrors the start across the wall. The straight line between them steps from (9, 8)
    // to (8, 9), squeezing between the blocked cells (8, 8) and (9, 9).
    const path_location start = centre(12, 5), goal = centre(5, 12);
    ASSERT_GT(find(drawn.map, start, goal, out), 1);
    EXPECT_TRUE(path_is_walkable(drawn.map, {12, 5, 0}, out, 1));
    bool throughGap = false;
    for (const path_waypoint& w : out)
        throughGap |= cell_of(w).x >= 36 && cell_of(w).y >= 36;
    EXPECT_TRUE(throughGap);
    EXPECT_EQ(out.back().x, goal.x);
    EXPECT_EQ(out.back().y, goal.y);
}

TEST(FindPath, PathAroundAWallEndsAtTheExactGoalAndIsSmoothed) {
    drawn_map drawn(walled_rows());
    drawn.rebuild_all();
    std::vector<path_waypoint> out;
    const path_location goal{50 * 8 + 1.5f, 10 * 8 + 2.25f, 0};
    ASSERT_GT(find(drawn.map, centre(10, 10), goal, out), 1);
    EXPECT_TRUE(path_is_walkable(drawn.map, {10, 10, 0}, out, 1));
    EXPECT_EQ(out.back().x, goal.x);
    EXPECT_EQ(out.back().y, goal.y);
    // Straightened and pulled: a handful of corners, not one waypoint per cell.
    EXPECT_LE(out.size(), 4u);
    for (const path_waypoint& w : out) {
        EXPECT_EQ(w.kind, path_step_walk);
        // Waypoints that do not teleport carry owner 0.
        EXPECT_EQ(w.teleporter_owner, 0u);
    }
}

// The search keeps its cell buffer from one search to the next on a thread: a search after others
// (longer, shorter, refused) gives exactly what it gives as the first search of a new thread.
TEST(FindPath, SearchesInTurnGiveWhatEachGivesOnAFreshThread) {
    drawn_map drawn(walled_rows());
    drawn.rebuild_all();
    struct Request {
        path_location start, goal;
    };
    const std::vector<Request> requests = {
        {centre(10, 10), {50 * 8 + 1.5f, 10 * 8 + 2.25f, 0}}, // around the wall
        {centre(10, 10), centre(20, 30)},                     // a straight line
        {centre(10, 10), centre(30, 20)},                     // onto the wall: refused
        {centre(60, 5), centre(2, 3)},                        // around the wall the other way
        {centre(30, 20), centre(40, 60)},                     // a blocked start, snapped out
        {centre(10, 10), centre(10, 10)},                     // one cell: no path
    };
    const auto fresh = [&](const Request& r) {
        std::vector<path_waypoint> out;
        // Joined at once, so out is complete before it is returned and no two searches overlap.
        std::thread([&] { find(drawn.map, r.start, r.goal, out); }).join();
        return out;
    };
    std::vector<std::vector<path_waypoint>> alone;
    for (const Request& r : requests)
        alone.push_back(fresh(r));
    // Makes sure the reference answers include a real route and a refusal; otherwise the
    // comparisons below could agree on empty lists.
    ASSERT_GT(alone[0].size(), 1u);
    ASSERT_TRUE(alone[2].empty());
    // Every request after every other one, on this thread, into a list holding an earlier answer.
    std::vector<path_waypoint> out = alone[3];
    for (size_t before = 0; before < requests.size(); ++before)
        for (size_t i = 0; i < requests.size(); ++i) {
            // The result is ignored: this call only leaves its traces in the kept buffer and in
            // out.
            find(drawn.map, requests[before].start, requests[before].goal, out);
            find(drawn.map, requests[i].start, requests[i].goal, out);
            // Ends the test on a difference in length, before the loop could read past alone[i].
            ASSERT_EQ(out.size(), alone[i].size()) << before << " then " << i;
            for (size_t k = 0; k < out.size(); ++k) {
                EXPECT_EQ(out[k].x, alone[i][k].x);
                EXPECT_EQ(out[k].y, alone[i][k].y);
                EXPECT_EQ(out[k].level, alone[i][k].level);
                EXPECT_EQ(out[k].kind, alone[i][k].kind);
            }
        }
}

class LiftPath : public ::testing::Test {
protected:
    void SetUp() override {
        // The surface is blocked except for columns 20 to 40 and rows 10 to 30, above open ground,
        // so without a lift nothing joins the two levels.
        std::vector<std::string> surface(48, std::string(48, '#'));
        for (int y = 10; y < 31; ++y)
            for (int x = 20; x < 41; ++x)
                surface[y][x] = '.';
        drawn = std::make_unique<drawn_map>(open_rows(48, 48), surface);
        drawn->rebuild_all();
        // The lift covers column 20 from row 12 to row 28. Its last argument is matched with the
        // third argument of find_path: a unit with 0x1 rides, one with 0x2 is refused.
        lift = drawn->add_lift(7, {20.5f, 12.5f}, {20.5f, 28.5f}, 0x1);
    }
    std::unique_ptr<drawn_map> drawn;
    std::shared_ptr<cpath_lift> lift;
};

TEST_F(LiftPath, GroundToSurfaceTakesTheLiftAsAStepOfKindOne) {
    std::vector<path_waypoint> out;
    const path_location goal = centre(35, 20, 1);
    ASSERT_GT(drawn->map.find_path(centre(5, 20), goal, 0x1, 0, 0, out, 4.0f), 0);
    EXPECT_TRUE(path_is_walkable(drawn->map, {5, 20, 0}, out, 1));
    size_t lifts = 0;
    for (const path_waypoint& w : out)
        if (w.kind == path_step_lift) {
            ++lifts;
            EXPECT_EQ(w.level, 1);
            // A lift step stands on the cell's corner, 160, not on its centre, 164.
            EXPECT_EQ(w.x, 20 * 8.0f); // on the lift's cells
            EXPECT_EQ(w.teleporter_owner, 0u);
        }
    EXPECT_EQ(lifts, 1u);
    EXPECT_EQ(out.back().level, 1);
    EXPECT_EQ(out.back().x, goal.x);
}

TEST_F(LiftPath, UnitsTheLiftRefusesGetNoPath) {
    std::vector<path_waypoint> out;
    EXPECT_EQ(drawn->map.find_path(centre(5, 20), centre(35, 20, 1), 0x2, 0, 0, out, 4.0f), 0);
    EXPECT_TRUE(out.empty());
}

TEST(TeleporterPath, FarEndIsAStepOfKindTwoWithOwnerAndTime) {
    std::vector<std::string> rows = open_rows(48, 48);
    // The wall runs the full height, which leaves the teleporter as the only way to the east side.
    for (int y = 0; y < 48; ++y)
        rows[y][24] = '#';
    drawn_map drawn(rows, {}, room_always);
    // The near end is cell (10, 10) and the far end (40, 40), so an arrival has x = y = 320. The
    // 77 and the final 12 come back in the waypoint as owner and time.
    drawn.map.add_teleporter(77, 10 * 8, 10 * 8, 0, 40 * 8, 40 * 8, 0, 0, 0, 12);
    drawn.rebuild_all();
    std::vector<path_waypoint> out;
    ASSERT_GT(find(drawn.map, centre(5, 5), centre(45, 44), out), 0);
    EXPECT_TRUE(path_is_walkable(drawn.map, {5, 5, 0}, out, 1));
    size_t teleports = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i].kind != path_step_teleport) {
            EXPECT_EQ(out[i].teleporter_owner, 0u);
            continue;
        }
        ++teleports;
        EXPECT_EQ(out[i].x, 320.0f);
        EXPECT_EQ(out[i].y, 320.0f);
        EXPECT_EQ(out[i].teleporter_owner, 77u);
        EXPECT_EQ(out[i].teleporter_time, 12);
        // No smoothing moves the departure: the step before is the near end itself.
        ASSERT_GT(i, 0u);
        EXPECT_EQ(cell_of(out[i - 1]), (path_cell{10, 10, 0}));
    }
    EXPECT_EQ(teleports, 1u);
}

// A lift taken right after a teleport leaves from the teleporter's far end: the teleport stays in the
// path (the lift's departure is the node before the lift cell only when that node walked there).
TEST(TeleporterPath, LiftTakenAtTheFarEndKeepsTheTeleport) {
    // A wall down column 20 leaves the teleporter as the only way east; its far end is a cell of the
    // lift up to the platform where the goal lies.
    std::vector<std::string> ground = open_rows(48, 48), surface(48, std::string(48, '#'));
    for (int y = 0; y < 48; ++y)
        ground[y][20] = '#';
    for (int y = 10; y < 31; ++y)
        for (int x = 30; x < 41; ++x)
            surface[y][x] = '.';
    drawn_map drawn(ground, surface, room_always);
    // The far end is cell (30, 20), inside the lift's column 30 and its rows 16 to 24, so the lift
    // is boarded where the teleport arrives.
    drawn.map.add_teleporter(77, 10 * 8, 10 * 8, 0, 30 * 8, 20 * 8, 0, 0, 0, 12);
    drawn.rebuild_all();
    drawn.add_lift(7, {30.5f, 16.5f}, {30.5f, 24.5f});

    std::vector<path_waypoint> out;
    ASSERT_GT(find(drawn.map, centre(5, 5), centre(35, 20, 1), out), 0);
    EXPECT_TRUE(path_is_walkable(drawn.map, {5, 5, 0}, out, 1));
    // out.size() means not found; no valid index can equal it.
    size_t teleport = out.size(), lift = out.size();
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i].kind == path_step_teleport) teleport = i;
        if (out[i].kind == path_step_lift) lift = i;
    }
    ASSERT_LT(teleport, out.size());
    EXPECT_EQ(cell_of(out[teleport]), (path_cell{30, 20, 0}));
    ASSERT_LT(lift, out.size());
    // The order matters as well as the presence: teleport first on the ground, then the lift up.
    EXPECT_GT(lift, teleport);
    EXPECT_EQ(out[lift].level, 1);
}

struct size_case {
    float size;
    uint8_t size_class;
};

class SizeClass : public ::testing::TestWithParam<size_case> {};

TEST_P(SizeClass, TruncatedEighthHeldToOneToFour) {
    EXPECT_EQ(path_size_class(GetParam().size), GetParam().size_class) << GetParam().size;
}

// The sizes sit on both sides of each step: 15.9 / 8 truncates to 1 and 16 / 8 is 2. The large
// ones check that the limit is applied before narrowing: 2048 / 8 = 256 would become 0 in eight
// bits. Negative and NaN sizes take the smallest class.
INSTANTIATE_TEST_SUITE_P(Cases, SizeClass,
                         ::testing::Values(size_case{0, 1}, size_case{15.9f, 1}, size_case{16, 2},
                                           size_case{23.9f, 2}, size_case{24, 3}, size_case{32, 4},
                                           size_case{255, 4}, size_case{256, 4}, size_case{2047, 4},
                                           size_case{2048, 4}, size_case{1e30f, 4}, size_case{infinity, 4},
                                           size_case{-40, 1}, size_case{nan_value, 1}));

TEST(FindPath, SizeClassDecidesWhichGapsAUnitFits) {
    // A wall with a gap three cells wide: the middle cell has clearance 2.
    std::vector<std::string> rows = open_rows(64, 64);
    for (int y = 0; y < 64; ++y)
        if (y < 30 || y > 32) rows[y][32] = '#';
    drawn_map drawn(rows);
    drawn.rebuild_all();
    std::vector<path_waypoint> out;
    const path_location start = centre(10, 10), goal = centre(54, 12);
    // Size 16 is class 2 and fits the middle cell's clearance of 2; size 24 below is class 3 and
    // does not, and the wall has no other gap.
    ASSERT_GT(find(drawn.map, start, goal, out, 16.0f), 0);
    EXPECT_TRUE(path_is_walkable(drawn.map, {10, 10, 0}, out, 2));
    EXPECT_EQ(find(drawn.map, start, goal, out, 24.0f), 0);
    EXPECT_TRUE(out.empty());
}

TEST(FindPath, LargestClassNeverTakesADirectLineThroughLowerClearance) {
    // Open ground with a pillar: the straight line passes one cell beside it, which is fine for class 1
    // but holds clearance 2 or less, so class 4 must go around.
    std::vector<std::string> rows = open_rows(64, 64);
    rows[32][32] = '#';
    drawn_map drawn(rows);
    drawn.rebuild_all();
    std::vector<path_waypoint> out;
    EXPECT_EQ(find(drawn.map, centre(10, 31), centre(54, 31), out, 4.0f), 1);
    // Size 40 divides to 5 and is held to class 4. More than 1 shows that the direct line was
    // turned down and a search ran.
    ASSERT_GT(find(drawn.map, centre(10, 31), centre(54, 31), out, 40.0f), 1);
    EXPECT_TRUE(path_is_walkable(drawn.map, {10, 31, 0}, out, 4));
}

TEST(CellSearch, ExpansionLimitEndsTheSearchWithoutAPath) {
    std::vector<std::string> rows = open_rows(64, 64);
    for (int y = 0; y < 60; ++y)
        rows[y][30] = '#';
    drawn_map drawn(rows);
    drawn.rebuild_all();
    // One byte for each block, all set, so only the expansion limit can stop this search.
    std::vector<uint8_t> corridor(drawn.map.blocks_across() * drawn.map.blocks_down(), 1);
    std::vector<path_element> out;
    const std::vector<path_cell> targets = {{50, 10, 0}};
    // Here the result is the number of cells closed, which equals the limit although no path was
    // found; callers of search_cells must look at the list as well.
    EXPECT_EQ(drawn.map.search_cells({10, 10, 0}, 1, 0, 0, out, corridor, targets, 25), 25);
    EXPECT_TRUE(out.empty());
    // The same search with the default limit gets through, which shows that the 25 caused the
    // failure above.
    const int32_t closed = drawn.map.search_cells({10, 10, 0}, 1, 0, 0, out, corridor, targets);
    EXPECT_GT(closed, 25);
    EXPECT_GE(out.size(), 2u);
}

TEST(CellSearch, SearchIsConfinedToTheCorridor) {
    drawn_map drawn(open_rows(64, 64));
    drawn.rebuild_all();
    // 64 cells make 4 blocks of 16 across, so block (bx, by) has index by * 4 + bx.
    std::vector<uint8_t> corridor(drawn.map.blocks_across() * drawn.map.blocks_down(), 0);
    corridor[0] = 1; // block (0, 0) only
    std::vector<path_element> out;
    // The ground is open all the way, but (40, 40) lies in block (2, 2), outside the corridor.
    EXPECT_EQ(drawn.map.search_cells({5, 5, 0}, 1, 0, 0, out, corridor, {{40, 40, 0}}), 0);
    // Opens blocks (1, 0), (1, 1), (1, 2) and (2, 2), a chain in which each block shares an edge
    // with the next.
    corridor[1] = corridor[4 + 1] = corridor[2 * 4 + 1] = corridor[2 * 4 + 2] = 1;
    EXPECT_GT(drawn.map.search_cells({5, 5, 0}, 1, 0, 0, out, corridor, {{40, 40, 0}}), 0);
    for (const path_element& e : out) {
        const int block = (e.cell.y / 16) * 4 + e.cell.x / 16;
        EXPECT_TRUE(corridor[block]) << e.cell.x << ", " << e.cell.y;
    }
}

struct refusal_case {
    const char* name;
    path_location start, goal;
    float size;
};

class FindPathRefuses : public ::testing::TestWithParam<refusal_case> {};

TEST_P(FindPathRefuses, BadOrUnreachableRequestsGiveNothing) {
    // Two rooms split by a full wall; cell (50, 50) is blocked.
    std::vector<std::string> rows = open_rows(64, 64);
    for (int y = 0; y < 64; ++y)
        rows[y][32] = '#';
    rows[50][50] = '#';
    drawn_map drawn(rows);
    drawn.rebuild_all();
    const refusal_case& c = GetParam();
    // Starts with two entries, so every refusal must also clear the list.
    std::vector<path_waypoint> out(2);
    EXPECT_EQ(drawn.map.find_path(c.start, c.goal, 0, 0, 0, out, c.size), 0);
    EXPECT_TRUE(out.empty());
}

// A blocked goal is refused although a blocked start may be snapped. The start at x = -5000 is
// cell -625, beyond the 255 cells that snapping covers. The last goal shares the start's room and
// is refused for its size alone: 400 is class 4, and column 31 touches the wall.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindPathRefuses,
    ::testing::Values(refusal_case{"other_room", centre(10, 10), centre(50, 10), 4},
                      refusal_case{"blocked_goal", centre(40, 40), centre(50, 50), 4},
                      refusal_case{"goal_outside_the_map", centre(10, 10), {900, 100, 0}, 4},
                      refusal_case{"negative_goal", centre(10, 10), {-100, 100, 0}, 4},
                      refusal_case{"start_far_outside", {-5000, 100, 0}, centre(10, 10), 4},
                      refusal_case{"nan_start", {nan_value, 100, 0}, centre(10, 10), 4},
                      refusal_case{"nan_goal", centre(10, 10), {100, nan_value, 0}, 4},
                      refusal_case{"infinite_goal", centre(10, 10), {infinity, 100, 0}, 4},
                      refusal_case{"infinite_start", {-infinity, 100, 0}, centre(10, 10), 4},
                      refusal_case{"goal_level_two", centre(10, 10), centre(20, 10, 2), 4},
                      refusal_case{"start_level_minus_one", centre(10, 10, -1), centre(20, 10), 4},
                      refusal_case{"surface_level_has_no_ground", centre(10, 10), centre(20, 10, 1), 4},
                      refusal_case{"goal_too_near_the_wall_for_the_size", centre(10, 10), centre(31, 20),
                                   400}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FindPath, StartOnABlockedCellSnapsOut) {
    std::vector<std::string> rows = open_rows(64, 64);
    // The block spans 20 to 24 both ways, so two full rings around (22, 22) are blocked and the
    // first open cell in ring order is (22, 19).
    for (int y = 20; y < 25; ++y)
        for (int x = 20; x < 25; ++x)
            rows[y][x] = '#';
    drawn_map drawn(rows);
    drawn.rebuild_all();
    std::vector<path_waypoint> out;
    ASSERT_GT(find(drawn.map, centre(22, 22), centre(50, 50), out), 0);
    EXPECT_EQ(cell_of(out.front()), (path_cell{22, 19, 0})); // two rings up, own column
}

TEST(FindPath, UnbuiltMapSearchesSafelyFromItsEdge) {
    // Before the first rebuild the border ring is still open: the search must not step off the grid.
    gpathmap map(32 * 8, 32 * 8);
    std::vector<path_waypoint> out;
    EXPECT_EQ(find(map, {1, 1, 0}, {250, 250, 0}, out), 0); // no areas yet: refused
    // 32 cells each way are 2 x 2 blocks, all open to the search.
    std::vector<uint8_t> corridor(4, 1);
    std::vector<path_element> cells;
    // The target is on level 1 and nothing here joins the levels, so the search meets no target
    // before it comes to the edges.
    EXPECT_EQ(map.search_cells({0, 0, 0}, 1, 0, 0, cells, corridor, {{31, 31, 1}}), 0);
}

TEST(PullCorner, SlidesAlongTheSecondLegWhileTheFirstPointSeesIt) {
    // A at (2, 2), B at the corner (2, 10), C at (12, 10); a pillar at (6, 7) hides C's far part.
    std::vector<std::string> rows = open_rows(32, 32);
    drawn_map open(rows);
    open.rebuild_all();
    // pull_corner moves this point in place; its result tells whether the point got all the way to
    // C.
    cell_line_point b{2, 10};
    EXPECT_TRUE(open.map.grid(0).pull_corner(1, {2, 2}, b, {12, 10}));
    EXPECT_EQ(b.x, 12);
    rows[6][6] = rows[7][6] = rows[8][6] = '#';
    drawn_map blocked(rows);
    blocked.rebuild_all();
    // Reset, because the first call moved b to C.
    b = {2, 10};
    EXPECT_FALSE(blocked.map.grid(0).pull_corner(1, {2, 2}, b, {12, 10}));
    EXPECT_GT(b.x, 2);
    EXPECT_LT(b.x, 12);
    // Wherever the pull stops, the first point must still see the corner.
    EXPECT_FALSE(blocked.map.grid(0).is_line_blocked(cell_line_point{2, 2}, b, 1));
}

namespace {

// The line test as defined, one division per step and a bounds-tested read per cell.
bool literal_walk_blocked(const cpathmap_grid& grid, int64_t px, int64_t py, int64_t dx, int64_t dy,
                          int32_t cls) {
    const bool alongX = std::llabs(dx) > std::llabs(dy);
    // Walks one cell at a time along the longer axis; equal lengths take y. steps is 0 only when
    // both ends are the same, and then the loop and its divisions are never entered.
    const int64_t major = alongX ? dx : dy, minor = alongX ? dy : dx, steps = std::llabs(major);
    const int64_t d = major > 0 ? 1 : -1, sign = minor > 0 ? 1 : (minor < 0 ? -1 : 0);
    // Turns the offsets along and across the walk back into x and y. Negative values are refused
    // before the casts, which would turn them into large indices.
    auto ok = [&](int64_t ma, int64_t mi) {
        const int64_t x = alongX ? px + ma : px + mi, y = alongX ? py + mi : py + ma;
        return x >= 0 && y >= 0 && grid.get(static_cast<uint32_t>(x), static_cast<uint32_t>(y)) >= cls;
    };
    for (int64_t k = 0; k < steps; ++k) {
        // Truncating division gives the sideways offset: for dx = 5, dy = 2 it is 0, 0, 0, 1, 1
        // for k = 0 to 4, so the step from k = 2 to 3 is diagonal.
        const int64_t at = minor * k / steps, next = minor * (k + 1) / steps;
        // Neither end is tested: k = 0 is skipped here and the loop stops before k = steps.
        if (k > 0 && !ok(k * d, at)) return true;
        // A diagonal step is blocked when both cells beside it fail; one good cell lets it pass.
        // For dx = 5, dy = 2 at k = 2 these are (2, 1) and (3, 0) from the start.
        if (next != at && !ok(k * d, at + sign) && !ok((k + 1) * d, at)) return true;
    }
    return false;
}

} // namespace

TEST(LineTest, AgreesWithTheLiteralDefinitionOnRandomGrids) {
    std::mt19937 random(99);
    for (int round = 0; round < 20; ++round) {
        cpathmap_grid grid(0, 40, 30, 4);
        // Clearances of 0 to 3 against classes 1 to 4, so class 4 fails at each cell set here.
        for (int i = 0; i < 300; ++i)
            grid.set(random() % 40, random() % 30, static_cast<uint8_t>(random() % 4));
        for (int i = 0; i < 500; ++i) {
            // Ends on and off the grid.
            const cell_line_point a{static_cast<int32_t>(random() % 50) - 5,
                                    static_cast<int32_t>(random() % 40) - 5};
            const cell_line_point b{static_cast<int32_t>(random() % 50) - 5,
                                    static_cast<int32_t>(random() % 40) - 5};
            const int32_t cls = 1 + static_cast<int32_t>(random() % 4);
            // Both directions are walked because truncation makes them visit different cells: for
            // dx = 5, dy = 2 the cell one step from a has offset 0 going out but 1 coming back.
            const bool expected = !(a.x == b.x && a.y == b.y) &&
                                  (literal_walk_blocked(grid, a.x, a.y, b.x - a.x, b.y - a.y, cls) ||
                                   literal_walk_blocked(grid, b.x, b.y, a.x - b.x, a.y - b.y, cls));
            ASSERT_EQ(grid.is_line_blocked(a, b, cls), expected)
                << a.x << "," << a.y << " -> " << b.x << "," << b.y << " class " << cls;
        }
    }
}
