// The render scene: layout, heights, section lookup and the per-step section bounds.
#include "../path/path_test_support.h"
#include "raster/g_texture.h"
#include "raster/raster_state.h"
#include "render/gfx_light_object.h"
#include "render/gfx_sphere_icon.h"
#include "render_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

namespace {

// Fixture for tests that take textures by name, which need a raster state with a texture manager.
// Raster() is used only between create and destroy, so the textures are deleted before the state
// goes.
class SceneTextures : public ::testing::Test {
protected:
    void SetUp() override {
        raster.create();
        Raster().textureManager.SetDeferred(true);
    }
    void TearDown() override {
        Raster().textureManager.DeleteAll();
        raster.destroy();
    }
};

TEST(RenderScene, DerivesItsSizesAndNumbersItsSectionsRowByRow) {
    // A section is 16 by 16 tiles of 32 units, so 3 by 2 sections make 48 by 32 tiles and 1536 by
    // 1024 units. Elevations lie on tile corners, which needs one more per row than there are
    // tiles: 49.
    TestSceneGrids grids(3, 2);
    auto scene = grids.MakeScene();
    EXPECT_EQ(scene->tilesAcross, 48u);
    EXPECT_EQ(scene->tilesDown, 32u);
    EXPECT_EQ(scene->elevationStride, 49u);
    EXPECT_EQ(scene->worldWidth, 1536.0f);
    EXPECT_EQ(scene->worldHeight, 1024.0f);
    ASSERT_EQ(scene->Sections().size(), 6u);
    const GFXSceneSection& section = scene->Section(2, 1);
    EXPECT_EQ(section.x, 2u);
    EXPECT_EQ(section.y, 1u);
    // Row 1 times 3 sections across, plus column 2, gives 5.
    EXPECT_EQ(section.index, 5u);
    EXPECT_EQ(section.scene, scene.get());
    EXPECT_EQ(section.interpolatePending, 1);
}

// Until the first selection arrives the scene holds the summary of an empty one: allied with everyone.
TEST(RenderScene, StartsWithTheSummaryOfAnEmptySelection) {
    TestSceneGrids grids(1, 1);
    auto scene = grids.MakeScene();
    const GSelectionSummary& summary = scene->selectionSummary;
    EXPECT_FALSE(summary.hasSelection);
    for (bool allied : summary.alliedWith)
        EXPECT_TRUE(allied);
    // With nothing selected the masks keep the neutral values of a bitwise OR (0) and a bitwise
    // AND (all ones).
    EXPECT_EQ(summary.includeMask, 0u);
    EXPECT_EQ(summary.excludeMask, 0xFFFFFFFFu);
}

TEST(RenderScene, PaletteAndOverlayTexturesHoldOneUseWhileTheSceneKeepsThem) {
    // Declared outside the inner block so that both textures outlive the scene, which gives its
    // uses back when it is destroyed.
    GTexture rock{1, "rock"}, grid{2, "grid"};
    {
        TestSceneGrids grids(1, 1);
        auto scene = grids.MakeScene();
        scene->splatterTextures[3].texture.Set(&rock);
        // The same texture in a second slot counts as a second use, and clearing one slot gives
        // back just that one.
        scene->splatterTextures[4].texture.Set(&rock);
        scene->overlayTexture.Set(&grid);
        EXPECT_EQ(rock.useCount, 2u);
        EXPECT_EQ(grid.useCount, 1u);
        scene->splatterTextures[4].texture.Set(nullptr);
        EXPECT_EQ(rock.useCount, 1u);
    }
    EXPECT_EQ(rock.useCount, 0u);
    EXPECT_EQ(grid.useCount, 0u);
}

TEST(RenderScene, MapsSectionsToFogViewsAlsoWhenTheGridIsNotAMultipleOf16) {
    // A fog view covers up to 16 by 16 sections, so 20 by 18 sections need 2 by 2 views, numbered
    // row by row. Section (15, 17) falls in column 0 of row 1, which is view 2. The last column is
    // left with 20 - 16 = 4 sections, hence the width of 4.
    TestSceneGrids grids(20, 18);
    auto scene = grids.MakeScene();
    ASSERT_EQ(scene->FogSections().size(), 4u);
    EXPECT_EQ(scene->Section(0, 0).fogSection, &scene->FogSections()[0]);
    EXPECT_EQ(scene->Section(19, 0).fogSection, &scene->FogSections()[1]);
    EXPECT_EQ(scene->Section(15, 17).fogSection, &scene->FogSections()[2]);
    EXPECT_EQ(scene->Section(19, 17).fogSection, &scene->FogSections()[3]);
    EXPECT_EQ(scene->FogSections()[3].width, 4u);
    EXPECT_EQ(scene->FogSections()[3].index, 3u);
}

TEST(RenderScene, ElevationIndicesAreClampedToTheGridInclusive) {
    // One section has 17 by 17 elevations, so the last valid index is 16, not 15. The four corners
    // get different heights to show which one a clamped index reaches: (40, -1) becomes (16, 0)
    // and reads 9.
    TestSceneGrids grids(1, 1);
    grids.SetElevation(0, 0, 7);
    grids.SetElevation(16, 0, 9);
    grids.SetElevation(0, 16, 11);
    grids.SetElevation(16, 16, 13);
    auto scene = grids.MakeScene();
    struct Case {
        int32_t x, y;
        int16_t expected;
    };
    for (const Case& c :
         {Case{-5, -5, 7}, Case{40, -1, 9}, Case{-1, 40, 11}, Case{16, 16, 13}, Case{99, 99, 13}})
        EXPECT_EQ(scene->GetElevation(c.x, c.y), c.expected) << c.x << "," << c.y;
}

TEST(RenderScene, TerrainHeightFollowsTheTwoTrianglesOfATile) {
    TestSceneGrids grids(1, 1);
    // These four corners belong to the tile from 32 to 64 units on both axes. The point (48, 40)
    // has fx = 0.5 and fy = 0.25, so its height is 32 + 16 + 16 = 64.
    grids.SetElevation(1, 1, 32);
    grids.SetElevation(2, 1, 64);
    grids.SetElevation(1, 2, 96);
    grids.SetElevation(2, 2, 128);
    auto scene = grids.MakeScene();
    // On a vertex: that vertex.
    EXPECT_FLOAT_EQ(scene->GetTerrainHeight(32.0f, 32.0f), 32.0f);
    EXPECT_FLOAT_EQ(scene->GetTerrainHeight(64.0f, 64.0f), 128.0f);
    // fx > fy: over h10.
    EXPECT_FLOAT_EQ(scene->GetTerrainHeight(48.0f, 40.0f), 32.0f + 32.0f * 0.5f + 64.0f * 0.25f);
    // On the diagonal (fx = fy) the second triangle, over h01.
    EXPECT_FLOAT_EQ(scene->GetTerrainHeight(48.0f, 48.0f), 32.0f + 64.0f * 0.5f + 32.0f * 0.5f);
    // Here fx = 0.25 and fy = 0.5: up the left edge first, then across the far one, 32 + 32 + 8 =
    // 72. On the diagonal both triangles give the same height, so the surface has no gap there.
    EXPECT_FLOAT_EQ(scene->GetTerrainHeight(40.0f, 48.0f), 32.0f + 64.0f * 0.5f + 32.0f * 0.25f);
}

TEST(RenderScene, BadCoordinatesNeverLeaveTheGrid) {
    TestSceneGrids grids(2, 3);
    grids.SetElevation(0, 0, 5);
    auto scene = grids.MakeScene();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float x, y;
        uint32_t sx, sy;
    };
    // NaN and both infinities go to section 0, whereas finite values are clamped to the nearest
    // edge, so 1e30 ends in the last section. The world's far edge, 1536 / 512 = 3, is one past
    // the last row and is clamped to 2.
    for (const Case& c :
         {Case{nan, nan, 0, 0}, Case{inf, -inf, 0, 0}, Case{-1.0f, -1e30f, 0, 0}, Case{1e30f, 1e30f, 1, 2},
          Case{FLT_MAX, 600.0f, 1, 1}, Case{1023.9f, 1536.0f, 1, 2}}) {
        // Converting NaN or an out-of-range float to an integer is undefined in C++, so such
        // values have to be dealt with before the conversion to a section number.
        const GFXSceneSection& section = scene->SectionAtClamped(c.x, c.y);
        EXPECT_EQ(section.x, c.sx) << c.x << "," << c.y;
        EXPECT_EQ(section.y, c.sy) << c.x << "," << c.y;
        // Heights of such points are finite: the nearest edge's ground, or the ground at 0.
        EXPECT_TRUE(std::isfinite(scene->GetTerrainHeight(c.x, c.y))) << c.x << "," << c.y;
    }
    // NaN and infinity both count as 0 here, so the height is that of corner (0, 0).
    EXPECT_EQ(scene->GetTerrainHeight(nan, inf), 5.0f);
    EXPECT_EQ(scene->GetGroundHeight(nan, nan, 1), 5.0f);
}

TEST(RenderScene, GroundHeightIsTheTerrainWithoutAWalkMesh) {
    TestSceneGrids grids(1, 1);
    grids.SetElevation(0, 0, 16);
    auto scene = grids.MakeScene();
    EXPECT_EQ(scene->GetGroundHeight(0.0f, 0.0f, 0), 16.0f);
    EXPECT_EQ(scene->GetGroundHeight(0.0f, 0.0f, 1), 16.0f);
}

TEST(RenderScene, GroundHeightTakesAWalkMeshOnlyOnItsLevelAndAboveTheTerrain) {
    // A 64-unit deck at height 40 over (330 ... 394, 260 ... 324).
    auto pathMap = std::make_shared<gpathmap>(2048.0f, 2048.0f);
    // The two translations are each other's inverse and have to stay so when the deck is moved.
    // The mesh is flat at height 0; the placement lifts it to 40.
    pathMap->add_instance(5, path_test::translation(330, 260, 40), path_test::translation(-330, -260, -40), 0,
                          0, path_test::load_mesh(path_test::flat_square(64, 0)));
    // Added instances wait in a queue, so without this call the scenes below would find no deck.
    // The callback has nothing to do in this test.
    pathMap->apply_queued_changes(1000, [](gpathmap&, const path_world_rect&) {});
    struct Case {
        const char* name;
        int16_t terrain;
        float x, y;
        int32_t walkLevel;
        float expected;
    };
    // The deck counts only at level 1 and within its outline. Where it lies under the terrain the
    // higher of the two wins, so the last case gives 100 and not 40.
    const Case cases[] = {
        {"on the deck, level 1", 0, 360, 300, 1, 40},
        {"on the deck, level 0", 0, 360, 300, 0, 0},
        {"beside the deck, level 1", 0, 200, 300, 1, 0},
        {"deck below the terrain", 100, 360, 300, 1, 100},
    };
    for (const Case& c : cases) {
        TestSceneGrids grids(4, 4);
        // Level ground everywhere makes the terrain's height the same at each tested point,
        // whatever the tile.
        std::fill(grids.elevation.begin(), grids.elevation.end(), c.terrain);
        GFXSceneSource source = grids.Source();
        source.pathMap = pathMap;
        const GFXScene scene(source);
        EXPECT_NEAR(scene.GetGroundHeight(c.x, c.y, c.walkLevel), c.expected, 1e-3f) << c.name;
    }
}

// Fog views hold one use of their fog section's texture while the scene keeps them.
TEST_F(SceneTextures, FogViewsHoldOneUseOfTheirTexture) {
    TestSceneGrids grids(20, 4);
    GFXSceneSource source = grids.Source();
    ASSERT_EQ(source.fogSections.size(), 2u);
    // Taking the texture gives the source one use. Building the scene adds a second, and
    // destroying it goes back to one, so the raw pointers below stay valid after the inner block.
    source.fogSections[0].texture.Take("fog0");
    source.fogSections[1].texture.Take("fog1");
    GTexture* first = source.fogSections[0].texture.Get();
    GTexture* second = source.fogSections[1].texture.Get();
    ASSERT_NE(first, nullptr);
    {
        const GFXScene scene(source);
        EXPECT_EQ(scene.FogSections()[0].texture.Get(), first);
        EXPECT_EQ(scene.FogSections()[1].texture.Get(), second);
        EXPECT_EQ(first->useCount, 2u);
        EXPECT_EQ(second->useCount, 2u);
    }
    EXPECT_EQ(first->useCount, 1u);
    EXPECT_EQ(second->useCount, 1u);
}

// Fixture for the bounds, which are rebuilt in a fixed order: ResetSectionBounds empties them,
// placing twins grows the lists, and FinishSectionBounds merges the lists into their sections and
// derives the centres. The scene is made from the grids, so grids must stay declared before it.
class SectionBounds : public ::testing::Test {
protected:
    SectionBounds() : grids(2, 1), scene(grids.MakeScene()) {
        // Sections() gives read-only access, and the cast lets the fixture set a terrain range of
        // 10 to 50, which shows up in the boxes as values other than 0.
        for (GFXSceneSection& section : const_cast<std::vector<GFXSceneSection>&>(scene->Sections())) {
            section.minElevation = 10;
            section.maxElevation = 50;
        }
    }
    TestSceneGrids grids;
    std::unique_ptr<GFXScene> scene;
};

TEST_F(SectionBounds, AnEmptySectionKeepsItsGridBoxOverTheTerrainRange) {
    scene->ResetSectionBounds();
    scene->FinishSectionBounds();
    const GFXSceneSection& section = scene->Section(1, 0);
    EXPECT_EQ(section.box.min, (GFXVec3{512.0f, 0.0f, 10.0f}));
    EXPECT_EQ(section.box.max, (GFXVec3{1024.0f, 512.0f, 50.0f}));
    // The middle of the box on each axis; for z, (10 + 50) / 2 = 30.
    EXPECT_EQ(section.centre, (GFXVec3{768.0f, 256.0f, 30.0f}));
    const GFXTwinList& list = section.twinLists[0];
    // Finishing raises even an empty list's top to the lowest ground, but its bottom stays at
    // FLT_MAX. The box remains inverted, with min above max, and so still tells that nothing was
    // added.
    EXPECT_EQ(list.box.max[2], 10.0f);
    EXPECT_EQ(list.box.min[2], FLT_MAX);
    EXPECT_EQ(section.rect.minX, FLT_MAX);
}

TEST_F(SectionBounds, TwinsGrowTheSectionButLightsOnlyTheirOwnList) {
    scene->ResetSectionBounds();
    auto* icon = scene->NewTwin<GFXSphereIcon>(1, nullptr, 100.0f);
    // The icon's top is 200 + 4 = 204, above the terrain's 50, so it lifts the section's box. Its
    // bottom at 196 leaves the section's minimum at 10.
    icon->position = {100.0f, 100.0f, 200.0f};
    icon->radius = 4.0f;
    icon->PlaceInSection(*scene, 100.0f, 100.0f);
    auto* light = scene->NewTwin<GFXLightObject>(2, nullptr, 100.0f);
    // Placed far above everything else, so that the section's top would jump from 204 to about
    // 5000 if lights were merged. The light's own list reaches 40 units to each side: 60 to 140,
    // and 4960 to 5040 in height.
    light->position = {100.0f, 100.0f, 5000.0f};
    light->colour = {1.0f, 2.0f, 0.5f};
    light->PlaceInSection(*scene, 100.0f, 100.0f);
    scene->FinishSectionBounds();

    const GFXSceneSection& section = scene->Section(0, 0);
    EXPECT_EQ(section.box.max[2], 204.0f);
    EXPECT_EQ(section.box.min[2], 10.0f);
    const GFXTwinList& lights = section.twinLists[static_cast<int>(GFXTwinKind::Light)];
    EXPECT_EQ(lights.box.min, (GFXVec3{60.0f, 60.0f, 4960.0f}));
    EXPECT_EQ(lights.box.max, (GFXVec3{140.0f, 140.0f, 5040.0f}));
    EXPECT_EQ(lights.centre, (GFXVec3{100.0f, 100.0f, 5000.0f}));
    // The next step starts from empty lists again, links untouched.
    scene->ResetSectionBounds();
    EXPECT_EQ(lights.box.min[0], FLT_MAX);
    // Only the bounds are emptied. The light is still linked, so a twin not placed again remains
    // in its section's list.
    EXPECT_EQ(lights.head, light);
    EXPECT_EQ(section.box.max[2], 50.0f);
}

TEST_F(SectionBounds, EveryListButTheLightsGrowsTheSectionsBoxAndRectangle) {
    for (uint32_t kind = 0; kind < GFXTwinKindCount; ++kind) {
        scene->ResetSectionBounds();
        GFXSceneSection& section = scene->Section(0, 0);
        GFXTwinList& list = section.twinLists[kind];
        // The bounds are written by hand with no twin linked, so what reaches the section can come
        // from the merge in FinishSectionBounds alone.
        list.box.Grow(GFXVec3{100, 100, 300});
        // The right edge at 700 lies beyond this section, which ends at 512. The neighbour's
        // rectangle still has to stay empty, as a list grows just the section it belongs to.
        list.rect = {90, 80, 700, 110};
        scene->FinishSectionBounds();
        const bool grows = kind != static_cast<uint32_t>(GFXTwinKind::Light);
        EXPECT_EQ(section.box.max[2], grows ? 300.0f : 50.0f) << kind;
        EXPECT_EQ(section.rect.maxX, grows ? 700.0f : -FLT_MAX) << kind;
        EXPECT_EQ(section.rect.minY, grows ? 80.0f : FLT_MAX) << kind;
        // The list's own bounds are finished either way.
        EXPECT_EQ(list.box.min[2], 300.0f) << kind;
        EXPECT_EQ(list.centre, (GFXVec3{100, 100, 300})) << kind;
        EXPECT_EQ(scene->Section(1, 0).rect.maxX, -FLT_MAX) << kind;
    }
}

TEST_F(SectionBounds, ABelowTerrainBoxIsRaisedToTheLowestGround) {
    scene->ResetSectionBounds();
    auto* icon = scene->NewTwin<GFXSphereIcon>(1, nullptr, 100.0f);
    // With radius 1 the box spans -101 to -99 in height, wholly under the ground minimum of 10, so
    // both its bottom and its top are raised to 10.
    icon->position = {600.0f, 10.0f, -100.0f};
    icon->radius = 1.0f;
    icon->PlaceInSection(*scene, 600.0f, 10.0f);
    scene->FinishSectionBounds();
    const GFXTwinList& list = scene->Section(1, 0).twinLists[static_cast<int>(GFXTwinKind::SphereIcon)];
    EXPECT_EQ(list.box.min[2], 10.0f);
    EXPECT_EQ(list.box.max[2], 10.0f);
    // Half the diagonal of the raised box, which is 2 by 2 and has no height: sqrt(4 + 4 + 0) / 2.
    // Taken before the raise it would be sqrt(12) / 2, so the radius has to be computed last.
    EXPECT_FLOAT_EQ(list.radius, std::sqrt(8.0f) / 2.0f);
}

} // namespace
