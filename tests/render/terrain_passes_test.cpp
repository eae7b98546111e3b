// The terrain's shadow, fog-of-war, water and ground-overlay passes: the lists the culling fills, the
// pairing of neighbouring blocks, the constants each pass uploads and the blocks the cursors touch,
// read from the stand-in device.
#include "terrain_map_fixture.h"

#include "render/gfx_fog_section_view.h"
#include "render/gfx_terrain_frame.h"
#include "render/gfx_terrain_pass_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

namespace {

using Register = std::array<float, 4>;
using BlockDraw = std::pair<int32_t, uint32_t>;

// A looking-glass view-projection: world x, y, z land on clip x, y, z with w = 1.
constexpr std::array<float, 16> Identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Flattens pass entries to (view index, block) pairs so that a whole list can be compared at once.
// An entry without a view shows as 99, a number neither of the two views carries, instead of
// following a null pointer.
std::vector<std::pair<uint32_t, uint32_t>> ViewsAndBlocks(std::span<const GFXViewedBlock> entries) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const GFXViewedBlock& entry : entries)
        out.emplace_back(entry.view ? entry.view->index : 99u, entry.block);
    return out;
}

TEST(TerrainPassLists, SetsAreOrderedByViewThenBlockAndHoldEachEntryOnce) {
    GFXFogSectionView first, second;
    first.index = 0;
    second.index = 1;
    GFXTerrainPassLists lists;
    // The entries arrive out of order, with (6, first) twice and one block without a view, so a
    // single list covers sorting, duplicates and the null view.
    for (auto [block, view] : std::vector<std::pair<uint32_t, const GFXFogSectionView*>>{
             {7, &second}, {6, &first}, {5, &second}, {6, &first}, {3, nullptr}}) {
        lists.AddFogBlock(block, view);
        lists.AddWaterBlock(block, view);
    }
    // The entry without a view sorts before both views, although it prints as 99. Within the
    // second view 5 comes before 7, and the repeated (6, first) appears once.
    const std::vector<std::pair<uint32_t, uint32_t>> expected{{99, 3}, {0, 6}, {1, 5}, {1, 7}};
    EXPECT_EQ(ViewsAndBlocks(lists.Fog()), expected);
    EXPECT_EQ(ViewsAndBlocks(lists.Water()), expected);
    for (uint32_t block : {4u, 1u, 4u})
        lists.AddShadowBlock(block);
    EXPECT_EQ(std::vector<uint32_t>(lists.Shadow().begin(), lists.Shadow().end()),
              (std::vector<uint32_t>{1, 4}));
    // Gives the fourth list an entry too, so that Clear has something to remove from each list
    // checked below.
    lists.AddOverlaySection(2, 1);
    lists.Clear();
    EXPECT_TRUE(lists.Fog().empty() && lists.Water().empty() && lists.Shadow().empty() &&
                lists.Overlay().empty());
}

// The passes on a 4 x 3-section map, called one by one on a frame of its drawn scene.
class TerrainPasses : public test::TerrainFrame {
protected:
    // The 64 x 48 cells make 4 columns and 3 rows of 16-cell blocks, numbered row by row from 0 to
    // 11. The pass object is built from the map's scene, so the map has to exist first.
    void SetUp() override {
        TerrainFrame::SetUp();
        StartMap(64, 48);
        map->RebuildTerrainBlocks(0, 0, 64, 48);
        view = &MapView();
        frame = std::make_unique<GFXTerrainFrame>(*view, modules.terrain, nullptr);
        left.x = 2, left.y = 1, left.width = 2, left.height = 1, left.index = 0;
        // The right view copies the left one's place and size and differs only in its index, so
        // any difference in pairing comes from the views being two, not from their geometry.
        right = left;
        right.index = 1;
    }
    void TearDown() override {
        // The pass object was built on the map's scene and the terrain module, so it goes before
        // the base class destroys the map and takes the device down.
        frame.reset();
        TerrainFrame::TearDown();
    }
    const std::vector<D3D9DrawCall>& Draws() { return Device().CurrentFrame().Draws(); }
    // Reads a vertex constant as recorded for the given draw, so an earlier draw can still be
    // checked after later uploads. RenderState below instead reads the device's current state,
    // which is what the last pass left behind.
    Register VertexRegister(const D3D9DrawCall& draw, size_t at) {
        const auto registers = Device().CurrentFrame().RegistersAt(draw, false);
        return {registers[at][0], registers[at][1], registers[at][2], registers[at][3]};
    }
    IDirect3DPixelShader9* BuiltIn(RasterPixelShader shader) {
        return Raster().builtIns.pixelShaders[shader]->shader;
    }
    DWORD RenderState(D3DRENDERSTATETYPE state) { return Device().State().renderStates[state]; }

    GFXScene* view = nullptr;
    std::unique_ptr<GFXTerrainFrame> frame;
    GFXFogSectionView left, right;
};

TEST_F(TerrainPasses, FogDrawsNeighbouringBlocksOfOneViewTogether) {
    struct Case {
        const char* what;
        std::vector<std::pair<uint32_t, const GFXFogSectionView*>> entries;
        std::vector<BlockDraw> draws;
    };
    // Pairing is greedy from the lowest block: 5, 6, 7 become 5 with 6 (1024 triangles from vertex
    // 5 * 289) and then 7 alone (512). Neighbours are consecutive numbers, not places on the map:
    // 3 ends the first row and 4 starts the second, yet they share a draw. A block without a fog
    // section is skipped.
    const Case cases[] = {
        {"a run of three", {{7, &left}, {5, &left}, {6, &left}}, {{5 * 289, 1024}, {7 * 289, 512}}},
        {"neighbours of two views", {{5, &left}, {6, &right}}, {{5 * 289, 512}, {6 * 289, 512}}},
        {"a run of four", {{1, &left}, {2, &left}, {3, &left}, {4, &left}}, {{289, 1024}, {3 * 289, 1024}}},
        {"no fog section under the block", {{5, nullptr}, {6, &left}}, {{6 * 289, 512}}},
    };
    for (const Case& c : cases) {
        // All cases share one pass object, so entries from the case before would otherwise join
        // this one's runs.
        frame->PassLists().Clear();
        for (auto [block, fogView] : c.entries)
            frame->PassLists().AddFogBlock(block, fogView);
        ForgetCalls();
        frame->DrawFogofWar(Identity, false);
        EXPECT_EQ(BlockDraws(), c.draws) << c.what;
    }
    // The view's texture mapping: world x, y to (x - 512 column) / (512 width), likewise for y.
    ASSERT_FALSE(Draws().empty());
    // With column 2, row 1, width 2 and height 1, x maps to (x - 1024) / 1024 and y to (y - 512) /
    // 512. That gives the scales 1/1024 and 1/512 and the offset -1 on both axes.
    EXPECT_EQ(VertexRegister(Draws().back(), 5), (Register{1.0f / 1024.0f, 1.0f / 512.0f, -1.0f, -1.0f}));
    EXPECT_EQ(VertexRegister(Draws().back(), 0), (Register{1, 0, 0, 0}));
}

TEST_F(TerrainPasses, FogMultipliesTheFrameOrWritesItsValueWithTheMask) {
    frame->PassLists().AddFogBlock(0, &left);
    frame->DrawFogofWar(Identity, false);
    EXPECT_EQ(Draws().back().pixelShader, BuiltIn(PixelTextureOnly));
    EXPECT_EQ(RenderState(D3DRS_ALPHABLENDENABLE), 1u);
    // Source factor zero and destination factor source colour leave frame * fog, so a fog value of
    // 1 keeps the pixel and 0 blackens it.
    EXPECT_EQ(RenderState(D3DRS_SRCBLEND), static_cast<DWORD>(D3DBLEND_ZERO));
    EXPECT_EQ(RenderState(D3DRS_DESTBLEND), static_cast<DWORD>(D3DBLEND_SRCCOLOR));
    EXPECT_EQ(RenderState(D3DRS_ZWRITEENABLE), 0u);
    // The same list is drawn again without a Clear, as drawing does not use up its entries. With
    // the mask flag the value replaces the target instead of blending with it.
    frame->DrawFogofWar(Identity, true);
    EXPECT_EQ(Draws().back().pixelShader, BuiltIn(PixelRedToAll));
    EXPECT_EQ(RenderState(D3DRS_ALPHABLENDENABLE), 0u);
}

TEST_F(TerrainPasses, WaterPairsBlocksWhateverTheirViewsAndUploadsTheEye) {
    for (auto [block, fogView] :
         std::vector<std::pair<uint32_t, const GFXFogSectionView*>>{{5, &left}, {6, &right}, {9, &left}})
        frame->PassLists().AddWaterBlock(block, fogView);
    GTexture* normal = textures[1];
    frame->DrawWater(normal, textures[2], textures[3], Identity, {10.0f, 20.0f, 30.0f});
    // In the set's order: left's 5 and 9, then right's 6; 5 and 9 are no neighbours, 9 and 6 neither.
    EXPECT_EQ(BlockDraws(), (std::vector<BlockDraw>{{5 * 289, 512}, {9 * 289, 512}, {6 * 289, 512}}));
    const D3D9DrawCall& draw = Draws().back();
    EXPECT_EQ(VertexRegister(draw, 4), (Register{10, 20, 30, 0}));
    EXPECT_EQ(VertexRegister(draw, 5), (Register{0.1f, 0, 0, 0}));
    EXPECT_EQ(VertexRegister(draw, 6), (Register{1.0f / 256.0f, 0, 0, 0}));
    EXPECT_EQ(draw.textures[0], normal->base->DeviceTexture());
    EXPECT_EQ(draw.textures[2], textures[3]->base->DeviceTexture());
    // Blocks 5 and 6 now follow each other in the set although their views differ. Water merges
    // them into one draw of 1024 triangles where fog would make two.
    frame->PassLists().Clear();
    frame->PassLists().AddWaterBlock(5, &left);
    frame->PassLists().AddWaterBlock(6, &right);
    ForgetCalls();
    // The second and third textures may be null; the blocks are still drawn.
    frame->DrawWater(normal, nullptr, nullptr, Identity, {0, 0, 0});
    EXPECT_EQ(BlockDraws(), (std::vector<BlockDraw>{{5 * 289, 1024}}));
}

TEST_F(TerrainPasses, ShadowDrawsItsBlocksAscendingIntoDepth) {
    for (uint32_t block : {3u, 0u, 3u, 1u})
        frame->PassLists().AddShadowBlock(block);
    const std::array<Register, 3> rows{Register{1, 2, 3, 4}, Register{5, 6, 7, 8}, Register{9, 10, 11, 12}};
    frame->DrawShadow(rows);
    // The repeated 3 is drawn once. Blocks 0 and 1 are neighbours but stay separate draws of 512
    // triangles, as this pass does not pair.
    EXPECT_EQ(BlockDraws(), (std::vector<BlockDraw>{{0, 512}, {289, 512}, {3 * 289, 512}}));
    const D3D9DrawCall& draw = Draws().back();
    EXPECT_EQ(draw.pixelShader, BuiltIn(PixelTexToDepth));
    EXPECT_EQ(VertexRegister(draw, 1), rows[1]);
    EXPECT_EQ(VertexRegister(draw, 3), (Register{-6.0f, 1.0f, 0.0f, 256.0f}));
    EXPECT_EQ(RenderState(D3DRS_ZWRITEENABLE), 1u);
}

TEST_F(TerrainPasses, TheCircleCursorDrawsTheBlocksItTouches) {
    struct Case {
        const char* what;
        float x, y, radius;
        std::vector<uint32_t> blocks;
    };
    // Near the corner, (10 - 100) / 512 truncates to 0 and so does 110 / 512, leaving block 0.
    // Past the far corner, 4900 / 512 gives column 9, beyond the 4 columns, so no block is
    // touched.
    const Case cases[] = {
        // 900 / 512 and 1100 / 512 truncate to 1 and 2: columns and rows 1 and 2 (rows of 4 blocks).
        {"inside", 1000, 1000, 100, {5, 6, 9, 10}},
        {"near the corner", 10, 10, 100, {0}},
        {"past the far corner", 5000, 5000, 100, {}},
        {"radius 0", 1000, 1000, 0, {}},
        {"disabled", 1000, 1000, -1, {}},
    };
    for (const Case& c : cases) {
        ForgetCalls();
        frame->DrawCursorCircle(Identity, 4, 3, c.radius, true, c.x, c.y);
        std::vector<BlockDraw> expected;
        for (uint32_t block : c.blocks)
            expected.emplace_back(static_cast<int32_t>(block * 289), 512u);
        EXPECT_EQ(BlockDraws(), expected) << c.what;
        if (c.radius <= 0) {
            // Nothing is bound either.
            EXPECT_EQ(Device().CurrentFrame().Count(D3D9Call::SetTexture), 0u) << c.what;
            continue;
        }
        // Without draws there is no last draw to read, and back() on an empty vector is undefined.
        if (c.blocks.empty()) continue;
        // The circle's square starts at its centre minus the radius and is scaled by 1 / (2 *
        // radius). For radius 100 around 1000, x = 900 maps to 0 and x = 1100 to 900 * 0 + 200 *
        // 0.005 = 1.
        EXPECT_EQ(VertexRegister(Draws().back(), 0),
                  (Register{c.x - c.radius, c.y - c.radius, 0.5f / c.radius, 1}))
            << c.what;
        EXPECT_EQ(Draws().back().textures[0], nullptr) << c.what;
    }
}

TEST_F(TerrainPasses, TheRectangleCursorOutlinesItsCellsAlongTheGrid) {
    struct Case {
        const char* what;
        std::array<int32_t, 4> cells;
        uint32_t pieces;
    };
    // Each side takes one piece per cell, so 3 x 1 cells need 2 * 3 + 2 * 1 = 8. A line still
    // counts both of its coinciding sides, and equal corners have no side at all. Far corners are
    // clamped to the map's 64 columns, which also bounds the number of draws.
    const Case cases[] = {
        {"a rectangle", {1, 2, 4, 3}, 2 * 3 + 2 * 1},
        {"corners in any order", {4, 3, 1, 2}, 2 * 3 + 2 * 1},
        {"a vertical line", {2, 1, 2, 5}, 2 * 4},
        {"equal corners", {3, 3, 3, 3}, 0},
        {"far outside the map", {-100000000, 5, 100000000, 5}, 2 * 64},
    };
    for (const Case& c : cases) {
        ForgetCalls();
        frame->DrawRectCursor(*view, Identity, c.cells[0], c.cells[1], c.cells[2], c.cells[3]);
        // Pieces are plain DrawPrimitive calls, which BlockDraws leaves out, so they are counted
        // directly.
        EXPECT_EQ(Device().CurrentFrame().Count(D3D9Call::DrawPrimitive), c.pieces) << c.what;
    }
    // The first piece of a rectangle from cell (1, 2): along grid row 2 from vertex (1, 2) to (2, 2), 8
    // units wide, 4 units over the (flat) ground; the strip visits corners 0, 1, 3, 2.
    ForgetCalls();
    frame->DrawRectCursor(*view, Identity, 1, 2, 4, 3);
    const D3D9DrawCall& first = Draws().front();
    EXPECT_EQ(VertexRegister(first, 0), (Register{1, 1, 1, 1}));
    // A cell is 32 units, so vertex (1, 2) lies at (32, 64) and the 8-unit width runs from 60 to
    // 68 in y.
    EXPECT_EQ(VertexRegister(first, 1), (Register{32, 60, 4, 1}));
    EXPECT_EQ(VertexRegister(first, 2), (Register{64, 60, 4, 1}));
    EXPECT_EQ(VertexRegister(first, 3), (Register{32, 68, 4, 1}));
}

TEST_F(TerrainPasses, ThePathGridOverlaySpansItsSquareOverTheOverlaySections) {
    // Sections are given as column and row: (3, 1) is block 1 * 4 + 3 = 7 and (0, 2) is block 8.
    // Though consecutive, they are drawn one by one.
    frame->PassLists().AddOverlaySection(3, 1);
    frame->PassLists().AddOverlaySection(0, 2);
    frame->DrawPathGridOverlay(Identity, 4, textures[4], 512, 256, 1536, 1280);
    EXPECT_EQ(BlockDraws(), (std::vector<BlockDraw>{{7 * 289, 512}, {8 * 289, 512}}));
    EXPECT_EQ(VertexRegister(Draws().back(), 0), (Register{512, 256, 1.0f / 1024.0f, 1}));
    // Point sampling for the grid's cells, linear again afterwards.
    EXPECT_EQ(Device().State().samplerStates[0][D3DSAMP_MAGFILTER], static_cast<DWORD>(D3DTEXF_LINEAR));
    // Nothing is drawn without a texture, nor when the right edge equals the left one at 512,
    // where the scale 1 / (right - left) would divide by zero.
    for (auto [texture, right] : {std::pair<GTexture*, float>{nullptr, 1536}, {textures[4], 512}}) {
        ForgetCalls();
        frame->DrawPathGridOverlay(Identity, 4, texture, 512, 256, right, 1280);
        EXPECT_TRUE(Draws().empty());
    }
}

// In the frame: the blocks in view go into the fog list (the 4 x 3 blocks as pairs) and, inside the
// overlay's placement, the sections drawn into the overlay sections; the fog pass comes last, in its
// colour form.
TEST_F(TerrainPasses, TheFrameDrawsTheOverlayAndFogOverTheBlocksInView) {
    // Layer 0 everywhere: a section whose terrain shows no layer (and holds nothing else drawn) is not
    // in view for the overlay.
    for (int32_t y = 0; y <= 48; ++y)
        for (int32_t x = 0; x <= 64; ++x)
            map->SetSplatter(x, y, 0, 255);
    // SetUp built the blocks before any splatter was set, so they are rebuilt to take in layer 0.
    map->RebuildTerrainBlocks(0, 0, 64, 48);
    view->fogOfWarOn = 1;
    view->overlayTexture.Set(textures[7]);
    // The placement reaches x = 1000 and y = 600, which fall in column 1 and row 1 of the 512-unit
    // sections, so four sections take the overlay: blocks 0, 1, 4 and 5.
    view->overlayPlacement = {0, 0, 1000, 600};
    const auto listing = FrameOf(*view);
    const auto draws = BlockDraws();
    // Taking the last ten draws needs at least ten. Only the tail is compared because the
    // terrain's own draws come before it.
    ASSERT_GE(draws.size(), 10u);
    // The overlay: sections (0, 0), (1, 0), (0, 1), (1, 1); then the fog pass: six pairs.
    const std::vector<BlockDraw> tail(draws.end() - 10, draws.end());
    EXPECT_EQ(tail, (std::vector<BlockDraw>{{0, 512},
                                            {289, 512},
                                            {4 * 289, 512},
                                            {5 * 289, 512},
                                            {0, 1024},
                                            {2 * 289, 1024},
                                            {4 * 289, 1024},
                                            {6 * 289, 1024},
                                            {8 * 289, 1024},
                                            {10 * 289, 1024}}));
    EXPECT_EQ(Draws().back().pixelShader, BuiltIn(PixelTextureOnly));
    EXPECT_NE(std::find(listing.begin(), listing.end(), "stage 0 splat7"), listing.end());
}

} // namespace
