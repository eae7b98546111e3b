// Tests of the area labels: fills, splits and joins, label reuse, exhaustion, links through lifts and
// teleporters, and the connectivity query.
#include "path/cpath_lift.h"
#include "path/cpathmap_areas.h"
#include "path_test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

using path_test::drawn_map;
using path_test::open_rows;

namespace {

bool roomLeft = true;
bool room_test(uint32_t, int32_t) {
    return roomLeft;
}

uint16_t label(const drawn_map& drawn, int x, int y, int level = 0, int sizeClass = 1) {
    return drawn.map.areas().get_label(sizeClass, x, y, level);
}

bool connected(const drawn_map& drawn, path_cell a, path_cell b, uint8_t sizeClass = 1, uint32_t maskLow = 0,
               uint32_t maskHigh = 0) {
    return drawn.map.areas().areas_connected(a, b, sizeClass, maskLow, maskHigh, 0);
}

// A 32 x 32 map split by a wall at column 16, with an optional opening at row 10.
std::vector<std::string> walled(bool opening) {
    std::vector<std::string> rows = open_rows(32, 32);
    for (int y = 0; y < 32; ++y)
        rows[y][16] = '#';
    if (opening) rows[10][16] = '.';
    return rows;
}

} // namespace

TEST(Areas, FirstLabelIsOneAndAWallMakesTwoAreas) {
    drawn_map drawn(walled(false));
    drawn.rebuild_all();
    EXPECT_EQ(label(drawn, 5, 5), 1);
    EXPECT_EQ(label(drawn, 25, 5), 2);
    EXPECT_EQ(label(drawn, 16, 5), 0);
    EXPECT_EQ(label(drawn, 0, 5), 0); // the border ring
    EXPECT_FALSE(connected(drawn, {5, 5, 0}, {25, 5, 0}));
}

TEST(Areas, OpeningTheWallJoinsBothAreasEverywhere) {
    drawn_map drawn(walled(false));
    drawn.rebuild_all();
    drawn.set_ground(16, 10, '.');
    drawn.rebuild(15, 9, 18, 12);
    const uint16_t joined = label(drawn, 15, 10);
    EXPECT_NE(joined, 0);
    for (const auto& [x, y] : {std::pair{1, 1}, {30, 30}, {30, 1}, {1, 30}, {16, 10}})
        EXPECT_EQ(label(drawn, x, y), joined) << x << "," << y;
    EXPECT_TRUE(connected(drawn, {2, 28, 0}, {29, 2, 0}));
}

TEST(Areas, ClosingAPassageKeepsTheFirstScannedPartsLabelAndGivesTheOtherANewOne) {
    drawn_map drawn(walled(true));
    drawn.rebuild_all();
    const uint16_t before = label(drawn, 5, 5);
    ASSERT_EQ(label(drawn, 25, 5), before);
    const uint32_t next = drawn.map.areas().next_label(1);
    drawn.set_ground(16, 10, '#');
    drawn.rebuild(16, 10, 17, 11);
    EXPECT_EQ(label(drawn, 5, 5), before); // the left part is scanned first
    EXPECT_EQ(label(drawn, 25, 5), next);  // no free label: the counter's next number
    EXPECT_EQ(label(drawn, 30, 30), next); // far outside the rectangle too
    // Joining again and splitting again reuses the smallest free label.
    drawn.set_ground(16, 10, '.');
    drawn.rebuild(16, 10, 17, 11);
    EXPECT_EQ(label(drawn, 25, 5), before);
    EXPECT_TRUE(drawn.map.areas().free_labels(1).count(static_cast<uint16_t>(next)));
    drawn.set_ground(16, 10, '#');
    drawn.rebuild(16, 10, 17, 11);
    EXPECT_EQ(label(drawn, 25, 5), next);
}

TEST(Areas, AreaRebuiltWithoutChangeKeepsItsLabel) {
    drawn_map drawn(walled(false));
    drawn.rebuild_all();
    const uint16_t left = label(drawn, 5, 5), right = label(drawn, 25, 5);
    drawn.rebuild(20, 20, 24, 24);
    drawn.rebuild(14, 3, 19, 8);
    drawn.rebuild_all();
    EXPECT_EQ(label(drawn, 5, 5), left);
    EXPECT_EQ(label(drawn, 25, 5), right);
}

TEST(Areas, CellsTouchingOnlyDiagonallyAreDifferentAreas) {
    std::vector<std::string> rows(12, std::string(12, '#'));
    rows[5][5] = '.';
    rows[6][6] = '.';
    drawn_map drawn(rows);
    drawn.rebuild_all();
    EXPECT_NE(label(drawn, 5, 5), 0);
    EXPECT_NE(label(drawn, 6, 6), 0);
    EXPECT_NE(label(drawn, 5, 5), label(drawn, 6, 6));
}

TEST(Areas, NarrowCellsAreOpenOnlyForSmallClasses) {
    std::vector<std::string> rows(12, std::string(12, '#'));
    for (int x = 2; x < 10; ++x)
        rows[6][x] = '.';
    drawn_map drawn(rows);
    drawn.rebuild_all();
    EXPECT_EQ(drawn.map.grid(0).get(5, 6), 1);
    EXPECT_NE(label(drawn, 5, 6, 0, 1), 0);
    EXPECT_EQ(label(drawn, 5, 6, 0, 2), 0);
    EXPECT_FALSE(connected(drawn, {3, 6, 0}, {8, 6, 0}, 2));
    EXPECT_TRUE(connected(drawn, {3, 6, 0}, {8, 6, 0}, 1));
}

TEST(Areas, ConnectivityQueryEdgeCases) {
    drawn_map drawn(walled(false));
    drawn.rebuild_all();
    EXPECT_TRUE(connected(drawn, {5, 5, 0}, {5, 5, 0}));
    EXPECT_FALSE(connected(drawn, {15, 5, 0}, {16, 5, 0})); // blocked goal beside an open start
    EXPECT_FALSE(connected(drawn, {5, 5, 0}, {99, 5, 0}));
    EXPECT_FALSE(connected(drawn, {-1, 5, 0}, {5, 5, 0}));
    EXPECT_FALSE(connected(drawn, {5, 5, 1}, {6, 5, 1})); // nothing on level 1
    EXPECT_EQ(drawn.map.areas().get_label(0, 5, 5, 0), 0);
    EXPECT_EQ(drawn.map.areas().get_label(5, 5, 5, 0), 0);
    EXPECT_EQ(drawn.map.areas().get_label(1, 5, 5, 2), 0);
}

TEST(Areas, LiftJoinsTheGroundAndTheSurfaceWhereItsCellsAreOpen) {
    std::vector<std::string> surface(32, std::string(32, '#'));
    for (int y = 10; y < 20; ++y)
        for (int x = 10; x < 20; ++x)
            surface[y][x] = '.';
    drawn_map drawn(open_rows(32, 32), surface);
    GPathMapChange change(0, 0, 256, 256);
    change.lift_additions.emplace(
        4, std::make_shared<cpath_lift>(path_point2{12, 12.5f}, path_point2{18, 12.5f}, 0x3, 0));
    drawn.map.update_area(change);
    drawn.apply_all();
    const path_cell ground{3, 3, 0}, deck{15, 15, 1};
    EXPECT_TRUE(connected(drawn, ground, deck));
    EXPECT_TRUE(connected(drawn, deck, ground, 1, 0x1));
    EXPECT_FALSE(connected(drawn, ground, deck, 1, 0x4)); // the unit's mask bit is not on the lift
    EXPECT_EQ(drawn.map.areas().links(1).size(), 2u);     // one chain each way
}

TEST(Areas, LiftWhoseMidpointIsBlockedOnALevelJoinsNothing) {
    std::vector<std::string> surface(32, std::string(32, '#'));
    for (int y = 10; y < 20; ++y)
        for (int x = 10; x < 20; ++x)
            surface[y][x] = '.';
    drawn_map drawn(open_rows(32, 32), surface);
    drawn.rebuild_all();
    // Its disc (cells 2 to 6) sticks out of the rectangle, so nothing opens its midpoint on level 1.
    GPathMapChange change(0, 0, 40, 40);
    change.lift_additions.emplace(4,
                                  std::make_shared<cpath_lift>(path_point2{2, 3}, path_point2{6, 3}, 0, 0));
    drawn.map.update_area(change);
    drawn.apply_all();
    EXPECT_EQ(drawn.map.grid(1).get(4, 3), 0);
    EXPECT_FALSE(connected(drawn, {3, 3, 0}, {15, 15, 1}));
    EXPECT_TRUE(drawn.map.areas().links(1).empty());
}

TEST(Areas, LiftWithABlockedMidpointStillJoinsWhereItsOtherCellsAreOpen) {
    std::vector<std::string> ground = open_rows(32, 32), surface(32, std::string(32, '#'));
    for (int y = 10; y < 20; ++y)
        for (int x = 10; x < 20; ++x)
            surface[y][x] = '.';
    ground[12][15] = '#'; // the lift's midpoint cell on the ground
    drawn_map drawn(ground, surface);
    drawn.rebuild_all();
    // The rectangle leaves the lift's disc out, so the rebuild does not open the midpoint again.
    GPathMapChange change(0, 0, 17 * 8, 256);
    change.lift_additions.emplace(
        4, std::make_shared<cpath_lift>(path_point2{12, 12.5f}, path_point2{18, 12.5f}, 0, 0));
    drawn.map.update_area(change);
    drawn.apply_all();
    EXPECT_EQ(drawn.map.grid(0).get(15, 12), 0);
    EXPECT_TRUE(connected(drawn, {3, 3, 0}, {15, 15, 1}));
    std::vector<path_waypoint> path;
    EXPECT_GT(drawn.map.find_path({28, 28, 0}, {15 * 8 + 4, 15 * 8 + 4, 1}, 0, 0, 0, path, 4), 0);
}

class AreaTeleporters : public ::testing::Test {
protected:
    // Five areas side by side, separated by walls at columns 8, 16, 24, 32.
    void SetUp() override {
        roomLeft = true;
        std::vector<std::string> rows = open_rows(41, 12);
        for (int wall : {8, 16, 24, 32})
            for (int y = 0; y < 12; ++y)
                rows[y][wall] = '#';
        drawn = std::make_unique<drawn_map>(rows, std::vector<std::string>{}, room_test);
    }
    // A teleporter from the area of column `from` to the one of column `to`, both at row 5.
    void join(uint32_t owner, int from, int to) {
        drawn->map.add_teleporter(owner, from * 8.0f, 40, 0, to * 8.0f, 40, 0, 0, 0, 0);
    }
    bool reaches(int from, int to) { return connected(*drawn, {from, 7, 0}, {to, 7, 0}); }
    std::unique_ptr<drawn_map> drawn;
};

TEST_F(AreaTeleporters, ChainsOfUpToThreePortalsConnect) {
    join(1, 3, 11);
    join(2, 13, 19);
    join(3, 21, 27);
    join(4, 29, 35);
    drawn->rebuild_all();
    EXPECT_TRUE(reaches(3, 12));
    EXPECT_TRUE(reaches(3, 20));
    EXPECT_TRUE(reaches(3, 28));
    EXPECT_FALSE(reaches(3, 36)); // four teleporters away
    EXPECT_TRUE(reaches(36, 12));
}

TEST_F(AreaTeleporters, TeleporterWithinOneAreaAddsNoLink) {
    join(1, 2, 6);
    drawn->rebuild_all();
    EXPECT_TRUE(drawn->map.areas().links(1).empty());
}

TEST_F(AreaTeleporters, OwnerWithoutRoomFailsAndADestroyedTeleporterPassesUntilLinksAreRebuilt) {
    join(1, 3, 11);
    drawn->rebuild_all();
    roomLeft = false;
    EXPECT_FALSE(reaches(3, 12));
    drawn->map.remove_teleporter(1);
    EXPECT_TRUE(reaches(3, 12)); // the owner is gone: its pass test is skipped
    drawn->rebuild(20, 2, 22, 4);
    EXPECT_FALSE(reaches(3, 12));
}

TEST(Areas, ReleasedLabelsGoToTheFreeSetOfTheirClass) {
    drawn_map drawn(walled(false));
    drawn.rebuild_all();
    cpathmap_areas& areas = const_cast<cpathmap_areas&>(drawn.map.areas());
    areas.release_labels(-10, -10, 20, 20);
    EXPECT_EQ(areas.free_labels(1), (std::set<uint16_t>{1, 2}));
    EXPECT_EQ(areas.free_labels(4), (std::set<uint16_t>{1})); // the right area is within 3 cells of the wall
}

// More areas than labels: every label is handed out once, the rescan finds the one the counter never
// gives (65535), and the last area stays unlabelled instead of crashing.
TEST(Areas, RunningOutOfLabelsLeavesAreasUnlabelled) {
    const int size = 514; // isolated open cells at odd coordinates 1..511: 256 x 256 areas
    std::vector<std::string> rows(size, std::string(size, '#'));
    for (int y = 1; y < 512; y += 2)
        for (int x = 1; x < 512; x += 2)
            rows[y][x] = '.';
    for (bool components : {true, false}) {
        drawn_map drawn(rows);
        drawn.map.set_component_pass(components);
        drawn.rebuild_all();
        EXPECT_EQ(label(drawn, 1, 1), 1);
        EXPECT_EQ(label(drawn, 509, 511), 65535);
        EXPECT_EQ(label(drawn, 511, 511), 0);
        EXPECT_EQ(label(drawn, 511, 511, 0, 2), 0);
        // A rebuild in place keeps every label.
        drawn.rebuild(200, 200, 210, 210);
        EXPECT_EQ(label(drawn, 203, 203), 101 * 256 + 101 + 1);
        EXPECT_EQ(label(drawn, 509, 511), 65535);
    }
}

// The whole-grid component pass must give exactly what the fills give, also after partial rebuilds
// have left free labels behind.
TEST(Areas, ComponentPassMatchesTheFillsOnRandomMaps) {
    std::mt19937 random(11);
    for (int round = 0; round < 6; ++round) {
        const int width = 20 + static_cast<int>(random() % 60), height = 20 + static_cast<int>(random() % 60);
        std::vector<std::string> rows = open_rows(width, height), surface(height, std::string(width, '#'));
        for (auto& row : rows)
            for (char& c : row)
                c = random() % 4 == 0 ? '#' : '.';
        for (auto& row : surface)
            for (char& c : row)
                c = random() % 3 == 0 ? '.' : '#';
        drawn_map fast(rows, surface), fills(rows, surface);
        fills.map.set_component_pass(false);
        for (int step = 0; step < 4; ++step) {
            for (drawn_map* d : {&fast, &fills})
                d->rebuild_all();
            const int x = static_cast<int>(random() % width), y = static_cast<int>(random() % height);
            for (drawn_map* d : {&fast, &fills}) {
                d->set_ground(x, y, d->map.grid(0).get(x, y) ? '#' : '.');
                d->rebuild(x - 2, y - 2, x + 3, y + 3);
            }
        }
        for (drawn_map* d : {&fast, &fills})
            d->rebuild_all();
        for (int sizeClass = 1; sizeClass <= 4; ++sizeClass) {
            EXPECT_EQ(fast.map.areas().free_labels(sizeClass), fills.map.areas().free_labels(sizeClass));
            EXPECT_EQ(fast.map.areas().next_label(sizeClass), fills.map.areas().next_label(sizeClass));
            for (int level = 0; level < 2; ++level)
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x)
                        ASSERT_EQ(label(fast, x, y, level, sizeClass), label(fills, x, y, level, sizeClass))
                            << "round " << round << " class " << sizeClass << " level " << level << " cell "
                            << x << "," << y;
        }
    }
}

TEST(Areas, CellsBeyondTheLastWholeBlockHaveLabelsOfTheirOwn) {
    drawn_map drawn(open_rows(40, 40)); // blocks cover cells 0..31; 32..39 lie beyond
    drawn.rebuild_all();
    EXPECT_NE(label(drawn, 36, 36), 0);
    EXPECT_EQ(label(drawn, 36, 36), label(drawn, 5, 5));
    EXPECT_EQ(label(drawn, 36, 3), label(drawn, 5, 5));
    EXPECT_TRUE(connected(drawn, {38, 38, 0}, {1, 1, 0}));
}

// Rebuilding only the changed rectangle gives the clearance and the areas a full rebuild of the same
// footprints gives (labels may be numbered differently, but they split the cells the same way).
TEST(Areas, PartialRebuildsAgreeWithAFullRebuild) {
    std::mt19937 random(23);
    const int size = 72;
    std::vector<std::string> rows = open_rows(size, size), surface(size, std::string(size, '#'));
    for (auto& row : rows)
        for (char& c : row)
            c = random() % 6 == 0 ? '#' : '.';
    for (auto& row : surface)
        for (char& c : row)
            c = random() % 2 == 0 ? '.' : '#';
    drawn_map incremental(rows, surface);
    incremental.rebuild_all();
    for (int step = 0; step < 25; ++step) {
        const int x = 1 + static_cast<int>(random() % (size - 8)),
                  y = 1 + static_cast<int>(random() % (size - 8));
        const int w = 1 + static_cast<int>(random() % 6), h = 1 + static_cast<int>(random() % 6);
        const char ground = random() % 2 ? '#' : '.', deck = random() % 2 ? '#' : '.';
        for (int cy = y; cy < y + h; ++cy)
            for (int cx = x; cx < x + w; ++cx) {
                rows[cy][cx] = ground;
                surface[cy][cx] = deck;
                incremental.set_ground(cx, cy, ground);
                incremental.set_surface(cx, cy, deck);
            }
        incremental.rebuild(x, y, x + w, y + h);
        drawn_map full(rows, surface);
        full.rebuild_all();
        for (int level = 0; level < 2; ++level)
            ASSERT_EQ(path_test::render(incremental.map.grid(level), 0, 0, size, size),
                      path_test::render(full.map.grid(level), 0, 0, size, size))
                << "step " << step << " level " << level;
        for (int sizeClass = 1; sizeClass <= 4; ++sizeClass) {
            // One label of one map must always meet the same label of the other, on both levels.
            std::map<uint16_t, uint16_t> toFull, toIncremental;
            for (int level = 0; level < 2; ++level)
                for (int cy = 0; cy < size; ++cy)
                    for (int cx = 0; cx < size; ++cx) {
                        const uint16_t a = label(incremental, cx, cy, level, sizeClass);
                        const uint16_t b = label(full, cx, cy, level, sizeClass);
                        ASSERT_EQ(a == 0, b == 0) << "step " << step << " cell " << cx << "," << cy;
                        if (a == 0) continue;
                        ASSERT_EQ(toFull.emplace(a, b).first->second, b)
                            << "step " << step << " class " << sizeClass;
                        ASSERT_EQ(toIncremental.emplace(b, a).first->second, a)
                            << "step " << step << " class " << sizeClass;
                    }
        }
    }
}
