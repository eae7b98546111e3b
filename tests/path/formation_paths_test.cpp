// Formation paths: every member's path ends on its slot and can be walked, the simple way inside the
// group's spread, lanes through a narrow passage and a teleporter, two searches at once, bad input.
#include "path/formation_clear_box.h"
#include "path/formation_lanes.h"
#include "path/formation_paths.h"
#include "path_search_support.h"
#include "path_test_support.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <thread>

using path_test::drawn_map;
using path_test::open_rows;
using path_test::path_is_walkable;
using path_test::room_always;

namespace {

// Points in member order, no swaps: the path code's side of the move alone.
class in_order_formation : public gpathmap::cset_formation {
public:
    // Hands out points through next_point, which moves on by one per member, so the array behind
    // it must hold at least as many points as there are members. run() sets the pointer back
    // before each move.
    void assign_members(const path_location& destination, const std::vector<path_element>& leader,
                        std::vector<formation_member>& members) override {
        path_point2 f = facing;
        // A facing of (0, 0) stands for no facing given; the formation then looks the way the
        // leader's path ends.
        if (f.x == 0.0f && f.y == 0.0f) f = path_end_direction(leader);
        for (formation_member& m : members) {
            const path_point2 p = *next_point++;
            // The key is the point's place across the formation, from 0 at bounds_min.y to 1 at
            // the far side. For three rows 16 apart, y is 16, 0 and -16 and the keys are 1, 0.5
            // and 0. A formation without width would divide by zero, so its members all take lane
            // 0.
            m.lane_key = extent.y != 0.0f ? (p.y - bounds_min.y) / extent.y : 0.0f;
            m.point = p;
            // Turns the point into the frame of the facing: p.x counts backwards from the
            // destination and p.y sideways. Facing (1, 0) gives (destination.x - p.x,
            // destination.y + p.y); facing (0, 1) gives (destination.x - p.y, destination.y -
            // p.x).
            m.slot = {destination.x - p.x * f.x - p.y * f.y, destination.y - p.x * f.y + p.y * f.x,
                      destination.level};
        }
    }
};

// A square block of n x n points, `step` world units apart, centred on 0.
std::vector<path_point2> block(int n, float step) {
    std::vector<path_point2> points;
    // Half the side length, so that the block is centred: n = 3 and step = 16 give half = 16 and
    // coordinates -16, 0 and 16. With n = 0 neither loop runs and the result is empty.
    const float half = (n - 1) * step / 2;
    for (int row = 0; row < n; ++row)
        for (int column = 0; column < n; ++column)
            points.push_back({column * step - half, half - row * step});
    return points;
}

// One move ready to run: the points, a member for each of them in the same order, and the
// formation that hands them out. After run() the formation points into this object's own vector
// and the results sit in its members, so searches on two threads need a move each, while the map
// can be shared.
struct formation_move {
    std::vector<path_point2> points;
    std::vector<formation_member> members;
    in_order_formation formation;

    // Members standing on the points around (x, y) in world units.
    formation_move(int n, float step, float x, float y) : points(block(n, step)) {
        // Members start in the unrotated shape of the block. The start cells are not set here;
        // tests that need them read them after the run.
        for (const path_point2& p : points) {
            formation_member m;
            m.position = {x + p.x, y + p.y, 0};
            members.push_back(m);
        }
    }
    bool run(const gpathmap& map, const path_location& destination, float size = 4.0f) {
        // assign_members advances this pointer, so a second run without the reset would read past
        // the end of the points.
        formation.next_point = points.data();
        // The box starts inverted so that the first point sets all four bounds. Without points it
        // stays inverted and the extent is negative, which is what the move with no members passes
        // on.
        float minX = 1e6f, minY = 1e6f, maxX = -1e6f, maxY = -1e6f;
        for (const path_point2& p : points) {
            minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
        }
        formation.bounds_min = {minX, minY};
        formation.extent = {maxX - minX, maxY - minY};
        // The extent across the facing (y) goes in before the extent along it (x). The blocks here
        // are square, so swapping the two would not show in these tests.
        return map.find_formation_paths(destination, 0, 0, formation.extent.y, formation.extent.x, formation,
                                        members, size);
    }
};

::testing::AssertionResult every_member_reaches_its_slot(const gpathmap& map, const formation_move& move) {
    // Checks three things per member, in this order: there is a path, it ends on the slot, and it
    // can be walked. The first has to come first because back() on an empty path is undefined.
    for (size_t i = 0; i < move.members.size(); ++i) {
        const formation_member& m = move.members[i];
        if (m.result.empty()) return ::testing::AssertionFailure() << "member " << i << " has no path";
        const path_waypoint& end = m.result.back();
        // Ending in the slot's cell is enough; exactly the slot's x and y are accepted as well.
        if (path_cell_of({end.x, end.y, end.level}) != path_cell_of(m.slot) &&
            !(end.x == m.slot.x && end.y == m.slot.y))
            return ::testing::AssertionFailure()
                   << "member " << i << " ends at (" << end.x << ", " << end.y << ") instead of its slot ("
                   << m.slot.x << ", " << m.slot.y << ")";
        // The walk is checked from the cell the member stands in, not from the first waypoint, so
        // the leg onto the path counts too.
        auto walkable = path_is_walkable(map, path_cell_of(m.position), m.result, 1);
        if (!walkable) return walkable << " (member " << i << ")";
    }
    return ::testing::AssertionSuccess();
}

// A wall across x = 40 with a gap of `gap` cells around y = 32.
std::vector<std::string> walled(int size, int gap) {
    std::vector<std::string> rows = open_rows(size, size);
    // The gap starts at row 32 - gap / 2 with integer division: a gap of 4 opens rows 30 to 33, 3
    // opens rows 31 to 33, and 2 opens rows 31 and 32. The size must be above 40 for the wall's
    // column to exist.
    for (int y = 0; y < size; ++y)
        if (y < 32 - gap / 2 || y >= 32 - gap / 2 + gap) rows[y][40] = '#';
    return rows;
}

TEST(FormationPaths, EveryMemberEndsOnItsSlotOverOpenGroundAndThroughAChokePoint) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        int n;
    };
    const Case cases[] = {
        {"open, 9 members", open_rows(96, 96), 3},
        {"open, 36 members", open_rows(96, 96), 6},
        {"choke point of 4 cells, 9 members", walled(96, 4), 3},
        {"choke point of 2 cells, 16 members", walled(96, 2), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drawn_map drawn(c.rows, {}, room_always);
        drawn.rebuild_all();
        // Cells are 8 world units wide, so members stand two cells apart around cell (20, 20). The
        // destination at (70, 60) lies beyond the wall's column 40, which forces the walled cases
        // through the gap. It is also more than three formation depths away: about 512 units,
        // against 3 * 80 for the largest block.
        formation_move move(c.n, 16, 20 * 8, 20 * 8);
        ASSERT_TRUE(move.run(drawn.map, {70 * 8, 60 * 8, 0}));
        EXPECT_TRUE(every_member_reaches_its_slot(drawn.map, move));
        // Not the simple way: the lanes run side by side, so the members do not all share one line.
        size_t distinctSecondCells = 0;
        std::vector<std::pair<int, int>> seen;
        for (const formation_member& m : move.members) {
            // The second waypoint shows where the lanes part; a path of one waypoint gives that
            // one instead.
            const path_waypoint& w = m.result[std::min<size_t>(1, m.result.size() - 1)];
            const std::pair<int, int> cell{static_cast<int>(w.x) / 8, static_cast<int>(w.y) / 8};
            if (std::find(seen.begin(), seen.end(), cell) == seen.end())
                seen.push_back(cell), ++distinctSecondCells;
        }
        EXPECT_GT(distinctSecondCells, 1u);
    }
}

TEST(FormationPaths, ADestinationInsideTheSpreadTakesEachMembersOwnSearch) {
    drawn_map drawn(open_rows(64, 64), {}, room_always);
    drawn.rebuild_all();
    // The block reaches 24 units to either side of (240, 240), so it covers 216 to 264 on both
    // axes, and the destination (248, 244) falls inside it.
    formation_move move(3, 24, 30 * 8, 30 * 8);
    const path_location destination{31 * 8, 30 * 8 + 4, 0};
    ASSERT_TRUE(move.run(drawn.map, destination));
    for (const formation_member& m : move.members) {
        std::vector<path_element> cells;
        const path_cell slot = path_cell_of(m.slot);
        // Repeats the member's own search with the start cell the run left in it; a result above 0
        // means a path was found. The waypoints expected from it are built below and must match
        // exactly.
        ASSERT_GT(drawn.map.search(m.start_cell, slot, 1, 0, 0, 0, cells), 0);
        std::vector<path_waypoint> expected;
        // A path that begins on the member's own cell leaves that cell out, since the member
        // already stands there.
        for (size_t i = cells.front().cell == m.cell ? 1 : 0; i < cells.size(); ++i)
            expected.push_back({cells[i].cell.x * 8.0f, cells[i].cell.y * 8.0f, 0});
        // Waypoints lie on cell corners (cell * 8), but the last one is moved to the slot's exact
        // position inside its cell.
        expected.back().x = m.slot.x;
        expected.back().y = m.slot.y;
        ASSERT_EQ(m.result.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(m.result[i].x, expected[i].x);
            EXPECT_EQ(m.result[i].y, expected[i].y);
        }
    }
    // A way no longer than three formation depths is short as well.
    formation_move near(3, 24, 30 * 8, 30 * 8);
    // The formation is 48 units deep, so the limit is 144. A destination 100 units away is within
    // that, yet outside the spread, which ends 24 units from the centre.
    ASSERT_TRUE(near.run(drawn.map, {30 * 8 + 100, 30 * 8, 0}));
    EXPECT_TRUE(every_member_reaches_its_slot(drawn.map, near));
}

TEST(FormationPaths, EveryLaneKeepsTheTeleportOfALeaderPathThroughATeleporter) {
    std::vector<std::string> rows = open_rows(96, 64);
    for (int y = 0; y < 64; ++y)
        rows[y][48] = '#';
    drawn_map drawn(rows, {}, room_always);
    drawn.map.add_teleporter(7, 30 * 8, 32 * 8, 0, 70 * 8, 32 * 8, 0, 0, 0, 2);
    drawn.rebuild_all();
    // The wall at column 48 has no opening, so the teleporter from cell (30, 32) to cell (70, 32)
    // is the one way from column 12 to column 88.
    formation_move move(3, 16, 12 * 8, 32 * 8);
    ASSERT_TRUE(move.run(drawn.map, {88 * 8, 32 * 8, 0}));
    EXPECT_TRUE(every_member_reaches_its_slot(drawn.map, move));
    for (const formation_member& m : move.members) {
        size_t teleports = 0;
        for (size_t i = 0; i < m.result.size(); ++i) {
            // The teleport step is the waypoint at the arrival end, and the one before it must be
            // the departure end. That is why index i - 1 is read and why a teleport may not come
            // first in a path.
            if (m.result[i].kind != path_step_teleport) continue;
            ++teleports;
            EXPECT_EQ(m.result[i].teleporter_owner, 7u);
            ASSERT_GT(i, 0u);
            EXPECT_EQ(path_cell_of({m.result[i - 1].x, m.result[i - 1].y, 0}), (path_cell{30, 32, 0}));
            EXPECT_EQ(path_cell_of({m.result[i].x, m.result[i].y, 0}), (path_cell{70, 32, 0}));
        }
        // Exactly one: a lane that lost the step would run through the wall, and one that repeated
        // it would jump twice.
        EXPECT_EQ(teleports, 1u);
    }
}

TEST(FormationPaths, LanesRideALiftOntoAWalkSurface) {
    // The walk surface is blocked except for columns 50 to 89 and rows 10 to 53, where the
    // destination on level 1 lies. The members start on level 0 at column 12.
    std::vector<std::string> surface(64, std::string(96, '#'));
    for (int y = 10; y < 54; ++y)
        for (int x = 50; x < 90; ++x)
            surface[y][x] = '.';
    drawn_map drawn(open_rows(96, 64), surface, room_always);
    drawn.rebuild_all();
    // The lift's ends are given in cells, not world units. Both are in column 50, so it runs along
    // the surface's left edge from row 20 to row 44.
    drawn.add_lift(7, {50.5f, 20.5f}, {50.5f, 44.5f});
    formation_move move(3, 16, 12 * 8, 32 * 8);
    ASSERT_TRUE(move.run(drawn.map, {78 * 8, 32 * 8, 1}));
    EXPECT_TRUE(every_member_reaches_its_slot(drawn.map, move));
    for (const formation_member& m : move.members) {
        EXPECT_EQ(m.result.back().level, 1);
        size_t lifts = 0;
        for (const path_waypoint& w : m.result)
            if (w.kind == path_step_lift) {
                ++lifts;
                // Just the column is checked: the whole lift lies in column 50, and its row may
                // differ from lane to lane.
                EXPECT_EQ(path_cell_of({w.x, w.y, 1}).x, 50);
            }
        EXPECT_EQ(lifts, 1u);
    }
}

TEST(FormationPaths, TwoSearchesAtOnceGiveTheSameResultAsOneAlone) {
    drawn_map drawn(walled(128, 3), {}, room_always);
    drawn.rebuild_all();
    // The result of a single search serves as the reference for the threaded rounds below.
    formation_move alone(5, 16, 16 * 8, 20 * 8);
    ASSERT_TRUE(alone.run(drawn.map, {100 * 8, 90 * 8, 0}));
    for (int round = 0; round < 4; ++round) {
        // Both threads read the same map but write to a move and a flag of their own, and the
        // flags are read after the joins. Any difference must therefore come from state the
        // searches share. Several rounds give the threads more chances to overlap.
        formation_move a(5, 16, 16 * 8, 20 * 8), b(5, 16, 16 * 8, 20 * 8);
        bool okA = false, okB = false;
        std::thread first([&] { okA = a.run(drawn.map, {100 * 8, 90 * 8, 0}); });
        std::thread second([&] { okB = b.run(drawn.map, {100 * 8, 90 * 8, 0}); });
        first.join();
        second.join();
        ASSERT_TRUE(okA && okB);
        for (size_t i = 0; i < alone.members.size(); ++i)
            for (const formation_move* other : {&a, &b}) {
                const std::vector<path_waypoint>& x = alone.members[i].result;
                const std::vector<path_waypoint>& y = other->members[i].result;
                ASSERT_EQ(x.size(), y.size()) << "member " << i;
                for (size_t k = 0; k < x.size(); ++k)
                    EXPECT_TRUE(x[k].x == y[k].x && x[k].y == y[k].y && x[k].kind == y[k].kind);
            }
    }
}

// Every lane of `a` in `b`, with the same cells and kinds.
::testing::AssertionResult same_lanes(const formation_lane_map& a, const formation_lane_map& b) {
    // Goes through the lanes of a alone, so a lane found just in b would go unreported. The
    // callers fill both maps from the same set of keys, which makes one direction enough.
    for (const auto& [key, lane] : a) {
        const auto other = b.find(key);
        if (other == b.end()) return ::testing::AssertionFailure() << "no lane " << key;
        if (lane.size() != other->second.size())
            return ::testing::AssertionFailure() << "lane " << key << ": " << lane.size() << " against "
                                                 << other->second.size() << " points";
        // The sizes were compared above, so index i is valid in both lanes. Points are matched by
        // cell and kind; the rest of the element is not compared.
        for (size_t i = 0; i < lane.size(); ++i)
            if (!(lane[i].cell == other->second[i].cell) || lane[i].kind != other->second[i].kind)
                return ::testing::AssertionFailure() << "lane " << key << " differs at point " << i;
    }
    return ::testing::AssertionSuccess();
}

TEST(FormationPaths, LanesTracedOnTwoThreadsEqualLanesTracedOnOne) {
    drawn_map drawn(walled(128, 3), {}, room_always);
    drawn.rebuild_all();
    std::vector<path_element> leader;
    ASSERT_GT(drawn.map.search({10, 12, 0}, {110, 100, 0}, 1, 0, 0, 0, leader), 0);
    ASSERT_GE(leader.size(), 3u);
    // threadedFrom is the threshold for tracing on threads: SIZE_MAX is out of reach and gives the
    // single-threaded reference, while 0 is met at once. The keys cover the 0 to 1 range of
    // lane_key, and their lanes start empty for build_lanes to fill.
    const auto lanes = [&](size_t threadedFrom) {
        formation_lane_map map{{0.0f, {}}, {0.25f, {}}, {0.5f, {}}, {1.0f, {}}};
        build_lanes(drawn.map, 1, leader, map, 6.0f, threadedFrom);
        return map;
    };
    const formation_lane_map alone = lanes(SIZE_MAX);
    for (int round = 0; round < 4; ++round) {
        const formation_lane_map threaded = lanes(0);
        EXPECT_TRUE(same_lanes(alone, threaded));
        // Two maps of empty lanes would compare equal, so the lanes must also hold points.
        for (const auto& [key, lane] : alone)
            EXPECT_GE(lane.size(), 2u) << key;
    }
}

// A clear box settled with the spans' ends lets straight edges skip their line tests; the lanes stay
// those built without it, over open ground (where the box settles) and across a wall (where it
// cannot).
TEST(FormationPaths, LanesBuiltWithTheClearBoxEqualLanesBuiltWithout) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        bool settles;
    };
    const Case cases[] = {{"open", open_rows(128, 128), true}, {"walled", walled(128, 3), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drawn_map drawn(c.rows, {}, room_always);
        drawn.rebuild_all();
        std::vector<path_element> leader;
        ASSERT_GT(drawn.map.search({10, 12, 0}, {110, 100, 0}, 1, 0, 0, 0, leader), 0);
        formation_lane_map plain{{0.0f, {}}, {0.3f, {}}, {0.7f, {}}, {1.0f, {}}};
        // Copied while the lanes are still empty, so both builds start from the same keys.
        formation_lane_map boxed = plain;
        build_lanes(drawn.map, 1, leader, plain, 6.0f);
        formation_clear_box clear;
        build_lanes(drawn.map, 1, leader, boxed, 6.0f, SIZE_MAX, &clear, int64_t{1} << 20);
        // Area 0 means the box did not settle. Without this check the open case could pass with
        // the shortcut unused, and equal lanes would prove nothing.
        EXPECT_EQ(clear.area() != 0, c.settles);
        EXPECT_TRUE(same_lanes(plain, boxed));
    }
}

// A clear box settles only when every cell in it holds the class: one blocked cell at every place in
// rows of every width up to 80 cells keeps it unsettled, the same box beside the cell settles.
TEST(FormationPaths, AClearBoxSettlesOnlyWhenEveryCellHoldsTheClass) {
    std::vector<std::string> rows = open_rows(200, 64);
    rows[30][90] = '#';
    drawn_map drawn(rows, {}, room_always);
    drawn.rebuild_all();
    // Builds a box from two opposite corners: width columns from x0, and rows 29 to 31, which put
    // the blocked cell's row in the middle.
    const auto settled = [&](int32_t x0, int32_t width) {
        formation_clear_box box;
        box.include(x0, 29);
        box.include(x0 + width - 1, 31);
        box.settle(drawn.map.grid(0), drawn.map.areas(), 1, int64_t{1} << 20);
        return box.area() != 0;
    };
    // Failures are counted and checked once at the end instead of per box, as the loops try more
    // than 3000 boxes.
    int wrong = 0;
    for (int32_t width = 1; width <= 80; ++width) {
        // Starting at 90 - k puts the blocked cell at offset k in the box. Width 3 tries columns
        // 90 to 92, 89 to 91 and 88 to 90, and none of these may settle.
        for (int32_t k = 0; k < width; ++k)
            wrong += settled(90 - k, width) ? 1 : 0;
        // The boxes that end just before or start just after the blocked cell must settle, or a
        // box that settles nowhere would pass. At width 80 they cover columns 91 to 170 and 10 to
        // 89, still inside the map's 200.
        wrong += settled(91, width) ? 0 : 1;
        wrong += settled(90 - width, width) ? 0 : 1;
    }
    EXPECT_EQ(wrong, 0);
}

TEST(FormationPaths, BadInputFailsWithoutReadingPastAnything) {
    std::vector<std::string> rows = open_rows(64, 64);
    // A closed box around (50, 50).
    for (int i = 44; i <= 56; ++i)
        rows[44][i] = rows[56][i] = rows[i][44] = rows[i][56] = '#';
    drawn_map drawn(rows, {}, room_always);
    drawn.rebuild_all();
    formation_move none(0, 16, 80, 80);
    // A move without members reports failure rather than an empty success.
    EXPECT_FALSE(none.run(drawn.map, {400, 400, 0}));
    formation_move boxedIn(3, 16, 10 * 8, 10 * 8);
    // The destination is inside the closed ring and the members are outside, so no leader path
    // exists.
    EXPECT_FALSE(boxedIn.run(drawn.map, {50 * 8, 50 * 8, 0}));
    formation_move lost(3, 16, 10 * 8, 10 * 8);
    // NaN makes ordinary comparisons false and cannot be converted to a cell number, so the
    // destination has to be refused as a whole.
    EXPECT_FALSE(lost.run(drawn.map, {NAN, 50 * 8, 0}));
    // Members split by the box's wall and on both levels still share the most common area.
    formation_move split(3, 16, 10 * 8, 10 * 8);
    // Member 0 is put inside the ring and member 1 on level 1, where this map has no surface
    // drawn. The other seven stay together outside, and the move has to go by their area.
    split.members[0].position = {50 * 8, 50 * 8, 0};
    split.members[1].position.level = 1;
    ASSERT_TRUE(split.run(drawn.map, {30 * 8, 30 * 8, 0}));
    // Starts at 2 because the test claims nothing about the paths of the two strays.
    for (size_t i = 2; i < split.members.size(); ++i)
        EXPECT_FALSE(split.members[i].result.empty()) << i;
}

TEST(FormationPaths, LateralSpanShrinksToTheFreeRoom) {
    drawn_map drawn(walled(96, 4), {}, room_always);
    drawn.rebuild_all();
    // Open ground: the full width, shared evenly.
    const formation_span open = lateral_span(drawn.map, {{20, 20, 0}, path_step_walk, nullptr}, {0, 1}, 8, 1);
    EXPECT_FLOAT_EQ(open.first_width + open.second_width, 8.0f);
    // first lies along the direction and second against it: from row 20 with 4 cells to each side
    // they end at rows 24 and 16.
    EXPECT_EQ(open.first.y - open.second.y, 8);
    // In the gap of the wall the span is held to the gap.
    const formation_span gap = lateral_span(drawn.map, {{40, 31, 0}, path_step_walk, nullptr}, {0, 1}, 8, 1);
    // walled(96, 4) leaves rows 30 to 33 open, and both ends must stay within them although a
    // width of 8 was asked for.
    EXPECT_LE(gap.first.y - gap.second.y, 4);
    EXPECT_GE(gap.second.y, 30);
    EXPECT_LE(gap.first.y, 33);
}

// The span as first written: each ray reads the line stepper's cells i - 1 and i at every step.
formation_span stepped_span(const gpathmap& map, path_cell at, path_point2 n, float width,
                            uint8_t sizeClass) {
    const auto usable = [&](int32_t x, int32_t y) { return map.grid(at.level).get(x, y) >= sizeClass; };
    // One side of the span: step is the length gained per cell, next the index of the cell to test
    // next, and width the length covered so far. A ray closes at a blocked cell, at the end of its
    // line, or once both rays together reach the wanted width.
    struct ray {
        cell_line_stepper stepper;
        float step;
        int64_t next = 1;
        bool open;
        float width = 0.0f;
    };
    const auto make = [](float fx, float fy, float tx, float ty) {
        const auto x0 = static_cast<int32_t>(fx), y0 = static_cast<int32_t>(fy);
        const auto x1 = static_cast<int32_t>(tx), y1 = static_cast<int32_t>(ty);
        const float major = static_cast<float>(std::max(std::abs(x1 - x0), std::abs(y1 - y0)));
        const float minor = static_cast<float>(std::min(std::abs(x1 - x0), std::abs(y1 - y0)));
        cell_line_stepper stepper(x0, y0, x1, y1, false);
        const float step = major > 0.0f ? std::sqrt(1.0f + (minor / major) * (minor / major)) : 1.0f;
        // A line of a single cell has no next cell to test, so its ray starts closed.
        return ray{stepper, step, 1, stepper.count() > 1};
    };
    // Each ray is long enough to supply the whole width alone, in case the other is blocked at
    // once. The 3 cells on top make up for the ends being cut to whole cells.
    const float px = static_cast<float>(at.x), py = static_cast<float>(at.y), reach = width + 3.0f;
    ray first = make(px, py, px + reach * n.x, py + reach * n.y);
    ray second = make(px, py, px - reach * n.x, py - reach * n.y);
    // The rays take turns, one cell each, so the span grows evenly. When one is blocked, the other
    // goes on alone and takes up the width still missing.
    while (first.open || second.open) {
        for (ray* r : {&first, &second}) {
            if (!r->open) continue;
            const cell_line_point a = r->stepper.point(r->next - 1), b = r->stepper.point(r->next);
            // A diagonal step also needs both cells beside it free, so a ray cannot slip between
            // two blocked cells that touch at a corner.
            const bool diagonal = a.x != b.x && a.y != b.y;
            if (!usable(b.x, b.y) || (diagonal && (!usable(a.x, b.y) || !usable(b.x, a.y)))) {
                r->open = false;
            } else {
                r->width += r->step;
                if (++r->next >= r->stepper.count()) r->open = false;
            }
            const float total = first.width + second.width;
            if (total >= width) {
                // The last step may overshoot, so both sides are scaled down to the wanted width:
                // along an axis, a width of 0.5 is passed by the first ray's first step of 1, and
                // the sides become 0.5 and 0. A width of 0 with nothing covered yet skips this, as
                // it would divide 0 by 0.
                if (total > 0.0f) {
                    first.width *= width / total;
                    second.width *= width / total;
                }
                first.open = second.open = false;
                break;
            }
        }
    }
    const auto cell = [](float x, float y) {
        return cell_line_point{static_cast<int32_t>(x), static_cast<int32_t>(y)};
    };
    return {cell(px + first.width * n.x, py + first.width * n.y),
            cell(px - second.width * n.x, py - second.width * n.y), first.width, second.width};
}

// Spans across clutter in every direction, of every width up to 20 cells, match the spans stepped
// cell by cell through the line stepper.
TEST(FormationPaths, LateralSpansMatchSpansSteppedByTheLineStepper) {
    std::mt19937 random(68);
    constexpr int size = 96;
    drawn_map drawn(open_rows(size, size), {}, room_always);
    path_test::draw_walled_clutter(drawn, random, size, 9, 6);
    drawn.rebuild_all();
    int differing = 0, blocked = 0;
    for (int i = 0; i < 3000; ++i) {
        // Start cells lie in 20 to 75 on both axes, which leaves 20 cells, the widest span tried,
        // to each edge of the map.
        const path_cell at{20 + static_cast<int32_t>(random() % (size - 40)),
                           20 + static_cast<int32_t>(random() % (size - 40)), 0};
        // Axis-aligned, diagonal and any other directions.
        const float angle = i % 4 == 0 ? static_cast<float>(random() % 8) * 0.78539816f
                                       : static_cast<float>(random() % 6284) * 0.001f;
        const path_point2 n{std::cos(angle), std::sin(angle)};
        // Widths run from 0 to 20 in halves, so the zero width and widths that end inside a cell
        // are covered too.
        const float width = static_cast<float>(random() % 41) * 0.5f;
        const uint8_t sizeClass = static_cast<uint8_t>(1 + random() % 2);
        const formation_span got =
            lateral_span(drawn.map, {at, path_step_walk, nullptr}, n, width, sizeClass);
        const formation_span want = stepped_span(drawn.map, at, n, width, sizeClass);
        blocked += got.first_width + got.second_width < width ? 1 : 0;
        // Floats are compared exactly: the faster span has to add up and scale its widths so that
        // the same bits come out, not merely close ones.
        differing += got.first.x != want.first.x || got.first.y != want.first.y ||
                             got.second.x != want.second.x || got.second.y != want.second.y ||
                             got.first_width != want.first_width || got.second_width != want.second_width
                         ? 1
                         : 0;
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(blocked, 100); // the clutter cuts many spans short
}

TEST(FormationPaths, PathEndDirectionAndLength) {
    const auto path = [](std::initializer_list<std::pair<int, int>> cells) {
        std::vector<path_element> out;
        for (const auto& [x, y] : cells)
            out.push_back({{x, y, 0}, path_step_walk, nullptr});
        return out;
    };
    // Without a direction to take, the result falls back to (1, 0): for no points, for one point,
    // and for two points on the same cell.
    EXPECT_EQ(path_end_direction(path({})).x, 1.0f);
    EXPECT_EQ(path_end_direction(path({{3, 3}})).x, 1.0f);
    EXPECT_EQ(path_end_direction(path({{3, 3}, {3, 3}})).x, 1.0f);
    // The last stretch decides: (3, 3) to (3, 7) gives (0, 1), although the path as a whole also
    // moves in x.
    const path_point2 d = path_end_direction(path({{0, 0}, {3, 3}, {3, 7}}));
    EXPECT_FLOAT_EQ(d.x, 0.0f);
    EXPECT_FLOAT_EQ(d.y, 1.0f);
    // Lengths are in cells: 5 for the step of 3 by 4, plus 3 for the straight one.
    EXPECT_FLOAT_EQ(path_length(path({{0, 0}, {3, 4}, {3, 7}})), 8.0f);
    EXPECT_FLOAT_EQ(path_length(path({{5, 5}})), 0.0f);
}

// Every member's waypoints of seeded moves over open ground, sparse clutter, walled clutter and clutter
// with platforms, lifts and teleporters, hashed against values recorded from a known-good build: the
// shortcuts of the move must not change a path.
TEST(FormationPaths, SeededMovesKeepTheirRecordedPaths) {
    struct Case {
        const char* name;
        int clutterOneIn;
        int walls;
        bool portals;
        uint64_t expected;
    };
    const Case cases[] = {
        {"open", 0, 0, false, 2995305496530306236ull},
        {"sparse clutter", 80, 0, false, 13573073071747380414ull},
        {"walled clutter", 30, 8, false, 7490788858730168585ull},
        {"lifts and teleporters", 40, 6, true, 10587071026656688896ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorded hashes depend on the exact sequence of draws. The standard fixes what
        // mt19937 returns, and the code takes remainders of it because the library's distributions
        // may differ between implementations. Adding, dropping or reordering a draw, here or in
        // the drawing helpers, changes the moves and so the hashes.
        std::mt19937 random(1067);
        constexpr int size = 160;
        drawn_map drawn(open_rows(size, size), {}, room_always);
        if (c.clutterOneIn > 0) path_test::draw_walled_clutter(drawn, random, size, c.clutterOneIn, c.walls);
        if (c.portals) {
            path_test::add_platforms_with_lifts(drawn, random, size, 4);
            for (uint32_t owner = 100; owner < 106; ++owner) {
                // % and * bind equally and from left to right, so this is 8 + (random() % 158) *
                // 8: a cell from 1 to 158, which keeps the ends off the map's border.
                const auto at = [&] { return static_cast<float>(8 + random() % (size - 2) * 8); };
                // The four draws go into variables first because C++ leaves the order in which
                // call arguments are evaluated open, and the hash needs a fixed one.
                const float ax = at(), ay = at(), bx = at(), by = at();
                drawn.map.add_teleporter(owner, ax, ay, 0, bx, by, 0, 0, 0, static_cast<int32_t>(owner % 4));
            }
        }
        drawn.rebuild_all();
        path_test::value_hash hash;
        int lifts = 0, teleports = 0;
        for (int move = 0; move < 24; ++move) {
            const int n = 2 + static_cast<int>(random() % 7);
            const float x = 160.0f + static_cast<float>(random() % 1000),
                        y = 160.0f + static_cast<float>(random() % 1000);
            // Blocks have 2 to 8 members a side, 12 to 21 units apart, so they reach at most 73.5
            // units from a centre between 160 and 1159. That keeps all members within the map's
            // 1280 units.
            formation_move formation(n, 12.0f + static_cast<float>(random() % 10), x, y);
            // With portals, some moves end on the platforms' level.
            const int32_t level = c.portals ? static_cast<int32_t>(random() % 3 == 0) : 0;
            const path_location to{160.0f + static_cast<float>(random() % 1000),
                                   160.0f + static_cast<float>(random() % 1000), level};
            hash.add(formation.run(drawn.map, to) ? 1 : 0);
            for (const formation_member& m : formation.members) {
                // Hashing the length first marks where one member's path ends, so a waypoint that
                // moved from one member to the next changes the value.
                hash.add(static_cast<int64_t>(m.result.size()));
                for (const path_waypoint& w : m.result) {
                    // The bits of the float are hashed, not a rounded value, so even the smallest
                    // change of a coordinate shows.
                    hash.add(std::bit_cast<int32_t>(w.x));
                    hash.add(std::bit_cast<int32_t>(w.y));
                    // Level and kind share one number, which keeps them apart as long as kinds
                    // stay below 16.
                    hash.add(w.level * 16 + w.kind);
                    // The owner fills the upper 32 bits and the time the lower. The cast to
                    // unsigned keeps a negative time from spreading its sign over the owner's
                    // half.
                    if (c.portals) hash.add(int64_t{w.teleporter_owner} << 32 | uint32_t(w.teleporter_time));
                    lifts += w.kind == path_step_lift;
                    teleports += w.kind == path_step_teleport;
                }
            }
        }
        // The value is printed on a mismatch. A change meant to alter paths needs the new value
        // recorded in the table above; a pure speed-up must leave it as it is.
        EXPECT_EQ(hash.value, c.expected) << hash.value;
        // The portal moves take lifts and teleporters, so those steps are in the hash.
        if (c.portals) {
            EXPECT_TRUE(lifts > 0 && teleports > 0) << lifts << " lifts, " << teleports << " teleports";
        }
    }
}

} // namespace
