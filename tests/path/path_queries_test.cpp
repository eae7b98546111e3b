// Tests of the path-map queries: clearance, reachability, nearest free spot, footprint tests, walk
// surface heights and picking.
#include "path/gpathmap.h"
#include "path_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using path_test::drawn_map;
using path_test::flat_square;
using path_test::load_mesh;
using path_test::open_rows;
using path_test::translation;

namespace {

constexpr float nan_value = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// A 64 x 64 map with a wall in column 20 from row 0 to row 49 (open below it) and a closed room
// (walls at rows 54 and 62, columns 40 and 60) in the lower right.
std::vector<std::string> walled_rows() {
    std::vector<std::string> rows = open_rows(64, 64);
    for (int y = 0; y < 50; ++y)
        rows[y][20] = '#';
    for (int x = 40; x <= 60; ++x)
        rows[54][x] = rows[62][x] = '#';
    for (int y = 54; y <= 62; ++y)
        rows[y][40] = rows[y][60] = '#';
    return rows;
}

class PathQueries : public ::testing::Test {
protected:
    void SetUp() override { drawn.rebuild_all(); }
    drawn_map drawn{walled_rows()};
};

path_location at_cell(int x, int y, int level = 0) {
    return {x * 8.0f + 3.0f, y * 8.0f + 5.0f, level};
}

} // namespace

struct clearance_case {
    int x;
    float size;
    bool fits;
};

class HasClearance : public PathQueries, public ::testing::WithParamInterface<clearance_case> {};

TEST_P(HasClearance, CellValueMustReachTheSizeClass) {
    const clearance_case& c = GetParam();
    EXPECT_EQ(drawn.map.has_clearance(at_cell(c.x, 10), c.size), c.fits) << c.x << " " << c.size;
}

// Cells left of the wall in column 20 hold 1 (column 19), 2, 3 and 4 (column 16).
INSTANTIATE_TEST_SUITE_P(Cases, HasClearance,
                         ::testing::Values(clearance_case{19, 0, true}, clearance_case{19, 15.9f, true},
                                           clearance_case{19, 16, false}, clearance_case{18, 16, true},
                                           clearance_case{18, 24, false}, clearance_case{17, 24, true},
                                           clearance_case{17, 32, false}, clearance_case{16, 32, true},
                                           clearance_case{16, 1e9f, true}, clearance_case{19, 256, false},
                                           clearance_case{19, 2048, false},
                                           clearance_case{19, nan_value, true},
                                           clearance_case{20, 0, false}));

TEST_F(PathQueries, ClearanceOutsideTheMapOrOnOtherLevelsIsFalse) {
    EXPECT_FALSE(drawn.map.has_clearance({-100, 80, 0}, 4));
    EXPECT_FALSE(drawn.map.has_clearance({80, 9000, 0}, 4));
    EXPECT_FALSE(drawn.map.has_clearance(at_cell(10, 10, 1), 4)); // no walk mesh
    EXPECT_FALSE(drawn.map.has_clearance(at_cell(10, 10, 2), 4));
    EXPECT_FALSE(drawn.map.has_clearance(at_cell(10, 10, -1), 4));
    EXPECT_FALSE(drawn.map.has_clearance({nan_value, 80, 0}, 4));
}

TEST_F(PathQueries, CanWalkStraightTestsConnectionNotTheLine) {
    EXPECT_TRUE(drawn.map.can_walk_straight(at_cell(10, 10), at_cell(30, 10), 0, 0, 0, 4)); // behind the wall
    EXPECT_FALSE(drawn.map.can_walk_straight(at_cell(10, 10), at_cell(50, 58), 0, 0, 0, 4));  // closed room
    EXPECT_FALSE(drawn.map.can_walk_straight(at_cell(10, 10), at_cell(20, 10), 0, 0, 0, 4));  // blocked end
    EXPECT_FALSE(drawn.map.can_walk_straight(at_cell(10, 10), at_cell(19, 10), 0, 0, 0, 16)); // too big there
    EXPECT_FALSE(drawn.map.can_walk_straight(at_cell(10, 10), at_cell(30, 10, 2), 0, 0, 0, 4));
    EXPECT_FALSE(drawn.map.can_walk_straight(at_cell(10, 10), {infinity, 80, 0}, 0, 0, 0, 4));
}

TEST_F(PathQueries, NearestFreeLeavesAUsableSpotAlone) {
    path_location position{83.5f, 91.25f, 0};
    EXPECT_TRUE(drawn.map.find_nearest_free(position, 4, 64));
    EXPECT_EQ(position.x, 83.5f);
    EXPECT_EQ(position.y, 91.25f);
}

TEST_F(PathQueries, NearestFreeMovesToTheCornerOfTheFoundCell) {
    path_location position = at_cell(20, 10); // in the wall: ring 1, row above, own column blocked, then +1
    EXPECT_TRUE(drawn.map.find_nearest_free(position, 4, 64));
    EXPECT_EQ(position.x, 21 * 8.0f);
    EXPECT_EQ(position.y, 9 * 8.0f);
    EXPECT_EQ(position.level, 0);
}

TEST_F(PathQueries, NearestFreeFailsWithoutAUsableCellInReach) {
    path_location position = at_cell(20, 10);
    EXPECT_FALSE(drawn.map.find_nearest_free(position, 4, 8)); // one ring: nothing tested but the cell
    EXPECT_EQ(position.x, at_cell(20, 10).x);
    EXPECT_FALSE(drawn.map.find_nearest_free(position, 4, -50));
    path_location lost{nan_value, 10, 0};
    EXPECT_FALSE(drawn.map.find_nearest_free(lost, 4, 1e30f));
    path_location far{1e9f, 1e9f, 0};
    EXPECT_FALSE(drawn.map.find_nearest_free(far, 4, 1e6f));
    EXPECT_TRUE(drawn.map.find_nearest_free(far, 4, infinity)); // scans only the rings that meet the map
    EXPECT_LT(far.x, 64 * 8.0f);
    EXPECT_LT(far.y, 64 * 8.0f);
    // From far off on both axes the first ring row on the map is the blocked border; the next row's
    // first usable cell is its second.
    for (const float offMap : {-2e10f, 2e10f}) {
        path_location corner{offMap, offMap, 0};
        EXPECT_TRUE(drawn.map.find_nearest_free(corner, 4, infinity));
        EXPECT_EQ(corner.x, offMap < 0 ? 8.0f : 62 * 8.0f);
        EXPECT_EQ(corner.y, offMap < 0 ? 8.0f : 62 * 8.0f);
    }
    path_location surface = at_cell(10, 10, 1);
    EXPECT_FALSE(drawn.map.find_nearest_free(surface, 4, 1e30f));
}

TEST_F(PathQueries, CircleIgnoresRowsItOnlyGrazes) {
    // Centre (84, 84) radius 7: rows 9 and 11 are reached, but not at their centre lines.
    drawn_map grazed(walled_rows());
    grazed.set_ground(10, 9, '#');
    grazed.set_ground(10, 11, '#');
    grazed.rebuild_all();
    EXPECT_TRUE(grazed.map.is_circle_walkable(84, 84, 0, 7));
    EXPECT_FALSE(grazed.map.is_circle_walkable(84, 84, 0, 8));
    grazed.set_ground(9, 10, '#');
    grazed.rebuild_all();
    EXPECT_FALSE(grazed.map.is_circle_walkable(84, 84, 0, 7));
}

TEST_F(PathQueries, CircleOfRadiusZeroTestsOnlyOnARowCentreLine) {
    drawn_map single(walled_rows());
    single.set_ground(10, 10, '#');
    single.rebuild_all();
    EXPECT_TRUE(single.map.is_circle_walkable(82, 82, 0, 0));  // no row centre on the disc
    EXPECT_FALSE(single.map.is_circle_walkable(82, 84, 0, 0)); // on row 10's centre line
    EXPECT_TRUE(single.map.is_circle_walkable(90, 84, 0, 0));  // cell 11 is passable
}

TEST_F(PathQueries, CircleOutsideTheMapOrWithBadNumbersIsNotWalkable) {
    EXPECT_TRUE(drawn.map.is_circle_walkable(100, 100, 0, 30));
    EXPECT_FALSE(drawn.map.is_circle_walkable(100, 100, 1, 30)); // no walk mesh there
    EXPECT_FALSE(drawn.map.is_circle_walkable(100, 100, 2, 30));
    EXPECT_FALSE(drawn.map.is_circle_walkable(100, 100, -1, 30));
    EXPECT_FALSE(drawn.map.is_circle_walkable(10, 100, 0, 30));     // over the border and beyond
    EXPECT_FALSE(drawn.map.is_circle_walkable(100, 100, 0, 1e30f)); // huge: answered at the first row
    EXPECT_FALSE(drawn.map.is_circle_walkable(nan_value, 100, 0, 30));
    EXPECT_FALSE(drawn.map.is_circle_walkable(100, 100, 0, infinity));
    EXPECT_FALSE(drawn.map.is_circle_walkable(100, 100, 0, nan_value));
}

TEST_F(PathQueries, QuadCellsBetweenTheEdgesMustBePassable) {
    EXPECT_TRUE(drawn.map.is_quad_walkable({100, 100}, {140, 100}, {140, 130}, {100, 130}, 0));
    // A turned rectangle across the wall in column 20 (world x 160 to 168).
    EXPECT_FALSE(drawn.map.is_quad_walkable({150, 100}, {180, 110}, {170, 140}, {140, 130}, 0));
    EXPECT_FALSE(drawn.map.is_quad_walkable({100, 100}, {140, 100}, {140, 130}, {100, 130}, 2));
    EXPECT_FALSE(drawn.map.is_quad_walkable({nan_value, 100}, {140, 100}, {140, 130}, {100, 130}, 0));
    EXPECT_FALSE(
        drawn.map.is_quad_walkable({-1e30f, -1e30f}, {1e30f, -1e30f}, {1e30f, 1e30f}, {-1e30f, 1e30f}, 0));
}

TEST(PathQuery, QuadPastTheRightEdgeFailsAndPastTheLeftIsClamped) {
    // Not yet rebuilt: level 0 is open everywhere, border included.
    gpathmap map(64 * 8, 64 * 8);
    EXPECT_TRUE(map.is_quad_walkable({-40, 100}, {30, 100}, {30, 130}, {-40, 130}, 0));
    EXPECT_FALSE(map.is_quad_walkable({490, 100}, {530, 100}, {530, 130}, {490, 130}, 0));
    EXPECT_TRUE(map.is_quad_walkable({490, 100}, {511, 100}, {511, 130}, {490, 130}, 0));
}

class GroundLevel : public ::testing::Test {
protected:
    void SetUp() override { drawn.rebuild_all(); }
    std::shared_ptr<gpath_mesh_instance> place(uint32_t key, float size, float x, float y, float z) {
        auto instance = drawn.map.add_instance(key, translation(x, y, z), translation(-x, -y, -z), 0, 0,
                                               load_mesh(flat_square(size, 0)));
        drawn.apply_all();
        return instance;
    }
    drawn_map drawn{open_rows(64, 64)};
};

TEST_F(GroundLevel, GroundLevelIsNaNWithoutAWalkSurface) {
    uint32_t key = 99;
    EXPECT_TRUE(std::isnan(drawn.map.get_ground_level(100, 100, 1, key)));
    EXPECT_EQ(key, 0u);
    place(3, 64, 100, 100, 5);
    EXPECT_TRUE(std::isnan(drawn.map.get_ground_level(130, 120, 0, key))); // level 0 never
    EXPECT_TRUE(std::isnan(drawn.map.get_ground_level(130, 120, 2)));
    EXPECT_TRUE(std::isnan(drawn.map.get_ground_level(nan_value, 120, 1)));
    EXPECT_TRUE(std::isnan(drawn.map.get_ground_level(-infinity, 120, 1)));
    EXPECT_EQ(drawn.map.get_ground_level(130, 120, 1, key), 5.0f);
    EXPECT_EQ(key, 3u);
    EXPECT_EQ(drawn.map.get_ground_level_at({130, 120, 1}), 5.0f);
    EXPECT_TRUE(std::isnan(drawn.map.get_ground_level_at({130, 120, 0})));
}

TEST_F(GroundLevel, SurfaceWhoseHomeIsANeighbourBlockIsFound) {
    place(4, 200, 100, 100, 7); // home block (0, 0); covers world 100 to 300
    uint32_t key = 0;
    EXPECT_EQ(drawn.map.get_ground_level(210, 190, 1, key), 7.0f); // in block (1, 1)
    EXPECT_EQ(key, 4u);
}

TEST_F(GroundLevel, HighestSurfaceWinsAndEqualHeightsGoToTheGreaterKey) {
    const auto low = place(9, 64, 100, 100, 2);
    const auto high = place(2, 64, 100, 100, 6);
    const auto twin = place(8, 64, 100, 100, 6);
    uint32_t key = 0;
    EXPECT_EQ(drawn.map.get_ground_level(130, 120, 1, key), 6.0f);
    EXPECT_EQ(key, 8u);
    EXPECT_EQ(drawn.map.get_ground_level(130, 120, 1, key, twin), 6.0f);
    EXPECT_EQ(key, 2u);
    std::weak_ptr<gpath_mesh_instance> expired =
        std::make_shared<gpath_mesh_instance>(8, nullptr, translation(0, 0), translation(0, 0), 0, 0);
    EXPECT_EQ(drawn.map.get_ground_level(130, 120, 1, key, expired), 6.0f);
    EXPECT_EQ(key, 8u);
    drawn.map.remove_instance(twin);
    drawn.map.remove_instance(high);
    drawn.apply_all();
    EXPECT_EQ(drawn.map.get_ground_level(130, 120, 1, key), 2.0f);
    EXPECT_EQ(key, 9u);
}

TEST_F(GroundLevel, RayPicksTheNearestSurfaceOnLevelOne) {
    place(5, 16, 100, 100, 0);
    // Top-down view: screen x = world x / 100, screen y = -world y / 100.
    const path_matrix4 topDown = {0.01f, 0, 0, 0, 0, -0.01f, 0, 0, 0, 0, 0.001f, 0, 0, 0, 0, 1};
    path_location hit{-1, -1, 0};
    float best = 1e9f;
    EXPECT_TRUE(drawn.map.ray_intersect(stx::math::vector3<float>{104, 112, 100}, {0, 0, -1}, {0, 0, -1, 100},
                                        topDown, hit, best, 1.04f, -1.12f));
    EXPECT_EQ(hit.level, 1);
    EXPECT_FLOAT_EQ(hit.x, 104);
    EXPECT_FLOAT_EQ(hit.y, 112);
    EXPECT_FLOAT_EQ(best, 100);
    // Nothing nearer than the best depth: false and the hit untouched.
    hit = {-1, -1, 0};
    EXPECT_FALSE(drawn.map.ray_intersect({104, 112, 100}, {0, 0, -1}, {0, 0, -1, 100}, topDown, hit, best,
                                         1.04f, -1.12f));
    EXPECT_EQ(hit.level, 0);
    best = 1e9f;
    EXPECT_FALSE(drawn.map.ray_intersect({400, 400, 100}, {0, 0, -1}, {0, 0, -1, 100}, topDown, hit, best,
                                         4.0f, -4.0f));
}
