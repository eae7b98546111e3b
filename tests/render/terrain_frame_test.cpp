// The terrain's frame lists and splatter passes: the block index buffer, the layer masks, the order
// of the draws and extra draws, the constants they upload, and a frame over a map's terrain read from
// the stand-in device.
#include "terrain_map_fixture.h"

#include "raster/dds_writer.h"
#include "raster/g_index_buffer.h"
#include "raster/raster_resource_bindings.h"
#include "render/gfx_terrain.h"
#include "render/gfx_terrain_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <vector>

namespace {

using Lines = std::vector<std::string>;
using Triple = std::array<int32_t, 3>;

TEST(TerrainIndices, TwoBlocksOfCellTrianglesRowByRow) {
    std::array<uint16_t, GFXTerrainIndexCount> indices{};
    GFXFillTerrainIndices(indices);
    // The first cell, the last two triangles of the first half and the first two of the second.
    EXPECT_EQ(std::vector<uint16_t>(indices.begin(), indices.begin() + 6),
              (std::vector<uint16_t>{0, 1, 18, 0, 18, 17}));
    EXPECT_EQ(std::vector<uint16_t>(indices.begin() + 1530, indices.begin() + 1542),
              (std::vector<uint16_t>{270, 271, 288, 270, 288, 287, 289, 290, 307, 289, 307, 306}));
    EXPECT_EQ(indices[GFXTerrainIndexCount - 1], 288 + 289 - 1);
    for (size_t i = 0; i < 1536; ++i) {
        EXPECT_LT(indices[i], 289) << i;
        EXPECT_EQ(indices[i + 1536], indices[i] + 289) << i;
    }
}

TEST(TerrainLayerMask, OneComponentInTheOrderTheWeightsArrive) {
    struct Case {
        int32_t layer;
        int32_t one; // -1 for none
    };
    for (const Case& c : {Case{0, 2}, Case{1, 1}, Case{2, 0}, Case{3, 3}, Case{4, 6}, Case{6, 4},
                          Case{13, 13}, Case{15, 15}, Case{-1, -1}, Case{16, -1}}) {
        std::array<float, 16> expected{};
        if (c.one >= 0) expected[static_cast<size_t>(c.one)] = 1.0f;
        EXPECT_EQ(GFXTerrainLayerMask(c.layer), expected) << c.layer;
    }
}

TEST(TerrainLightVariant, NoneThreeOrSix) {
    EXPECT_EQ(GFXTerrainLightVariantOf(0), TerrainLightsNone);
    EXPECT_EQ(GFXTerrainLightVariantOf(1), TerrainLightsThree);
    EXPECT_EQ(GFXTerrainLightVariantOf(3), TerrainLightsThree);
    EXPECT_EQ(GFXTerrainLightVariantOf(4), TerrainLightsSix);
    EXPECT_EQ(GFXTerrainLightVariantOf(6), TerrainLightsSix);
}

class TerrainListTest : public ::testing::Test {
protected:
    GFXTerrainList NewList() { return GFXTerrainList({}, 8, nullptr, nullptr, storage); }
    static std::vector<int32_t> Range(int32_t first, int32_t last) {
        std::vector<int32_t> layers;
        for (int32_t l = first; l <= last; ++l)
            layers.push_back(l);
        return layers;
    }
    static std::vector<int32_t> ExtraLayers(const GFXTerrainExtraDraw& extra) {
        std::vector<int32_t> layers;
        for (int32_t l = 0; l < 16; ++l)
            if (extra.layerFlags[static_cast<size_t>(l)]) layers.push_back(l);
        return layers;
    }
    GFXTerrainListStorage storage;
};

TEST_F(TerrainListTest, TheHighestThreeLayersInOneDrawAndTheRestAsExtras) {
    struct Case {
        const char* what;
        std::vector<int32_t> layers;
        Triple first;
        int32_t count;
        std::vector<int32_t> extras;
    };
    const Case cases[] = {
        {"two layers", {2, 7}, {7, 2, -1}, 2, {}},
        {"one layer", {9}, {9, -1, -1}, 1, {}},
        {"five layers", Range(0, 4), {4, 3, 2}, 3, {0, 1}},
        {"all sixteen", Range(0, 15), {15, 14, 13}, 3, Range(0, 12)},
    };
    for (const Case& c : cases) {
        GFXTerrainList list = NewList();
        list.AddBlock(5, c.layers, {}, 12.5f);
        ASSERT_EQ(list.Draws().size(), 1u) << c.what;
        const GFXTerrainDraw& draw = list.Draws()[0];
        EXPECT_EQ(draw.layers, c.first) << c.what;
        EXPECT_EQ(draw.layerCount, c.count) << c.what;
        EXPECT_EQ(draw.block, 5u) << c.what;
        EXPECT_EQ(draw.waterLevel, 12.5f) << c.what;
        EXPECT_EQ(draw.lightCount, 0) << c.what;
        EXPECT_EQ(draw.lights[5].position, (std::array<float, 4>{-1, -1, -1, 0})) << c.what;
        if (c.extras.empty()) {
            EXPECT_TRUE(list.Extras().empty()) << c.what;
        } else {
            ASSERT_EQ(list.Extras().size(), 1u) << c.what;
            EXPECT_EQ(ExtraLayers(list.Extras()[0]), c.extras) << c.what;
        }
        for (int32_t layer : c.layers)
            EXPECT_TRUE(list.HasLayer(static_cast<uint32_t>(layer))) << c.what;
        EXPECT_TRUE(list.Wireframe().empty()) << c.what;
    }
}

TEST_F(TerrainListTest, DrawsAreOrderedByLayerTripleThenBlockAndBareBlocksGoToWireframe) {
    GFXTerrainList list = NewList();
    const std::vector<int32_t> pair{2, 7}, single{7}, triple{1, 2, 7};
    list.AddBlock(9, pair, {}, 0.0f);
    list.AddBlock(3, single, {}, 0.0f);
    list.AddBlock(4, pair, {}, 0.0f);
    list.AddBlock(8, triple, {}, 0.0f);
    list.AddBlock(6, {}, {}, 0.0f);
    list.AddBlock(1, {}, {}, 0.0f);
    std::vector<std::pair<Triple, uint32_t>> order;
    for (const GFXTerrainDraw& draw : list.Draws())
        order.emplace_back(draw.layers, draw.block);
    // (7, -1, -1) < (7, 2, -1) < (7, 2, 1); equal triples by ascending block.
    EXPECT_EQ(order, (std::vector<std::pair<Triple, uint32_t>>{
                         {{7, -1, -1}, 3}, {{7, 2, -1}, 4}, {{7, 2, -1}, 9}, {{7, 2, 1}, 8}}));
    EXPECT_EQ(std::vector<uint32_t>(list.Wireframe().begin(), list.Wireframe().end()),
              (std::vector<uint32_t>{1, 6}));
    // A new frame's list starts empty from the same storage.
    GFXTerrainList next = NewList();
    EXPECT_TRUE(next.Empty());
}

TEST_F(TerrainListTest, LightsAreKeptUpToSix) {
    GFXTerrainList list = NewList();
    std::vector<GFXLightRecord> lights(7);
    for (size_t i = 0; i < lights.size(); ++i)
        lights[i].position = {float(i), 0, 0, 100};
    list.AddBlock(2, std::vector<int32_t>{0}, lights, 0.0f);
    EXPECT_EQ(list.Draws()[0].lightCount, 6);
    EXPECT_EQ(list.Draws()[0].lights[5].position[0], 5.0f);
}

using test::TerrainFrame;

TEST_F(TerrainFrame, TheModuleHoldsOneUseOfTheCursorTextureUntilTakeDown) {
    std::filesystem::create_directories("resource/other");
    test::WriteFile("resource/other/circlecursor.dds",
                    test::DDSFile(D3DFMT_A8R8G8B8, 2, 2, 1, std::string(16, '\x7f')));
    StartDevice();
    GTexture* cursor = modules.terrain.CursorTexture();
    ASSERT_NE(cursor, nullptr);
    const uint32_t held = cursor->useCount;
    GTexture* other = Raster().textureManager.Get("Resource/Other/CircleCursor");
    EXPECT_EQ(other, cursor);
    EXPECT_EQ(cursor->useCount, held + 1);
    modules.terrain.TakeDown();
    EXPECT_EQ(cursor->useCount, held);
    EXPECT_EQ(modules.terrain.CursorTexture(), nullptr);
    EXPECT_EQ(modules.terrain.Indices(), nullptr);
    Raster().textureManager.Release(other);
    EXPECT_EQ(cursor->useCount, held - 1);
    // Set up again for the fixture's take-down.
    modules.terrain.SetUp();
}

TEST_F(TerrainFrame, TheFrameDrawsEveryBlockOfTheMapsTerrain) {
    StartMap(48, 32);
    // Layer 0 everywhere, layer 3 over the second block's ground, layer 9 nowhere.
    for (int32_t y = 0; y <= 32; ++y)
        for (int32_t x = 0; x <= 48; ++x) {
            map->SetSplatter(x, y, 0, 255);
            if (x > 17 && x < 31 && y < 15) map->SetSplatter(x, y, 3, 128);
        }
    map->RebuildTerrainBlocks(0, 0, 48, 32);
    GFXScene& view = MapView();
    const Lines frame = FrameOf(view);
    // Six blocks of 289 vertices, each in one draw; block 1 blends layers 3 and 0.
    std::vector<std::pair<int32_t, uint32_t>> expected;
    for (int32_t block : {0, 2, 3, 4, 5, 1})
        expected.emplace_back(block * 289, 512);
    EXPECT_EQ(BlockDraws(), expected);
    const auto& constants = Device().State().vertexConstants;
    // The last draw (block 1): masks of the third (none), second (layer 0) and first layer (layer 3),
    // then the scale vector from each layer's stretch, at the above-water list's register 8.
    EXPECT_EQ(constants[8], (std::array<float, 4>{0, 0, 0, 0}));
    EXPECT_EQ(constants[12], (std::array<float, 4>{0, 0, 1, 0}));
    EXPECT_EQ(constants[16], (std::array<float, 4>{0, 0, 0, 1}));
    EXPECT_EQ(constants[20], (std::array<float, 4>{1.0f / 128.0f, 1.0f / 32.0f, 0.0f, -1998.0f}));
    // Stage 1 and 2 take the first and second layer's textures of each draw.
    EXPECT_NE(std::find(frame.begin(), frame.end(), "stage 1 splat3"), frame.end());
    EXPECT_NE(std::find(frame.begin(), frame.end(), "stage 2 splat0"), frame.end());
}

TEST_F(TerrainFrame, ExtraLayersAreDrawnFromTwelveDownAfterEveryFirstDraw) {
    StartMap(32, 16);
    for (int32_t y = 0; y <= 16; ++y)
        for (int32_t x = 0; x <= 32; ++x)
            for (uint32_t layer = 0; layer < 5; ++layer)
                map->SetSplatter(x, y, layer, 100);
    map->RebuildTerrainBlocks(0, 0, 32, 16);
    GFXScene& view = MapView();
    FrameOf(view);
    // Both blocks' first draws (layers 4, 3, 2), then layer 1 for both blocks, then layer 0.
    EXPECT_EQ(BlockDraws(), (std::vector<std::pair<int32_t, uint32_t>>{
                                {0, 512}, {289, 512}, {0, 512}, {289, 512}, {0, 512}, {289, 512}}));
    const auto& constants = Device().State().vertexConstants;
    // The last extra draw: layer 0's mask and scale at register 8 + 8.
    EXPECT_EQ(constants[16], (std::array<float, 4>{0, 0, 1, 0}));
    EXPECT_EQ(constants[20], (std::array<float, 4>{1.0f / 32.0f, 0.0f, 0.0f, -1998.0f}));
    const Lines stages = test::FrameListing(Device().CurrentFrame(), AllNames(), {D3D9Call::SetTexture});
    EXPECT_NE(std::find(stages.begin(), stages.end(), "stage 1 splat1"), stages.end());
    const Lines states = test::FrameListing(Device().CurrentFrame(), {}, {D3D9Call::SetRenderState});
    // Blending on for the extra draws: add, source alpha, inverse source alpha.
    EXPECT_NE(std::find(states.begin(), states.end(), "state 27=1"), states.end());
}

TEST_F(TerrainFrame, WaterPutsBlocksIntoTheBelowWaterListAndTheReflection) {
    StartMap(32, 16);
    for (int32_t y = 0; y <= 16; ++y)
        for (int32_t x = 0; x <= 32; ++x) {
            map->SetSplatter(x, y, 0, 255);
            map->SetElevation(x, y, 50);
            // The first block lies wholly under water.
            if (x <= 16) {
                GWaterRecord water;
                water.surface = 80;
                map->SetWater(x, y, water);
            }
        }
    map->RebuildTerrainBlocks(0, 0, 32, 16);
    GFXScene& view = MapView();
    view.waterVisible = 0;
    Set("LocalReflections", true);
    FrameOf(view);
    EXPECT_EQ(view.waterVisible, 1);
    // Below water both blocks (the second shows water at its edge); the reflection sees no layer above
    // the water, at most bare blocks; above water only the second, as the first lies wholly under water;
    // last the water surface over both neighbours in one draw.
    const auto draws = BlockDraws();
    ASSERT_GE(draws.size(), 4u);
    const std::pair<int32_t, uint32_t> first{0, 512}, second{289, 512};
    EXPECT_EQ(draws[0], first);
    EXPECT_EQ(draws[1], second);
    EXPECT_EQ(draws[draws.size() - 2], second);
    EXPECT_EQ(draws.back(), (std::pair<int32_t, uint32_t>{0, 1024}));
    EXPECT_EQ(std::count(draws.begin(), draws.end(), first) + 1,
              std::count(draws.begin(), draws.end(), second));
}

TEST_F(TerrainFrame, AMapWithoutTerrainInViewDrawsNoBlock) {
    StartMap(32, 16);
    map->RebuildTerrainBlocks(0, 0, 32, 16);
    GFXScene& view = MapView();
    // Looking up, away from the ground.
    view.camera.position = {256.0f, 256.0f, 500.0f};
    view.camera.forward = {0.0f, 0.6f, 0.8f};
    FrameOf(view);
    EXPECT_TRUE(BlockDraws().empty());
}

} // namespace
