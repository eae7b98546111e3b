// Terrain queries and writers: elevation clamping, the ground-height triangles, standing level, water
// and splatter, including off-map coordinates and layer numbers past the 16 layers.
#include "map_test_support.h"

#include "path/gpathmap.h"
#include "path/path_test_support.h"

#include <cmath>
#include <limits>

namespace map_test {
namespace {

// Reads outside the grid return the nearest edge vertex, each axis being clamped on its own.
TEST_F(MapTest, ElevationLookupsClampIntoTheGrid) {
    const auto map = NewMap(32, 16);
    map->SetElevation(0, 16, 77);
    map->SetElevation(32, 0, -12);
    map->SetElevation(5, 6, 3);
    struct Case {
        int32_t x, y;
        int16_t expected;
    };
    // On this grid of 33 by 17 vertices, (-5, 1000) clamps to (0, 16) and (1000, -3) to (32, 0).
    // The integer extremes must be clamped before any index arithmetic, which would overflow. The
    // last case swaps the coordinates of (5, 6) and catches exchanged axes.
    for (const Case& c : {Case{-5, 1000, 77}, Case{0, 16, 77}, Case{1000, -3, -12},
                          Case{INT32_MIN, INT32_MAX, 77}, Case{5, 6, 3}, Case{6, 5, 0}})
        EXPECT_EQ(map->GetElevation(c.x, c.y), c.expected) << c.x << "," << c.y;
}

// Writers do not clamp as readers do. If they did, a write just past the border would overwrite
// the edge vertex.
TEST_F(MapTest, WritersIgnoreCoordinatesOffTheGrid) {
    const auto map = NewMap(32, 16);
    GWaterRecord water;
    water.surface = 40;
    // Columns run from 0 to 32 and rows from 0 to 16, so 33 and 17 are the first invalid ones. In
    // storage of 33 per row, an unchecked (33, 0) would land on vertex (0, 1).
    for (const auto& [x, y] :
         std::vector<std::pair<int32_t, int32_t>>{{-1, 0}, {0, -1}, {33, 0}, {0, 17}, {INT32_MIN, 5}}) {
        map->SetElevation(x, y, 9);
        map->SetWater(x, y, water);
        map->SetSplatter(x, y, 0, 200);
    }
    // The whole grids are scanned and not just the edges, so a write that wrapped round to another
    // vertex is found too.
    for (int16_t elevation : map->Elevations())
        EXPECT_EQ(elevation, 0);
    for (const GWaterRecord& record : map->WaterRecords())
        EXPECT_FALSE(record.HasWater());
    for (int32_t y = 0; y <= 16; ++y)
        for (int32_t x = 0; x <= 32; ++x)
            EXPECT_EQ(map->GetSplatter(x, y, 0), 0);
    // The last vertex is on the grid.
    map->SetElevation(32, 16, 9);
    EXPECT_EQ(map->GetElevation(32, 16), 9);
}

TEST_F(MapTest, ANewMapHasNoWaterAndNoSplatterWeightAnywhere) {
    const auto map = NewMap(48, 32);
    for (int32_t y = 0; y <= 32; ++y)
        for (int32_t x = 0; x <= 48; ++x) {
            GWaterRecord record;
            map->GetWater(x, y, record);
            EXPECT_EQ(record.surface, -4095);
            EXPECT_FALSE(record.HasWater());
            for (uint32_t layer = 0; layer < 16; ++layer)
                EXPECT_EQ(map->GetSplatter(x, y, layer), 0);
        }
}

// The comparison is strict: a surface must be higher than -4095 to count as water, and lower
// values mean none just as the marker does.
TEST_F(MapTest, WaterReadsNoneAtOrBelowTheMarkerHeight) {
    struct Case {
        int16_t surface;
        bool water;
    };
    for (const Case& c :
         {Case{-4095, false}, Case{-4096, false}, Case{INT16_MIN, false}, Case{-4094, true}, Case{0, true}}) {
        GWaterRecord record;
        record.surface = c.surface;
        EXPECT_EQ(record.HasWater(), c.water) << c.surface;
    }
}

TEST_F(MapTest, SplatterLayersPastTheSixteenthReadZeroAndIgnoreWrites) {
    const auto map = NewMap(32, 16);
    // 16 is the first number past the end; the larger ones would reach further out of the layer
    // data if they were not refused.
    for (uint32_t layer : {16u, 17u, 255u, 1000u}) {
        map->SetSplatter(3, 4, layer, 99);
        EXPECT_EQ(map->GetSplatter(3, 4, layer), 0) << layer;
    }
    // Shows that none of the refused writes spilled into a real layer of the same vertex.
    for (uint32_t layer = 0; layer < 16; ++layer)
        EXPECT_EQ(map->GetSplatter(3, 4, layer), 0) << layer;
    map->SetSplatter(3, 4, 15, 99);
    EXPECT_EQ(map->GetSplatter(3, 4, 15), 99);
    // The coordinate is clamped to (0, 4), whose weight is 0. The read at (-10, -4) below clamps
    // to (0, 0) and returns the 42, so off-map reads are clamped and not simply zero.
    EXPECT_EQ(map->GetSplatter(-10, 4, 15), 0);
    map->SetSplatter(0, 0, 15, 42);
    EXPECT_EQ(map->GetSplatter(-10, -4, 15), 42);
}

// A cell is 32 units wide and split along the line from its (0, 0) corner to its (1, 1) corner.
// The height comes from the plane of the triangle that holds the point.
TEST_F(MapTest, GroundHeightFollowsTheTwoTrianglesOfEachCell) {
    const auto map = NewMap(32, 16);
    // Cell (0, 0): h00 = 0, h10 = 32, h01 = 0, h11 = 32. Cell (1, 0): h00 = h01 = h11 = 32, h10 = 0.
    map->SetElevation(1, 0, 32);
    map->SetElevation(1, 1, 32);
    map->SetElevation(2, 1, 32);
    struct Case {
        float x, y, expected;
    };
    // Point (48, 8) is half way across and a quarter down cell (1, 0): 32 - 32 * 0.5 + 32 * 0.25 =
    // 24, where blending all four corners would give 20. Point (40, 16) lies on the other side of
    // the diagonal, where all three corners are 32. Points off the map take the height at its
    // edge.
    for (const Case& c :
         {Case{16, 8, 16}, Case{8, 16, 8}, Case{10, 10, 10}, Case{0, 0, 0}, Case{31.5f, 0, 31.5f},
          Case{32, 0, 32}, Case{40, 16, 32}, Case{48, 8, 24}, Case{-1.5f, 0, 0}, Case{-100, -100, 0}})
        EXPECT_FLOAT_EQ(map->GetGroundLevel(c.x, c.y), c.expected) << c.x << "," << c.y;
}

// On the diagonal only h00 and h11 count, so the 17 and -40 at the other two corners must not
// show: t = 16 gives 50. The coarse blocks of the ray test are split along the opposite diagonal.
TEST_F(MapTest, OnTheCellDiagonalBothTrianglesAgree) {
    const auto map = NewMap(32, 16);
    map->SetElevation(1, 0, 17);
    map->SetElevation(0, 1, -40);
    map->SetElevation(1, 1, 100);
    for (float t : {0.0f, 5.0f, 16.0f, 31.0f})
        EXPECT_FLOAT_EQ(map->GetGroundLevel(t, t), 100.0f * t / 32.0f) << t;
}

TEST_F(MapTest, GroundContinuesFlatBeyondTheLastVertex) {
    const auto map = NewMap(32, 16);
    // Raising all four vertices of the last cell makes it level, so the result is exactly 64
    // wherever in the cell the clamped point ends up.
    map->SetElevation(32, 16, 64);
    map->SetElevation(31, 16, 64);
    map->SetElevation(32, 15, 64);
    map->SetElevation(31, 15, 64);
    for (float x : {1024.0f, 1100.0f, 1e9f})
        EXPECT_EQ(map->GetGroundLevel(x, 600.0f), 64.0f) << x;
    // Infinities are not clamped like large finite values but give NaN, so callers with unchecked
    // coordinates have to expect it.
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity()})
        EXPECT_TRUE(std::isnan(map->GetGroundLevel(bad, 0.0f))) << bad;
}

TEST_F(MapTest, StandingLevelTakesAWalkMeshAboveTheGroundOnly) {
    const auto map = NewMap(32, 32);
    for (int32_t y = 0; y <= 32; ++y)
        for (int32_t x = 0; x <= 32; ++x)
            map->SetElevation(x, y, 10);
    // The instances are only queued by add_instance. Until apply_queued_changes has run, the
    // standing level would not find them. Each one is given its translation together with the
    // inverse one.
    gpathmap& paths = *map->PathMap();
    // A bridge at 50 over (100 .. 164)^2, and a sunken surface at 2 over (400 .. 464)^2.
    paths.add_instance(1, path_test::translation(100, 100, 50), path_test::translation(-100, -100, -50), 0, 0,
                       path_test::load_mesh(path_test::flat_square(64, 0)));
    paths.add_instance(2, path_test::translation(400, 400, 2), path_test::translation(-400, -400, -2), 0, 0,
                       path_test::load_mesh(path_test::flat_square(64, 0)));
    paths.apply_queued_changes(100, [](gpathmap&, const path_world_rect&) {});
    struct Case {
        GMapLocation location;
        float expected;
    };
    // A location asks for a walk mesh by its level: at the same spot level 1 gives the bridge's 50
    // and level 0 the ground's 10. At (300, 300) there is no mesh, and at (430, 420) the mesh at 2
    // lies under the ground, so both fall back to 10.
    for (const Case& c :
         {Case{{130, 120, 1}, 50}, Case{{130, 120, 0}, 10}, Case{{300, 300, 1}, 10}, Case{{430, 420, 1}, 10}})
        EXPECT_EQ(map->GetStandingLevel(c.location), c.expected)
            << c.location.x << "," << c.location.y << " level " << c.location.walkLevel;
    EXPECT_EQ(map->GetStandingLevel({300, 300, 0}), map->GetGroundLevel(300, 300));
}

} // namespace
} // namespace map_test
