// The grid build: sizes, blocks, fog sections, view state and the defaults of a new map.
#include "map_test_support.h"

#include "path/gpathmap.h"
#include "raster/g_vertex_buffer.h"
#include "stx/exceptions.h"

#include <vector>

namespace map_test {
namespace {

// Checks what building a map yields: the rounded size, the blocks and fog sections cut from it,
// the refusal of sizes that are too large, and the starting view and defaults. A case here pairs
// the size asked for with the numbers worked out by hand, and the parameterised test compares a
// new map with them. The tests after it build maps of their own, so no state passes between them.
// Sizes round down to a multiple of 16 cells, a block is 16 x 16 cells, and a fog section spans up
// to 16 x 16 blocks.
struct GridCase {
    uint32_t askedWidth, askedHeight;
    uint32_t width, height;
    uint32_t blocksAcross, blocksDown;
    std::vector<GFogofWarSection> fogSections;
};

class MapGrid : public MapTest, public ::testing::WithParamInterface<GridCase> {};

TEST_P(MapGrid, SizesBlocksAndFogSectionsFollowTheRoundedSize) {
    const GridCase& c = GetParam();
    const auto map = NewMap(c.askedWidth, c.askedHeight);
    EXPECT_EQ(map->Width(), c.width);
    EXPECT_EQ(map->Height(), c.height);
    EXPECT_EQ(map->BlocksAcross(), c.blocksAcross);
    EXPECT_EQ(map->BlocksDown(), c.blocksDown);
    EXPECT_EQ(map->BlockCount(), c.blocksAcross * c.blocksDown);
    EXPECT_EQ(map->VertexCount(), (c.width + 1) * (c.height + 1));
    EXPECT_EQ(map->Elevations().size(), map->VertexCount());
    EXPECT_EQ(map->WaterRecords().size(), map->VertexCount());
    // Corners are shared between neighbouring blocks, hence one more than the blocks each way: 6 x
    // 3 blocks have 7 x 4 = 28. The 0 x 0 map still has one corner and one vertex.
    EXPECT_EQ(map->BlockCornerHeights().size(), (c.blocksAcross + 1) * (c.blocksDown + 1));
    EXPECT_EQ(map->WorldWidth(), 32.0f * static_cast<float>(c.width));
    EXPECT_EQ(map->WorldHeight(), 32.0f * static_cast<float>(c.height));
    EXPECT_EQ(map->Cells().size(), map->BlockCount());
    // 289 is 17 x 17: a block of 16 cells has 17 vertices a side and repeats those on its border.
    // A 32 x 16 map thus holds 2 x 289 = 578 here, against 33 x 17 = 561 in VertexCount().
    EXPECT_EQ(map->TerrainVertexBuffer().vertexCount, 289 * map->BlockCount());
    EXPECT_EQ(map->TerrainVertexBuffer().GetStride(), 48u);
    EXPECT_EQ(map->PathMap()->width(), static_cast<int32_t>(c.width * 4));
    EXPECT_EQ(map->PathMap()->height(), static_cast<int32_t>(c.height * 4));
    // Fatal on a mismatch, because the loops below index the map's sections by the expected count.
    ASSERT_EQ(map->FogSections().size(), c.fogSections.size());
    for (size_t k = 0; k < c.fogSections.size(); ++k) {
        const GFogofWarSection& got = *map->FogSections()[k];
        EXPECT_EQ(got.blockX, c.fogSections[k].blockX) << k;
        EXPECT_EQ(got.blockY, c.fogSections[k].blockY) << k;
        EXPECT_EQ(got.blocksAcross, c.fogSections[k].blocksAcross) << k;
        EXPECT_EQ(got.blocksDown, c.fogSections[k].blocksDown) << k;
    }
    // The way back from block to section: the index kept in a block's cell must name a section
    // whose half-open range holds that block. Cells are stored row by row.
    for (uint32_t row = 0; row < c.blocksDown; ++row)
        for (uint32_t column = 0; column < c.blocksAcross; ++column) {
            const GFogofWarSection& section =
                *map->FogSections()[map->Cells()[row * c.blocksAcross + column].fogSectionIndex];
            EXPECT_GE(column, section.blockX);
            EXPECT_LT(column, section.blockX + section.blocksAcross);
            EXPECT_GE(row, section.blockY);
            EXPECT_LT(row, section.blockY + section.blocksDown);
        }
}

// 100 x 60 rounds to 96 x 48, which is 6 x 3 blocks in one section. 1023 rounds to 1008, or 63
// blocks: three sections of 16 and one of 15. A size below 16 rounds to an empty map without
// sections.
INSTANTIATE_TEST_SUITE_P(
    Sizes, MapGrid,
    ::testing::Values(
        GridCase{40, 24, 32, 16, 2, 1, {{0, 0, 2, 1}}}, GridCase{100, 60, 96, 48, 6, 3, {{0, 0, 6, 3}}},
        GridCase{272, 16, 272, 16, 17, 1, {{0, 0, 16, 1}, {16, 0, 1, 1}}},
        GridCase{16, 528, 16, 528, 1, 33, {{0, 0, 1, 16}, {0, 16, 1, 16}, {0, 32, 1, 1}}},
        GridCase{8, 8, 0, 0, 0, 0, {}},
        GridCase{1023, 16, 1008, 16, 63, 1, {{0, 0, 16, 1}, {16, 0, 16, 1}, {32, 0, 16, 1}, {48, 0, 15, 1}}}),
    [](const ::testing::TestParamInfo<GridCase>& info) {
        // GoogleTest needs unique names of letters, digits and underscores, so two cases must not
        // ask for the same size.
        return std::to_string(info.param.askedWidth) + "x" + std::to_string(info.param.askedHeight);
    });

TEST_F(MapTest, TheCellInBlockColumnSixteenOfA272CellMapUsesTheSecondFogSection) {
    const auto map = NewMap(272, 16);
    EXPECT_EQ(map->Cells()[15].fogSectionIndex, 0u);
    EXPECT_EQ(map->Cells()[16].fogSectionIndex, 1u);
}

TEST_F(MapTest, AMapLargerThan1008CellsIsRefusedBeforeAnythingIsAllocated) {
    // 1024 is the first size that no longer rounds down to 1008. The others would pass a check
    // made after wrapping: 0x10000 is 0 in 16 bits, and UINT32_MAX + 1 is 0 in 32.
    for (const auto& [width, height] : std::vector<std::pair<uint32_t, uint32_t>>{
             {1024, 16}, {16, 1024}, {UINT32_MAX, UINT32_MAX}, {0x10000, 16}}) {
        try {
            NewMap(width, height, "Huge");
            ADD_FAILURE() << width << " x " << height;
        } catch (const stx::critical_exception& error) {
            EXPECT_EQ(error.message(), "Map \"Huge\": " + std::to_string(width) + " x " +
                                           std::to_string(height) + " cells is larger than 1008 x 1008");
        }
    }
}

TEST_F(MapTest, ANewMapStartsWithItsDefaultsAndAViewFromTheSettings) {
    const auto map = NewMap(100, 60);
    EXPECT_EQ(map->Name(), "Test");
    // The asked 100 x 60 becomes 96 x 48 cells of 32 units, so the bounds are 3072 x 1536 and the
    // view aims at their middle.
    EXPECT_EQ(map->ViewState.boundsMaxX, 3072.0f);
    EXPECT_EQ(map->ViewState.boundsMaxY, 1536.0f);
    EXPECT_EQ(map->ViewState.targetX, 1536.0f);
    EXPECT_EQ(map->ViewState.targetY, 768.0f);
    EXPECT_EQ(map->ViewState.hover, 1000.0f);
    EXPECT_EQ(map->ViewState.angle, 45.0f);
    // t = (1000 - 300) / 2700 of the way from the zoomed-in pitch to the zoomed-out one.
    const float t = 700.0f / 2700.0f;
    // About 38.9 degrees. The comparison is exact, so a map that blends the two pitches in another
    // order of operations may miss it by a last bit.
    EXPECT_EQ(map->ViewState.pitch, (1.0f - t) * 35.0f + t * 50.0f);
    EXPECT_EQ(map->ViewState.targetChanged + map->ViewState.hoverChanged + map->ViewState.angleChanged +
                  map->ViewState.pitchChanged,
              4);
    EXPECT_EQ(map->MaxFarPlane, 2000.0f);
    EXPECT_EQ(map->MaxShadowDistance, 2000.0f);
    EXPECT_EQ(map->ShadowIntensity, 0.5f);
    EXPECT_EQ(map->SunPitch, 90.0f);
    EXPECT_EQ(map->SceneRefreshPending, 1);
    EXPECT_EQ(map->DirtyTerrainRect.maxX, 1);
    EXPECT_FALSE(map->DirtyTerrainRect.IsEmpty());
    EXPECT_EQ(map->SplatterPalette[1].Stretch, 8.0f);
    EXPECT_FALSE(map->SplatterPalette[1].Texture);
    EXPECT_EQ(map->Sky.SkyColorTexture.Name(), "resource\\gaia\\skydome\\skycolorseta");
    EXPECT_EQ(map->Sky.SkyCloudTexture.Name(), "resource\\gaia\\skydome\\cloudpatternb");
    EXPECT_FALSE(map->Sky.SkySatelliteTexture[0]);
}

TEST_F(MapTest, TheViewAngleIsReducedIntoOneTurnAndTheHoverIntoItsRange) {
    struct Case {
        float hover, angle;
        float expectedHover, expectedAngle;
    };
    // -90 + 360 = 270 and 725 - 2 x 360 = 5, while a full 360 becomes 0. Hovers of 100 and 5000
    // are held to the ends of the range, 300 and 3000.
    for (const Case& c : {Case{100.0f, -90.0f, 300.0f, 270.0f}, Case{5000.0f, 725.0f, 3000.0f, 5.0f},
                          Case{300.0f, 360.0f, 300.0f, 0.0f}}) {
        GMapContext context = DefaultContext();
        context.view.defaultHover = c.hover;
        context.view.defaultAngle = c.angle;
        GAIMap map(context, 0, "", 32, 32);
        EXPECT_EQ(map.ViewState.hover, c.expectedHover) << c.hover;
        EXPECT_EQ(map.ViewState.angle, c.expectedAngle) << c.angle;
    }
}

} // namespace
} // namespace map_test
