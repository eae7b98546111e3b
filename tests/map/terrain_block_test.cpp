// Terrain render blocks: vertices, section records, drying water, rebuild ranges, block-corner
// heights and the coarse ray test.
#include "map_test_support.h"

#include "raster/g_vertex_buffer.h"
#include "support/memory_reader.h"

#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace map_test {
namespace {

// The vertex of global grid vertex (c, r) inside block (column, row).
GTerrainVertex VertexOf(GAIMap& map, uint32_t column, uint32_t row, uint32_t i, uint32_t j) {
    // The lock is taken anew on each call and released on return, so the vertex comes back as a
    // copy and not as a pointer into the buffer.
    auto lock = map.TerrainVertexBuffer().LockReadOnly();
    const auto* vertices = static_cast<const GTerrainVertex*>(lock.Data());
    // Blocks lie row by row with 17 * 17 = 289 vertices each, and each block holds its own
    // vertices row by row. On a map two blocks wide, grid vertex (20, 5) is i = 4, j = 5 of block
    // (1, 0), at 1 * 289 + 5 * 17 + 4 = 378. Both i and j must stay within 0 to 16, or the index
    // lands on some other vertex or past the end.
    return vertices[(row * map.BlocksAcross() + column) * 289 + j * 17 + i];
}

// Writes elevations only: vertices and section records that are already built keep their old
// values until a rebuild covers them.
void Fill(GAIMap& map, int16_t elevation) {
    // The bounds are inclusive because a map of W by H cells has W + 1 by H + 1 vertices.
    for (int32_t y = 0; y <= static_cast<int32_t>(map.Height()); ++y)
        for (int32_t x = 0; x <= static_cast<int32_t>(map.Width()); ++x)
            map.SetElevation(x, y, elevation);
}

// Covers the whole map in one call, so that water levels borrowed between sections are also worked
// out from a complete set of blocks.
void Rebuild(GAIMap& map) {
    map.RebuildTerrainBlocks(0, 0, static_cast<int32_t>(map.Width()), static_cast<int32_t>(map.Height()));
}

// Only the surface is set. The other fields keep the record's defaults, and the default valueA
// gives an infinite reciprocal, which the drying test below expects.
GWaterRecord Water(int16_t surface) {
    GWaterRecord record;
    record.surface = surface;
    return record;
}

// The 32 by 16 map makes two blocks side by side. The vertex pointer runs through the whole buffer
// without being reset, so the loops check the storage order as well as the values.
TEST_F(MapTest, AFlatDryMapHasUpwardNormalsNoWaterAndNoSplatterWeight) {
    const auto map = NewMap(32, 16);
    Fill(*map, 25);
    Rebuild(*map);
    auto lock = map->TerrainVertexBuffer().LockReadOnly();
    const auto* vertex = static_cast<const GTerrainVertex*>(lock.Data());
    for (uint32_t block = 0; block < 2; ++block)
        for (int32_t j = 0; j < 17; ++j)
            for (int32_t i = 0; i < 17; ++i, ++vertex) {
                // Neighbouring blocks each store their common edge: x = 512 appears as i = 16 of
                // block 0 and again as i = 0 of block 1.
                EXPECT_EQ(vertex->x, (16 * static_cast<int32_t>(block) + i) * 32);
                EXPECT_EQ(vertex->y, j * 32);
                EXPECT_EQ(vertex->height, 25);
                // A vertex without water gets a water height 8 below its ground, here 17, which
                // keeps the water surface under the terrain.
                EXPECT_EQ(vertex->water, 25 - 8);
                EXPECT_EQ(vertex->normal[0], 0.0f);
                EXPECT_EQ(vertex->normal[1], 0.0f);
                EXPECT_EQ(vertex->normal[2], 1.0f);
                // Weights are stored inverted, as 255 - weight, so a layer with no weight reads
                // 255.
                for (uint8_t weight : vertex->splatter)
                    EXPECT_EQ(weight, 255);
            }
    const GFXTerrainSection& section = map->TerrainSections(0).At(1, 0);
    EXPECT_EQ(section.lowest, 25);
    EXPECT_EQ(section.highest, 25);
    // -999 marks a section for which no water level is known. Neither section here has one, so
    // there is nothing to borrow.
    EXPECT_EQ(section.waterLevel, -999.0f);
    EXPECT_FALSE(section.water.used);
    // Block (1, 0) spans x 512 to 1024 and y 0 to 512, so its centre is (768, 256) and its radius
    // on level ground is half the square's diagonal.
    EXPECT_EQ(section.centreX, 768.0f);
    EXPECT_EQ(section.centreY, 256.0f);
    EXPECT_FLOAT_EQ(section.radius, 256.0f * std::sqrt(2.0f));
    for (const GFXTerrainChunk& layer : section.layers)
        EXPECT_FALSE(layer.used);
}

// A plane rising 10 per column and 3 per row gives inner vertices the same differences between
// neighbours, so one inner vertex and one corner are enough to check.
TEST_F(MapTest, NormalsFollowTheSlopeToTheNeighbours) {
    const auto map = NewMap(32, 16);
    for (int32_t y = 0; y <= 16; ++y)
        for (int32_t x = 0; x <= 32; ++x)
            map->SetElevation(x, y, static_cast<int16_t>(10 * x + 3 * y));
    Rebuild(*map);
    // West - east = -20, north - south = -6.
    const float nx = -1280.0f, ny = -384.0f, length = std::sqrt(nx * nx + ny * ny + 4096.0f * 4096.0f);
    // West of (5, 7) lies 40 + 21 = 61 and east 60 + 21 = 81, a difference of -20. The neighbours
    // are 64 units apart, so scaling the normal by 64 * 64 gives x = -20 * 64 = -1280 and z = 4096
    // before it is brought to unit length.
    const GTerrainVertex vertex = VertexOf(*map, 0, 0, 5, 7);
    EXPECT_FLOAT_EQ(vertex.normal[0], nx / length);
    EXPECT_FLOAT_EQ(vertex.normal[1], ny / length);
    EXPECT_FLOAT_EQ(vertex.normal[2], 4096.0f / length);
    // At the map's corner the missing neighbour is the vertex itself: half the difference.
    const GTerrainVertex corner = VertexOf(*map, 0, 0, 0, 0);
    // Dividing by the z part cancels the vector's length, so only the slope is compared: west is
    // the corner's own 0, east is 10, and -10 * 64 = -640.
    EXPECT_FLOAT_EQ(corner.normal[0] / corner.normal[2], -640.0f / 4096.0f);
}

// Three placements are tried: one inner vertex, a whole block at full weight, and a single vertex
// at a block's last corner.
TEST_F(MapTest, SplatterBytesAndLayerRecordsFollowTheWeights) {
    const auto map = NewMap(32, 16);
    map->SetSplatter(5, 7, 3, 200);
    for (int32_t y = 0; y <= 16; ++y)
        for (int32_t x = 16; x <= 32; ++x)
            map->SetSplatter(x, y, 9, 255);
    // Vertex (16, 16) is the last one of block (0, 0), where the sub-cell range has to be clamped
    // at its upper end.
    map->SetSplatter(16, 16, 2, 1);
    Rebuild(*map);
    // The byte is 255 - 200 = 55, and the untouched layer beside it stays at 255.
    EXPECT_EQ(VertexOf(*map, 0, 0, 5, 7).splatter[3], 55);
    EXPECT_EQ(VertexOf(*map, 0, 0, 5, 7).splatter[4], 255);

    const GFXTerrainChunk& spot = map->TerrainSections(0).At(0, 0).layers[3];
    EXPECT_TRUE(spot.used);
    EXPECT_FALSE(spot.fullCover);
    // A block has 16 by 16 sub-cells numbered row * 16 + column. A weighted vertex (i, j) widens
    // the range from sub-cell (i - 1, j - 1) to (i + 1, j + 1), clamped to 0 to 15. For (5, 7)
    // that is (4, 6) to (6, 8), or 100 to 134.
    EXPECT_EQ(spot.lowestSubCell, 6 * 16 + 4);
    EXPECT_EQ(spot.highestSubCell, 8 * 16 + 6);
    // The box holds the weighted vertices themselves, not the sub-cells around them: 5 * 32 = 160
    // and 7 * 32 = 224.
    EXPECT_EQ(spot.minX, 160.0f);
    EXPECT_EQ(spot.maxY, 224.0f);

    const GFXTerrainChunk& cover = map->TerrainSections(0).At(1, 0).layers[9];
    EXPECT_TRUE(cover.used);
    // Full cover needs weight 255 at all 289 vertices of the block, including the edges it shares
    // with others.
    EXPECT_TRUE(cover.fullCover);
    EXPECT_EQ(cover.lowestSubCell, 0);
    EXPECT_EQ(cover.highestSubCell, 255);
    EXPECT_EQ(cover.minX, 512.0f);
    EXPECT_EQ(cover.maxX, 1024.0f);
    EXPECT_FLOAT_EQ(cover.radius, 256.0f * std::sqrt(2.0f));
    // Column 16 is the edge both blocks share.
    EXPECT_TRUE(map->TerrainSections(0).At(0, 0).layers[9].used);
    // The topmost weighted vertex of this block is (16, 0). One step back gives column 15, and row
    // -1 is clamped to 0, so the lowest sub-cell is 15.
    EXPECT_EQ(map->TerrainSections(0).At(0, 0).layers[9].lowestSubCell, 15);

    const GFXTerrainChunk& corner = map->TerrainSections(0).At(0, 0).layers[2];
    // From vertex (16, 16) the step back gives sub-cell (15, 15) and the step forward is clamped
    // to the same one, so both ends are 15 * 16 + 15 = 255.
    EXPECT_EQ(corner.lowestSubCell, 255);
    EXPECT_EQ(corner.highestSubCell, 255);
    // The second section grid receives the layer records too.
    EXPECT_EQ(map->TerrainSections(1).At(1, 0).layers[9].used, true);
}

// A vertex's water is dropped when its surface lies below the vertex's own ground and below that
// of all eight neighbours. One neighbour at or under the surface is enough to keep it.
TEST_F(MapTest, WaterBelowAllItsNeighboursDriesOutAndShoreWaterStays) {
    const auto map = NewMap(32, 16);
    Fill(*map, 20);
    map->SetWater(5, 5, Water(10));  // below all eight neighbours: dried out
    map->SetWater(10, 5, Water(10)); // a neighbour lies at 10 or lower: a shore vertex
    map->SetElevation(11, 6, 10);
    map->SetWater(20, 5, Water(30)); // above its ground
    GWaterRecord tinted = Water(25);
    tinted.colour = 0x123456;
    tinted.valueA = 4;
    tinted.valueB = -8;
    map->SetWater(22, 5, tinted);
    Rebuild(*map);

    GWaterRecord record;
    map->GetWater(5, 5, record);
    // The rebuild writes the drying back into the map's own water record, so a later GetWater no
    // longer returns the surface that was set.
    EXPECT_EQ(record.surface, -4095);
    // The dried vertex takes the dry height, ground 20 less 8.
    EXPECT_EQ(VertexOf(*map, 0, 0, 5, 5).water, 12);
    map->GetWater(10, 5, record);
    EXPECT_EQ(record.surface, 10);
    // The surface stays at 10 although the vertex's own ground is 20, because neighbour (11, 6)
    // was lowered to 10.
    EXPECT_EQ(VertexOf(*map, 0, 0, 10, 5).water, 10);
    EXPECT_EQ(VertexOf(*map, 1, 0, 4, 5).water, 30);
    const GTerrainVertex vertex = VertexOf(*map, 1, 0, 6, 5);
    EXPECT_EQ(vertex.water, 25);
    EXPECT_EQ(vertex.waterColour, 0x123456u);
    // The vertex stores reciprocals, 1 / 4 and 1 / -8, so the sign of the value survives.
    EXPECT_EQ(vertex.inverseValueA, 0.25f);
    EXPECT_EQ(vertex.inverseValueB, -0.125f);
    // This water was made without setting valueA, and the division is carried out all the same,
    // giving infinity.
    EXPECT_TRUE(std::isinf(VertexOf(*map, 1, 0, 4, 5).inverseValueA));

    const GFXTerrainSection& dry = map->TerrainSections(0).At(0, 0);
    // The level is the mean over the vertices that still have water. The dried vertex no longer
    // counts, which leaves the single shore vertex at 10.
    EXPECT_EQ(dry.waterLevel, 10.0f);
    EXPECT_TRUE(dry.water.used);
    const GFXTerrainSection& wet = map->TerrainSections(0).At(1, 0);
    // The mean of the surfaces 30 and 25. The section's highest value takes in water as well as
    // ground, while the lowest is the ground at 20.
    EXPECT_EQ(wet.waterLevel, 27.5f);
    EXPECT_EQ(wet.highest, 30);
    EXPECT_EQ(wet.lowest, 20);
    // The water chunk's box spans the wet vertices only, so it starts at 25 and not at the ground
    // or at the dry height of 12.
    EXPECT_EQ(wet.water.minZ, 25.0f);
    EXPECT_EQ(wet.water.maxZ, 30.0f);
}

// The 4 by 2 sections start with a level only at both ends of the top row. The other six are
// filled with the mean of those neighbours, diagonal ones included, that have a level by then.
TEST_F(MapTest, SectionsWithoutWaterBorrowTheirNeighboursLevels) {
    const auto map = NewMap(64, 32);
    map->SetWater(3, 3, Water(40));
    map->SetWater(60, 3, Water(80));
    Rebuild(*map);
    const GFXTerrainSectionGrid& sections = map->TerrainSections(0);
    EXPECT_EQ(sections.At(0, 0).waterLevel, 40.0f);
    EXPECT_EQ(sections.At(3, 0).waterLevel, 80.0f);
    // One pass, row by row, each filled level seen at once by the sections after it: (1, 0) sees the
    // 40, (2, 0) the 40 just filled and the 80, (1, 1) 40, 40, 60 and the 40 of (0, 1).
    EXPECT_EQ(sections.At(1, 0).waterLevel, 40.0f);
    EXPECT_EQ(sections.At(2, 0).waterLevel, 60.0f);
    // Its neighbours (0, 0) and (1, 0) both hold 40 by now, and (1, 1) is still unset and so left
    // out of the mean.
    EXPECT_EQ(sections.At(0, 1).waterLevel, 40.0f);
    EXPECT_EQ(sections.At(1, 1).waterLevel, 45.0f);
    // The mean of 40, 60, 80 and the 45 just filled at (1, 1) is 225 / 4 = 56.25. Visiting the
    // sections in another order would give other levels.
    EXPECT_EQ(sections.At(2, 1).waterLevel, 56.25f);
    // Both section grids must end with the same levels, borrowed ones included.
    for (uint32_t row = 0; row < 2; ++row)
        for (uint32_t column = 0; column < 4; ++column)
            EXPECT_EQ(map->TerrainSections(1).At(column, row).waterLevel,
                      sections.At(column, row).waterLevel);
}

TEST_F(MapTest, AMapWithoutWaterKeepsEveryLevelUnsetAndTheFillEnds) {
    const auto map = NewMap(48, 32);
    Rebuild(*map);
    // A rebuild of part of the map must also leave the levels unset when there is nothing to
    // borrow.
    map->RebuildTerrainBlocks(0, 0, 17, 17);
    for (uint32_t row = 0; row < 2; ++row)
        for (uint32_t column = 0; column < 3; ++column)
            EXPECT_EQ(map->TerrainSections(1).At(column, row).waterLevel, -999.0f);
    // A grid on its own, without a map, lets the fill be run on levels chosen by hand. It has to
    // be resized before any section is accessed.
    GFXTerrainSectionGrid grid;
    grid.Resize(3, 1);
    grid.FillMissingSectionLevels();
    EXPECT_EQ(grid.At(2, 0).waterLevel, -999.0f);
    // Two neighbours whose mean is the marker itself fill nothing, and the fill still ends.
    grid.At(0, 0).waterLevel = -998.0f;
    // The middle section gets (-998 - 1000) / 2 = -999, which reads as unset again. A fill that
    // repeated until no section was unset would never finish here.
    grid.At(2, 0).waterLevel = -1000.0f;
    grid.FillMissingSectionLevels();
    EXPECT_EQ(grid.At(1, 0).waterLevel, -999.0f);
}

// Flag 1 stands for a used layer and flag 2 for full cover, so 3 means both. The range 255 to 0 is
// the starting state that no weighted vertex has narrowed or widened.
TEST_F(MapTest, LayerChunkFlagsAndSubCellRangesFollowTheWeights) {
    struct Case {
        const char* what;
        // Weights of layer 0 at every vertex of block (0, 0), then at single vertices.
        uint8_t everywhere;
        // Each spot is x, y and weight, written after the uniform fill so that it replaces the
        // fill's value at that vertex.
        std::vector<std::array<int32_t, 3>> spots;
        uint8_t flags;
        uint8_t lowest, highest;
    };
    // A single vertex at 254 is enough to lose full cover. Even a bare vertex leaves the range at
    // 0 to 255, since the range is set by its outermost weighted vertices and says nothing about
    // holes inside it. The first vertex alone reaches sub-cell (1, 1), which is 16 + 1 = 17.
    const Case cases[] = {
        {"no weight anywhere", 0, {}, 0, 255, 0},
        {"full weight everywhere", 255, {}, 3, 0, 255},
        {"full weight but one vertex", 255, {{7, 7, 254}}, 1, 0, 255},
        {"full weight but one bare vertex", 255, {{7, 7, 0}}, 1, 0, 255},
        {"only the first vertex", 0, {{0, 0, 1}}, 1, 0, 17},
        {"only the last vertex", 0, {{16, 16, 255}}, 1, 255, 255},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh map, so no weight is carried over from the case before.
        const auto map = NewMap(16, 16);
        for (int32_t y = 0; y <= 16; ++y)
            for (int32_t x = 0; x <= 16; ++x)
                map->SetSplatter(x, y, 0, c.everywhere);
        for (const auto& spot : c.spots)
            map->SetSplatter(spot[0], spot[1], 0, static_cast<uint8_t>(spot[2]));
        Rebuild(*map);
        const GFXTerrainChunk& chunk = map->TerrainSections(1).At(0, 0).layers[0];
        EXPECT_EQ(chunk.Flags(), c.flags) << c.what;
        EXPECT_EQ(chunk.lowestSubCell, c.lowest) << c.what;
        EXPECT_EQ(chunk.highestSubCell, c.highest) << c.what;
    }
    // A layer no vertex carries keeps the inverted bounds of the build's start, and no centre.
    const auto map = NewMap(16, 16);
    Rebuild(*map);
    const GFXTerrainChunk& bare = map->TerrainSections(0).At(0, 0).layers[5];
    // Minimum above maximum is how an unused chunk's box shows that it is empty. Code that reads
    // the box has to check the used flag first.
    EXPECT_GT(bare.minX, bare.maxX);
    EXPECT_GT(bare.minZ, bare.maxZ);
    EXPECT_EQ(bare.radius, 0.0f);
    // A section no build has touched draws nothing.
    EXPECT_EQ(GFXTerrainChunk().Flags(), 0);
}

// Two separate questions are asked of the same water: whether vertex (8, 8) shows it, and whether
// the block's water chunk counts as full cover.
TEST_F(MapTest, WaterShowsAboveTheMarkerAndCoversOnlyWhenNeverBelowTheGround) {
    struct Case {
        const char* what;
        int16_t ground;
        int16_t surface;
        // The ground of neighbour (9, 8).
        int16_t neighbourGround;
        bool shows;
        // The water chunk's: the deep water around makes it used in every case.
        uint8_t flags;
    };
    // Full cover is lost as soon as a given surface lies under its ground, whether that water is
    // kept as shore or dried out: 19 under 20 gives flag 1 both times. At the marker the surface
    // of -4095 still lies above the ground at -4200, so the cover stays although the vertex shows
    // no water.
    const Case cases[] = {
        {"at the marker", -4200, -4095, -4200, false, 3},
        {"one above the marker", -4200, -4094, -4200, true, 3},
        {"one below the ground, a neighbour below it", 20, 19, 10, true, 1},
        {"one below the ground and every neighbour", 20, 19, 20, false, 1},
        {"all-zero record on level ground", 0, 0, 0, true, 3},
    };
    for (const Case& c : cases) {
        const auto map = NewMap(16, 16);
        Fill(*map, c.ground);
        // This neighbour touches (8, 8) and decides between shore and drying: at 10 it lies below
        // the surface of 19, at 20 it does not.
        map->SetElevation(9, 8, c.neighbourGround);
        for (int32_t y = 0; y <= 16; ++y)
            for (int32_t x = 0; x <= 16; ++x) {
                GWaterRecord record{};
                record.surface = c.surface;
                map->SetWater(x, y, record);
            }
        // Only vertex (8, 8) and its ring decide the case: the rest of the block lies under deep water.
        for (int32_t y = 0; y <= 16; ++y)
            for (int32_t x = 0; x <= 16; ++x)
                if (std::abs(x - 8) > 1 || std::abs(y - 8) > 1) map->SetWater(x, y, Water(5000));
        Rebuild(*map);
        const GTerrainVertex vertex = VertexOf(*map, 0, 0, 8, 8);
        // Hidden water falls back to ground - 8: -4208 in the first case and 12 in the fourth.
        EXPECT_EQ(vertex.water, c.shows ? c.surface : c.ground - 8) << c.what;
        const GFXTerrainSection& section = map->TerrainSections(0).At(0, 0);
        EXPECT_EQ(section.water.Flags(), c.flags) << c.what;
    }
    // The all-zero record's reciprocals are infinite rather than a fault.
    const auto map = NewMap(16, 16);
    // A surface of 0 is well above the marker, so a zeroed record counts as water at height 0 and
    // not as an absence of water.
    map->SetWater(3, 3, GWaterRecord{0, 0, 0, 0});
    Rebuild(*map);
    EXPECT_TRUE(std::isinf(VertexOf(*map, 0, 0, 3, 3).inverseValueA));
    EXPECT_TRUE(std::isinf(VertexOf(*map, 0, 0, 3, 3).inverseValueB));
    EXPECT_EQ(map->TerrainSections(0).At(0, 0).waterLevel, 0.0f);
}

// Vertices keep what was last built, so a height of 0 at an edited position shows that its block
// was left alone. The three edits lie in blocks (0, 0), (1, 0) and (0, 1).
TEST_F(MapTest, ARebuildOfTheFirstCellsTouchesOnlyTheFirstBlock) {
    const auto map = NewMap(32, 32);
    map->SetElevation(5, 5, 70);
    map->SetElevation(20, 5, 70);
    map->SetElevation(5, 20, 70);
    map->RebuildTerrainBlocks(0, 0, 1, 1);
    EXPECT_EQ(VertexOf(*map, 0, 0, 5, 5).height, 70);
    EXPECT_EQ(VertexOf(*map, 1, 0, 4, 5).height, 0);
    EXPECT_EQ(VertexOf(*map, 0, 1, 5, 4).height, 0);
    // Ranges are clamped into the map; an empty range rebuilds nothing.
    map->RebuildTerrainBlocks(-100, 17, -50, 17);
    EXPECT_EQ(VertexOf(*map, 0, 1, 5, 4).height, 0);
    // Here the columns clamp to the full width, and row 17 lies in the second row of blocks. Block
    // (0, 1) therefore picks up its 70, while (1, 0) above stays stale.
    map->RebuildTerrainBlocks(-100, 17, 5000, 17);
    EXPECT_EQ(VertexOf(*map, 0, 1, 5, 4).height, 70);
    EXPECT_EQ(VertexOf(*map, 1, 0, 4, 5).height, 0);
}

TEST_F(MapTest, TheDirtyRectangleIsRebuiltOnceAndEmptied) {
    const auto map = NewMap(32, 32);
    map->SetElevation(20, 20, 70);
    // The rectangle is set by hand and need not contain the edited vertex (20, 20): whole blocks
    // are rebuilt, and cells 18 to 19 lie in block (1, 1).
    map->DirtyTerrainRect = {18, 18, 19, 19};
    map->RebuildDirtyTerrainBlocks();
    EXPECT_EQ(VertexOf(*map, 1, 1, 4, 4).height, 70);
    EXPECT_TRUE(map->DirtyTerrainRect.IsEmpty());
    // The empty rectangle has its minimum at the largest integer and its maximum at the smallest,
    // so taking the minimum and maximum with a first point yields exactly that point.
    EXPECT_EQ(map->DirtyTerrainRect.minX, INT32_MAX);
    EXPECT_EQ(map->DirtyTerrainRect.maxY, INT32_MIN);
    map->SetElevation(20, 20, 5);
    // With the rectangle empty this call does nothing. The vertex keeps 70, which also shows that
    // SetElevation does not itself extend the rectangle.
    map->RebuildDirtyTerrainBlocks();
    EXPECT_EQ(VertexOf(*map, 1, 1, 4, 4).height, 70);
}

// Corners are averaged straight from the elevations, so no block rebuild is needed first.
TEST_F(MapTest, BlockCornersAverageTheVerticesWithinEightCells) {
    const auto map = NewMap(32, 16);
    map->SetElevation(0, 0, 90);
    map->SetElevation(16, 8, 300);
    map->SetElevation(32, 16, -17);
    map->ComputeBlockCornerHeights();
    const std::vector<float>& corners = map->BlockCornerHeights();
    // Two blocks by one have 3 * 2 = 6 corners, stored row by row, so corner (c, r) is at r * 3 +
    // c.
    ASSERT_EQ(corners.size(), 6u);
    // Corner (0, 0): vertices 0-7 by 0-7; corner (1, 0): 8-23 by 0-7; corner (1, 1): 8-23 by 8-16;
    // corner (2, 1): 24-32 by 8-16.
    EXPECT_EQ(corners[0], 90.0f / 64.0f);
    // The 300 at (16, 8) lies exactly eight rows down and belongs to corner (1, 1) only. Each
    // vertex counts towards one corner.
    EXPECT_EQ(corners[1], 0.0f);
    // At the map's border the window is cut short, and the sum is divided by the vertices actually
    // in it: 16 columns by 9 rows here, 9 by 9 for the last corner.
    EXPECT_EQ(corners[4], 300.0f / (16.0f * 9.0f));
    EXPECT_EQ(corners[5], -17.0f / (9.0f * 9.0f));
}

TEST_F(MapTest, TheCoarseRayMeetsTheTriangleThatHoldsItsPoint) {
    const auto map = NewMap(32, 32);
    // Corner (1, 1), the far corner of block (0, 0), averages to 160; the others stay 0.
    for (int32_t y = 8; y < 24; ++y)
        for (int32_t x = 8; x < 24; ++x)
            map->SetElevation(x, y, 160);
    // The ray test works on these averages and not on the vertices, so they have to be computed
    // after the last elevation change.
    map->ComputeBlockCornerHeights();
    ASSERT_EQ(map->BlockCornerHeights()[4], 160.0f);
    struct Case {
        const char* what;
        // Origin x, y, z followed by the direction x, y, z.
        std::array<float, 6> ray;
        std::array<float, 3> expected;
    };
    // A block's two triangles meet on the line from its (512, 0) corner to its (0, 512) corner.
    // Point (100, 100) lies on the flat one. Point (400, 400) lies 800 - 512 = 288 past that line,
    // so the height is 160 * 288 / 512 = 90. A ray that meets no triangle returns its own origin.
    const Case cases[] = {
        {"first triangle", {100, 100, 500, 0, 0, -1}, {100, 100, 0}},
        {"beyond the diagonal", {400, 400, 500, 0, 0, -1}, {400, 400, 160.0f * 288.0f / 512.0f}},
        {"behind the origin", {100, 100, -50, 0, 0, 1}, {100, 100, 0}},
        {"off the map", {-100, 50, 500, 0, 0, -1}, {-100, 50, 500}},
        // Along the ground the flat triangles are parallel; the slopes of blocks (0, 0) and (1, 0) are met
        // at x = 412 and x = 1024, and the nearer along the direction wins.
        {"nearest along the direction", {100, 100, 0, 1, 0, 0}, {412, 100, 0}},
    };
    for (const Case& c : cases) {
        const std::array<float, 3> hit =
            map->RayHitCoarseTerrain(c.ray[0], c.ray[1], c.ray[2], c.ray[3], c.ray[4], c.ray[5]);
        EXPECT_NEAR(hit[0], c.expected[0], 0.01f) << c.what;
        EXPECT_NEAR(hit[1], c.expected[1], 0.01f) << c.what;
        EXPECT_NEAR(hit[2], c.expected[2], 0.01f) << c.what;
    }
}

// The points fall on both sides of the block diagonals: (10, 10) before it, (500, 20) just past it
// since 520 is over 512.
TEST_F(MapTest, OverFlatGroundTheRayMeetsTheGroundHeightWhicheverTriangleItCrosses) {
    const auto map = NewMap(64, 32);
    Fill(*map, 42);
    map->ComputeBlockCornerHeights();
    for (const auto& [x, y] :
         std::vector<std::pair<float, float>>{{10, 10}, {500, 20}, {300, 300}, {1500, 1000}}) {
        // The ray drops 1000 from 1042 to 42 while moving 300 in x and 200 in y, so it lands on
        // (x, y). The direction is not of unit length, and for (10, 10) the origin lies outside
        // the map; neither may matter.
        const auto hit = map->RayHitCoarseTerrain(x - 300, y - 200, 1042, 0.3f, 0.2f, -1.0f);
        EXPECT_NEAR(hit[2], 42.0f, 0.001f) << x << "," << y;
        EXPECT_NEAR(hit[0], x, 0.01f);
        EXPECT_NEAR(hit[1], y, 0.01f);
    }
}

} // namespace
} // namespace map_test

namespace map_test {
namespace {

// Vertices are made on demand. Rebuilding, reading and rejected writes must not bring the buffer
// into being, whether the map was made new or loaded from a stream.
TEST_F(MapTest, AMapNobodyDrawsOrEditsHoldsNoVerticesUntilAsked) {
    const auto made = NewMap(64, 32);
    const auto loaded = GAIMap::CreateFromStream(
        DefaultContext(), 0, std::make_shared<test::MemoryReader>(MapBinBytes("Noise", 48, 32)));
    for (GAIMap* map : {made.get(), loaded.get()}) {
        map->RebuildTerrainBlocks(0, 0, static_cast<int32_t>(map->Width()),
                                  static_cast<int32_t>(map->Height()));
        map->GetElevation(3, 4);
        map->SetElevation(-1, 2, 50);   // off the grid: no write
        map->SetSplatter(2, 2, 16, 50); // no such layer: no write
        // This has to come before the next line, since asking for the buffer creates it.
        EXPECT_FALSE(map->HasTerrainVertexBuffer());
        // 289 vertices per block: 8 blocks of the 64 by 32 map give 2312, and 6 blocks of the 48
        // by 32 map give 1734.
        EXPECT_EQ(map->TerrainVertexBuffer().vertexCount, 289 * map->BlockCount());
        EXPECT_TRUE(map->HasTerrainVertexBuffer());
    }
}

// The eager twin: a map whose vertex buffer exists while every block is built, given the member's grids
// through the writers; the lazy one loads the member and makes its vertices afterwards. Drying water,
// shores and splatter all have to come out the same.
TEST_F(MapTest, VerticesMadeOnFirstUseEqualThoseTheBlockBuildsWrite) {
    const uint32_t width = 48, height = 32, vertices = (width + 1) * (height + 1);
    std::string member = MapBinBytes("Noise", width, height);
    // With 49 * 33 = 1617 vertices, elevations take two bytes each from offset 17, the 16 weight
    // layers follow from 3251 as one run of bytes per layer, and the water records start at 29123.
    const size_t elevationAt = 4 + 5 + 8, splatterAt = elevationAt + 2 * vertices,
                 waterAt = splatterAt + 16 * vertices;
    // Low ground with water over part of it, so some water dries out and some stays.
    for (uint32_t k = 0; k < vertices; ++k) {
        // The subtraction is done unsigned and wraps below 100; the cast brings it back to the
        // intended value between -100 and 99, for example -100 at k = 0.
        const int16_t height16 = static_cast<int16_t>((k * 37) % 200 - 100);
        // The offsets are odd, so the values are copied in and out bytewise instead of through a
        // misaligned pointer.
        std::memcpy(&member[elevationAt + 2 * k], &height16, 2);
        GWaterRecord water;
        std::memcpy(&water, &member[waterAt + sizeof water * k], sizeof water);
        // Every third vertex gets a surface between -60 and 59, against ground from -100 to 99, so
        // water falls both above and below the terrain.
        water.surface = k % 3 ? GWaterRecord::NoWater : static_cast<int16_t>((k * 13) % 120 - 60);
        // A zero is replaced by 1, which keeps both reciprocals in the vertex finite.
        water.valueA = water.valueA ? water.valueA : 1;
        water.valueB = water.valueB ? water.valueB : 1;
        std::memcpy(&member[waterAt + sizeof water * k], &water, sizeof water);
    }

    const auto eager = NewMap(width, height);
    // Asking for the buffer before the first write makes this the eager map: all later writes and
    // builds meet an existing buffer.
    eager->TerrainVertexBuffer();
    for (uint32_t k = 0; k < vertices; ++k) {
        // The member stores vertices row by row, so k = 50 is vertex (1, 1) on this grid of 49
        // columns.
        const int32_t x = static_cast<int32_t>(k % (width + 1)), y = static_cast<int32_t>(k / (width + 1));
        int16_t elevation;
        std::memcpy(&elevation, &member[elevationAt + 2 * k], 2);
        eager->SetElevation(x, y, elevation);
        for (uint32_t layer = 0; layer < 16; ++layer)
            eager->SetSplatter(x, y, layer, static_cast<uint8_t>(member[splatterAt + layer * vertices + k]));
        GWaterRecord water;
        std::memcpy(&water, &member[waterAt + sizeof water * k], sizeof water);
        eager->SetWater(x, y, water);
    }
    eager->RebuildTerrainBlocks(0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height));

    const auto lazy =
        GAIMap::CreateFromStream(DefaultContext(), 0, std::make_shared<test::MemoryReader>(member));
    // The lazy map must still be without vertices here; the lock on the next line is what makes
    // them.
    ASSERT_FALSE(lazy->HasTerrainVertexBuffer());
    auto a = eager->TerrainVertexBuffer().LockReadOnly(), b = lazy->TerrainVertexBuffer().LockReadOnly();
    ASSERT_TRUE(a.Data() && b.Data());
    const auto* eagerVertices = static_cast<const GTerrainVertex*>(a.Data());
    const auto* lazyVertices = static_cast<const GTerrainVertex*>(b.Data());
    int wet = 0;
    for (uint32_t v = 0; v < 289 * eager->BlockCount(); ++v) {
        // All bytes are compared, so normals and reciprocals have to agree bit for bit and not
        // just nearly.
        ASSERT_EQ(std::memcmp(&eagerVertices[v], &lazyVertices[v], sizeof(GTerrainVertex)), 0)
            << "vertex " << v;
        // Counts vertices whose water is not at the dry height, so that the comparison cannot pass
        // on a map without water.
        wet += eagerVertices[v].water != eagerVertices[v].height - 8;
    }
    EXPECT_GT(wet, 0);
    int dried = 0;
    for (int32_t y = 0; y <= static_cast<int32_t>(height); ++y)
        for (int32_t x = 0; x <= static_cast<int32_t>(width); ++x) {
            GWaterRecord kept, loaded;
            eager->GetWater(x, y, kept);
            lazy->GetWater(x, y, loaded);
            EXPECT_EQ(kept.surface, loaded.surface) << x << "," << y;
            GWaterRecord given;
            std::memcpy(&given, &member[waterAt + sizeof given * (size_t(y) * (width + 1) + size_t(x))],
                        sizeof given);
            // Counts water that was in the member but is gone from the loaded map, which proves
            // that drying took place at all.
            dried += given.HasWater() && !loaded.HasWater();
        }
    EXPECT_GT(dried, 0);
}

} // namespace
} // namespace map_test
