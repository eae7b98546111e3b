// The fog-of-war textures and the minimap image: circles, dots and flares in batches at their
// per-draw limits, the records they upload, the frustum marker, and what a redraw leaves alone.
#include "terrain_map_fixture.h"

#include "raster/dds_writer.h"
#include "render/gfx_fog_of_war.h"
#include "render/gfx_fog_textures.h"
#include "render/gfx_minimap.h"
#include "render/gfx_modeled_object.h"
#include "units/g_unit_bi_template.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace {

using Register = std::array<float, 4>;

TEST(FogCircleQuads, SixCornersPerQuadEachWithItsQuadNumber) {
    std::vector<float> vertices(GFXFogCircleVertices * 3);
    GFXFillFogCircleQuads(vertices.data());
    EXPECT_EQ(std::vector<float>(vertices.begin(), vertices.begin() + 18),
              (std::vector<float>{-1, 1, 0, 1, 1, 0, -1, -1, 0, 1, 1, 0, 1, -1, 0, -1, -1, 0}));
    EXPECT_EQ(vertices[3 * 6 * 249 + 2], 249.0f);
    EXPECT_EQ(vertices.back(), 249.0f);
}

TEST(MinimapArea, TheCameraBoundsWidenedWithinTheMap) {
    TestSceneGrids grids(16, 16);
    std::unique_ptr<GFXScene> scene = grids.MakeScene();
    const GFXMinimapArea area = GFXMinimapArea::Of(*scene);
    EXPECT_EQ((std::array<float, 5>{area.x0, area.y0, area.x1, area.y1, area.scale}),
              (std::array<float, 5>{0, 0, 2024, 2024, 4048}));
    EXPECT_EQ(area.ClipX(1012), 0.0f);
    EXPECT_EQ(area.ClipY(1012), 0.0f);
    // Bounds beyond the map's far corner leave an area of no size.
    scene->cameraState.boundsMin = {9500, 9500};
    scene->cameraState.boundsMax = {9800, 9800};
    EXPECT_TRUE(GFXMinimapArea::Of(*scene).Empty());
}

// The map's scene with twins placed into it, its camera above the map.
class FogAndMinimap : public test::TerrainFrame {
protected:
    void SetUp() override {
        TerrainFrame::SetUp();
        StartMap(64, 48);
        view = &MapView();
        view->UpdateFlyCamera(640, 480);
    }
    GFXModeledObject& AddTwin(float x, float y, float groundRadius,
                              const GMapObjectBaseTemplate* kind = nullptr, uint32_t player = 1) {
        auto* twin = view->NewTwin<GFXModeledObject>(++lastId_, kind, 1000.0f);
        twin->matrix[3] = x;
        twin->matrix[7] = y;
        twin->groundRadius = groundRadius;
        twin->playerIndex = player;
        twin->PlaceInSection(*view, x, y);
        return *twin;
    }
    std::vector<const D3D9DrawCall*> Draws(D3DPRIMITIVETYPE type) {
        std::vector<const D3D9DrawCall*> draws;
        for (const D3D9DrawCall& draw : Device().CurrentFrame().Draws())
            if (draw.call == D3D9Call::DrawPrimitive && draw.type == type) draws.push_back(&draw);
        return draws;
    }
    Register VertexRegister(const D3D9DrawCall& draw, size_t at) {
        const auto registers = Device().CurrentFrame().RegistersAt(draw, false);
        return {registers[at][0], registers[at][1], registers[at][2], registers[at][3]};
    }
    std::vector<uint32_t> PrimitiveCounts(D3DPRIMITIVETYPE type) {
        std::vector<uint32_t> counts;
        for (const D3D9DrawCall* draw : Draws(type))
            counts.push_back(draw->primitiveCount);
        return counts;
    }

    GFXScene* view = nullptr;
    // They outlive the twins that name them, which go with the map in the fixture's take-down.
    GUnitBITemplate keep{"Keep"};
    GUnitObjectTemplate rock{"Rock"};

private:
    uint32_t lastId_ = 0;
};

TEST_F(FogAndMinimap, CirclesAreDrawnInBatchesOfTwoHundredAndFifty) {
    // The 2048 x 1536 map is one fog section.
    ASSERT_EQ(view->FogSections().size(), 1u);
    // All in section (1, 1), in list order.
    AddTwin(1000, 600, 100);
    for (int i = 0; i < 249; ++i)
        AddTwin(900, 700, 50);
    AddTwin(700, 700, 0);                                  // no ground radius: no circle
    AddTwin(700, 700, 80).flags |= GFXTwinFlags::Detached; // detached: none either
    view->FinishSectionBounds();
    ForgetCalls();
    GFXDrawFogofWarTextures(*view, modules.fogOfWar, 0.75f);
    // The 250th circle draws at once; the timed revealer below then starts no batch.
    EXPECT_EQ(PrimitiveCounts(D3DPT_TRIANGLELIST), (std::vector<uint32_t>{500}));
    const D3D9DrawCall& full = *Draws(D3DPT_TRIANGLELIST)[0];
    EXPECT_EQ(VertexRegister(full, 0),
              (Register{2.0f * 1000 / 2048 - 1, 1.0f - 2.0f * 600 / 1536, 200.0f / 2048, 200.0f / 1536}));
    const auto listing = test::FrameListing(Device().CurrentFrame(), AllNames());
    EXPECT_NE(std::find(listing.begin(), listing.end(), "clear colour bfbfbfbf"), listing.end());

    // A 251st circle (a revealer) starts a new batch, drawn at the end.
    view->revealers.push_back({1, 1024, 768, 512, 10});
    view->revealers.push_back({1, 1024, 768, 0, 10});
    ForgetCalls();
    GFXDrawFogofWarTextures(*view, modules.fogOfWar, 0.75f);
    EXPECT_EQ(PrimitiveCounts(D3DPT_TRIANGLELIST), (std::vector<uint32_t>{500, 2}));
    EXPECT_EQ(VertexRegister(*Draws(D3DPT_TRIANGLELIST)[1], 0), (Register{0, 0, 0.5f, 1024.0f / 1536}));
}

TEST_F(FogAndMinimap, SectionsTheCameraDoesNotSeeAddNoCircles) {
    AddTwin(1000, 600, 100);
    view->FinishSectionBounds();
    // Looking up, away from the ground.
    view->camera.position = {256.0f, 256.0f, 500.0f};
    view->camera.forward = {0.0f, 0.6f, 0.8f};
    view->UpdateFlyCamera(640, 480);
    ForgetCalls();
    GFXDrawFogofWarTextures(*view, modules.fogOfWar, 0.5f);
    EXPECT_TRUE(Draws(D3DPT_TRIANGLELIST).empty());
    EXPECT_EQ(Device().CurrentFrame().Count(D3D9Call::Clear), 1u) << "the texture is still cleared";
}

TEST_F(FogAndMinimap, AFogTextureWhoseMapLetGoIsStillDrawnAndOneNeverLoadedIsSkipped) {
    AddTwin(1000, 600, 100);
    view->FinishSectionBounds();
    // The map gives its use of the texture back this frame; the scene's view holds its own.
    GTexture* texture = view->FogSections()[0].texture.Get();
    ASSERT_NE(texture, nullptr);
    map->FogSections()[0]->texture.Reset();
    ForgetCalls();
    GFXDrawFogofWarTextures(*view, modules.fogOfWar, 0.75f);
    EXPECT_EQ(PrimitiveCounts(D3DPT_TRIANGLELIST), (std::vector<uint32_t>{2}));
    // A texture without a base (unloaded) is not drawn into.
    texture->base.reset();
    ForgetCalls();
    GFXDrawFogofWarTextures(*view, modules.fogOfWar, 0.75f);
    EXPECT_EQ(Device().CurrentFrame().Count(D3D9Call::SetRenderTarget), 0u);
    EXPECT_TRUE(Draws(D3DPT_TRIANGLELIST).empty());
}

TEST_F(FogAndMinimap, UnitsOfShownPlayersBecomeDotsInBatchesOfTwoHundredAndFortyOne) {
    view->playerShowOnMinimap = {0, 1, 1, 1, 1, 1, 1, 1, 1};
    view->cameraState.boundsMin = {0, 0};
    view->cameraState.boundsMax = {1024, 1024};
    // The area is 0 .. 2024 by 0 .. 1536, scale 3560.
    AddTwin(1012, 768, 0, &keep, 3);
    for (int i = 0; i < 241; ++i)
        AddTwin(100, 100, 0, &keep, 2);
    AddTwin(200, 200, 0, &keep, 0);              // Gaia is not shown
    AddTwin(200, 200, 0, &rock, 2);              // not a unit the minimap shows
    AddTwin(200, 200, 0, &keep, 2).flags |= 0x8; // hidden
    AddTwin(2030, 200, 0, &keep, 2);             // outside the area
    ForgetCalls();
    modules.miniMap.DrawImage(*view);
    // Section (0, 0)'s 241 dots fill the first batch; section (1, 1)'s dot is drawn at the end.
    const std::vector<const D3D9DrawCall*> dots = Draws(D3DPT_POINTLIST);
    ASSERT_EQ(PrimitiveCounts(D3DPT_POINTLIST), (std::vector<uint32_t>{241, 1}));
    EXPECT_EQ(dots[0]->baseVertex, 9);
    const float scale = 2024 + 1536;
    EXPECT_EQ(VertexRegister(*dots[1], 9),
              (Register{4.0f * 1012 / scale - 1, 1 - 4.0f * 768 / scale, 6.0f, 3}));
    EXPECT_EQ(VertexRegister(*dots[1], 0), view->playerMinimapColours[0]);
    // A large unit's dot grows past the least size.
    keep.CollisionRadius = 100.0f;
    ForgetCalls();
    modules.miniMap.DrawImage(*view);
    EXPECT_EQ(VertexRegister(*Draws(D3DPT_POINTLIST)[0], 9)[2], 512.0f * 100.0f / scale);
}

TEST_F(FogAndMinimap, FlaresAreDrawnPerTextureInBatchesOfOneHundredAndTwentyFive) {
    view->cameraState.boundsMin = {0, 0};
    view->cameraState.boundsMax = {1024, 1024};
    GFXFlareList& first = view->minimapFlares.emplace_back();
    first.texture.Set(textures[5]);
    for (int i = 0; i < 126; ++i)
        first.flares.push_back({1, 500, 500, {1.0f, 0.5f, 0.25f}, 12.0f});
    first.flares.push_back({1, 3000, 500, {1, 1, 1}, 12.0f}); // outside the widened area
    GFXFlareList& second = view->minimapFlares.emplace_back();
    second.texture.Set(textures[6]);
    second.flares.push_back({1, 10, 10, {1, 1, 1}, 4.0f});
    ForgetCalls();
    modules.miniMap.DrawImage(*view);
    EXPECT_EQ(PrimitiveCounts(D3DPT_POINTLIST), (std::vector<uint32_t>{125, 1, 1}));
    const D3D9DrawCall& full = *Draws(D3DPT_POINTLIST)[0];
    EXPECT_EQ(full.baseVertex, 0);
    EXPECT_EQ(VertexRegister(full, 1), (Register{1.0f, 0.5f, 0.25f, 1.0f}));
    EXPECT_EQ(full.textures[0], textures[5]->base->DeviceTexture());
    EXPECT_EQ(Draws(D3DPT_POINTLIST)[2]->textures[0], textures[6]->base->DeviceTexture());
}

TEST_F(FogAndMinimap, TheFrustumMarkerIsTurnedByTheCameraAngle) {
    std::filesystem::create_directories("art/minimaps/frustum");
    test::WriteFile("art/minimaps/frustum/1.dds",
                    test::DDSFile(D3DFMT_A8R8G8B8, 32, 16, 1, std::string(2048, 'x')));
    modules.miniMap.TakeDown();
    modules.miniMap.SetUp();
    view->cameraState.boundsMin = {1000, 1000};
    view->cameraState.boundsMax = {1000, 1000};
    view->cameraState.target = {1024, 768, 0};
    view->cameraState.angle = 90.0f;
    ForgetCalls();
    modules.miniMap.DrawImage(*view);
    const std::vector<const D3D9DrawCall*> quads = Draws(D3DPT_TRIANGLESTRIP);
    ASSERT_EQ(quads.size(), 1u);
    // The area is 0 .. 2000 by 0 .. 1536: the target lands at texel (131.072, 128); at 90 degrees A
    // points along -x (32 texels) and B along -y (16 texels). The strip's first corner is c + A/2 + B/2.
    const Register corner = VertexRegister(*quads[0], 1);
    EXPECT_NEAR(corner[0], 2.0f * (131.072f - 16.0f) / 256.0f - 1.0f, 1e-4f);
    EXPECT_NEAR(corner[1], 1.0f - 2.0f * (128.0f - 8.0f) / 256.0f, 1e-4f);
    EXPECT_EQ(corner[2], 0.0f);
    EXPECT_EQ(corner[3], 0.0f);
    EXPECT_EQ(VertexRegister(*quads[0], 5), (Register{0, 0, 0, 0}));
}

TEST_F(FogAndMinimap, AMinimapAreaOfNoSizeIsClearedAndDrawsNothing) {
    view->playerShowOnMinimap[2] = 1;
    AddTwin(100, 100, 0, &keep, 2);
    view->cameraState.boundsMin = {5000, 5000};
    view->cameraState.boundsMax = {6000, 6000};
    ForgetCalls();
    modules.miniMap.DrawImage(*view);
    EXPECT_EQ(Device().CurrentFrame().Count(D3D9Call::Clear), 1u);
    EXPECT_EQ(Device().CurrentFrame().Draws().size(), 0u);
}

// The pre-passes in the frame: after a step the fog textures, a frame later the minimap; a frame
// with neither a step nor a camera move redraws nothing there.
TEST_F(FogAndMinimap, ThePrePassesRunOnlyAfterAStepOrACameraMove) {
    view->fogOfWarOn = 1;
    AddTwin(1000, 600, 100);
    view->FinishSectionBounds();
    const auto counts = [&] {
        FrameOf(*view);
        return std::make_pair(Draws(D3DPT_TRIANGLELIST).size(), PrimitiveCounts(D3DPT_POINTLIST).size());
    };
    view->minimapRedraw = 1;
    // The fog textures in this frame (one circle batch), the minimap image in the next.
    EXPECT_EQ(counts().first, 1u);
    EXPECT_EQ(view->minimapBasePending, 1);
    FrameOf(*view);
    EXPECT_EQ(view->minimapBasePending, 0);
    // The camera stands still and no step came: nothing is redrawn.
    view->cameraState.moved = 0;
    EXPECT_EQ(counts().first, 0u);
    const auto listing = FrameOf(*view);
    EXPECT_EQ(std::count(listing.begin(), listing.end(), "target 0 MiniMapUnitTexture"), 0);
}

} // namespace
