// Picking on a scene: the ray through the drawn pixel, the ground under it with its fallbacks, the
// reference text and the object queries with their filters.
#include "../path/path_test_support.h"
#include "modeled_resources.h"
#include "render/gfx_drawn_scene.h"
#include "render/gfx_modeled_object.h"
#include "render/gfx_modeled_twin.h"
#include "render/gfx_pick.h"
#include "render/gfx_sphere_icon.h"
#include "render_test_support.h"
#include "units/g_unit_bi_template.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A camera at eye looking at target, 60 degrees, near 10, on an 800 x 600 screen.
GCamera LookAt(GCamera::vec3 eye, GCamera::vec3 target, float nearDistance = 10.0f) {
    GCamera camera;
    camera.position = eye;
    // The difference is written as a sum with the negated eye. Eye and target must differ, as a
    // zero vector has no direction.
    camera.forward = stx::math::normalize(target + eye * -1.0f);
    camera.nearDistance = nearDistance;
    camera.farDistance = 5000.0f;
    camera.fieldOfView = 60.0f;
    // Comes last, since it works from the fields set above.
    camera.Update(800, 600);
    return camera;
}

// Straight down from (x, y, height); depth is height minus z.
GFXPickRay Down(float x, float y, float height = 1000.0f) {
    GFXPickRay ray;
    ray.origin = {x, y, height};
    ray.direction = {0, 0, -1};
    ray.depthNormal = {0, 0, -1};
    // Depth is the dot product with the normal plus this distance, here 0 at the origin. Ground at
    // 20 seen from 1000 thus has depth 980. Rays from MakePickRay start at a negative depth
    // instead, because they measure from the near plane.
    ray.depthDistance = height;
    return ray;
}

TEST(PickRay, PassesThroughTheDrawnPixel) {
    const GCamera camera = LookAt({100, 200, 700}, {600, 500, 0}, 3.0f);
    for (const auto& [clipX, clipY] : {std::pair{0.0f, 0.0f}, {0.9f, -0.4f}, {-1.0f, 1.0f}, {0.3f, 0.8f}}) {
        const GFXPickRay ray = MakePickRay(camera, clipX, clipY);
        EXPECT_NEAR(Length(ray.direction), 1.0f, 1e-5f);
        // A point 300 units along the ray is projected back with the ray's own matrix. It must
        // land on the clip position the ray was made from, wherever on the ray the point is taken.
        const GFXVec3 p{ray.origin[0] + 300 * ray.direction[0], ray.origin[1] + 300 * ray.direction[1],
                        ray.origin[2] + 300 * ray.direction[2]};
        // Each row holds its translation in the fourth element; row 3 gives the w that x and y are
        // divided by.
        auto row = [&](int r) {
            return ray.projection[r * 4] * p[0] + ray.projection[r * 4 + 1] * p[1] +
                   ray.projection[r * 4 + 2] * p[2] + ray.projection[r * 4 + 3];
        };
        EXPECT_NEAR(row(0) / row(3), clipX, 1e-4f);
        EXPECT_NEAR(row(1) / row(3), clipY, 1e-4f);
    }
    // Depth is measured beyond a near plane of at least 8 units.
    const GFXPickRay ray = MakePickRay(camera, 0, 0);
    // The camera's near distance is 3, which is raised to 8; the 20 used below is already larger
    // and stays.
    EXPECT_NEAR(ray.DepthOf(ray.origin), -8.0f, 1e-3f);
    const GFXPickRay farNear = MakePickRay(LookAt({100, 200, 700}, {600, 500, 0}, 20.0f), 0, 0);
    EXPECT_NEAR(farNear.DepthOf(farNear.origin), -20.0f, 1e-3f);
}

using WindowPixels = test::ModeledResources;

TEST_F(WindowPixels, ReachClipCoordinatesThroughTheBackBuffer) {
    Raster().presentParameters.BackBufferWidth = 800;
    Raster().presentParameters.BackBufferHeight = 600;
    // Pixel centres are half a pixel in, and y points down on screen but up in clip space. For
    // 200.5 of 800, x is 200 / 800 * 2 - 1 = -0.5; for 450.5 of 600, y is 1 - 450 / 600 * 2 =
    // -0.5.
    for (const auto& [px, py, x, y] : {std::array{400.5f, 300.5f, 0.0f, 0.0f},
                                       {0.5f, 0.5f, -1.0f, 1.0f},
                                       {800.5f, 600.5f, 1.0f, -1.0f},
                                       {200.5f, 450.5f, -0.5f, -0.5f}}) {
        const auto [clipX, clipY] = WindowPixelToClip(px, py);
        EXPECT_FLOAT_EQ(clipX, x) << px;
        EXPECT_FLOAT_EQ(clipY, y) << py;
    }
    // No mode set yet: a one-pixel buffer, never a division by zero.
    Raster().presentParameters.BackBufferWidth = 0;
    // With the width taken as 1, (1 - 0.5) / 1 * 2 - 1 = 0.
    EXPECT_FLOAT_EQ(WindowPixelToClip(1.0f, 300.5f)[0], 0.0f);
}

class ScenePick : public test::ModeledResources {
protected:
    void SetWater(uint32_t tileX, uint32_t tileY, int16_t surface) {
        // The grid stores vertices, one more per row than there are tiles: 4 sections of 16 tiles
        // give a stride of 65.
        grids.water[tileY * (grids.across * 16 + 1) + tileX].surface = surface;
    }

    TestSceneGrids grids{4, 4};
    // Left empty here, so that each test can shape its grids before it makes the scene.
    std::unique_ptr<GFXScene> scene;
};

TEST_F(ScenePick, TerrainWaterAndTheFallback) {
    // A lake bed at -50 under a surface at 0 around the vertices of tiles (3..5, 3..5); ground 20 elsewhere.
    for (uint32_t y = 0; y <= 64; ++y)
        for (uint32_t x = 0; x <= 64; ++x)
            grids.SetElevation(x, y, 20);
    // Tiles 3 to 5 have corners at vertices 3 to 6. A tile is 32 units wide, so the probe at (150,
    // 170) falls into tile (4, 5), inside the lake.
    for (uint32_t y = 3; y <= 6; ++y)
        for (uint32_t x = 3; x <= 6; ++x) {
            grids.SetElevation(x, y, -50);
            SetWater(x, y, 0);
        }
    scene = grids.MakeScene();
    struct Case {
        const char* name;
        GFXPickRay ray;
        bool water;
        float limit;
        float x, y, depth; // depth NaN: the limit stays
    };
    const float nan = std::nanf("");
    // From height 1000 the bed at -50 has depth 1050, the water at 0 has 1000 and the ground at 20
    // has 980. A limit of 900 rejects that ground, and the point then comes from the plane z = 0.
    // Off the map, -40 becomes 1 and 3000 becomes 2047, one unit inside the 2048 edge.
    const Case cases[] = {
        {"ground", Down(300, 310), false, 5000, 300, 310, 980},
        {"lake bed without water", Down(150, 170), false, 5000, 150, 170, 1050},
        {"lake surface with water", Down(150, 170), true, 5000, 150, 170, 1000},
        {"water below the ground is not taken", Down(300, 310), true, 5000, 300, 310, 980},
        {"on the tile diagonal: neither triangle", Down(330, 330), false, 5000, 330, 330, nan},
        {"beyond the limit: z = 0", Down(300, 310), false, 900, 300, 310, nan},
        {"off the map: clamped", Down(-40, 3000), false, 5000, 1, 2047, nan},
    };
    for (const Case& c : cases) {
        // Starts with values no case expects, so a field that is left unwritten shows up.
        GFXTerrainHit hit{-7, -7, 5};
        // Goes in as the farthest depth allowed and comes out as the depth of the hit, or
        // unchanged when the fallback supplies the point.
        float best = c.limit;
        scene->IntersectTerrain(c.ray, c.water, hit, best);
        EXPECT_FLOAT_EQ(hit.x, c.x) << c.name;
        EXPECT_FLOAT_EQ(hit.y, c.y) << c.name;
        EXPECT_EQ(hit.walkLevel, 0) << c.name;
        EXPECT_FLOAT_EQ(best, std::isnan(c.depth) ? c.limit : c.depth) << c.name;
    }
}

TEST_F(ScenePick, ALevelRayThatHitsNothingUsesTheCameraTargetClamped) {
    scene = grids.MakeScene();
    GFXPickRay ray;
    // A level ray at height 500 meets neither the ground nor the plane z = 0, so only the camera
    // target is left to supply a point.
    ray.origin = {100, 100, 500};
    ray.direction = {1, 0, 0};
    ray.depthNormal = {1, 0, 0};
    ray.depthDistance = -100;
    for (const auto& [targetX, targetY, x, y] :
         {std::array{700.0f, 900.0f, 700.0f, 900.0f}, {-300.0f, 5000.0f, 1.0f, 2047.0f}}) {
        scene->cameraState.target = {targetX, targetY, 0};
        GFXTerrainHit hit;
        float best = 5000.0f;
        scene->IntersectTerrain(ray, false, hit, best);
        EXPECT_FLOAT_EQ(hit.x, x);
        EXPECT_FLOAT_EQ(hit.y, y);
        EXPECT_EQ(best, 5000.0f);
    }
}

TEST_F(ScenePick, GroundUnderTheMouseFollowsTheCamera) {
    scene = grids.MakeScene();
    // Clip (0, 0) is the screen centre, so on flat ground at height 0 the hit must be the point
    // the camera looks at.
    scene->camera = LookAt({500, 900, 600}, {800, 1000, 0});
    GFXTerrainHit hit;
    scene->GetLocationUnderMouse(false, hit, 0, 0);
    EXPECT_NEAR(hit.x, 800, 0.05f);
    EXPECT_NEAR(hit.y, 1000, 0.05f);
}

TEST_F(ScenePick, AWalkMeshAboveTheGroundIsPickedOnLevelOne) {
    // A 64-unit bridge deck at height 40 over (330 ... 394, 260 ... 324).
    auto pathMap = std::make_shared<gpathmap>(2048.0f, 2048.0f);
    // The second matrix is the inverse of the first, so the two must be changed together.
    pathMap->add_instance(5, path_test::translation(330, 260, 40), path_test::translation(-330, -260, -40), 0,
                          0, path_test::load_mesh(path_test::flat_square(64, 0)));
    // Applies the queued deck before a scene is built on the map; the callback has nothing to do
    // for changed areas here.
    pathMap->apply_queued_changes(1000, [](gpathmap&, const path_world_rect&) {});
    GFXSceneSource source = grids.Source();
    source.pathMap = pathMap;
    GFXScene withBridge(source);
    // Looking down at 45 degrees towards (400, 300): the line crosses the deck's height at x = 360.
    withBridge.camera = LookAt({0, 300, 400}, {400, 300, 0});
    GFXTerrainHit hit;
    withBridge.GetLocationUnderMouse(false, hit, 0, 0);
    EXPECT_EQ(hit.walkLevel, 1);
    EXPECT_NEAR(hit.x, 360, 0.05f);
    EXPECT_NEAR(hit.y, 300, 0.05f);
    // Past the deck's end the ground is found.
    withBridge.camera = LookAt({100, 300, 400}, {500, 300, 0});
    withBridge.GetLocationUnderMouse(false, hit, 0, 0);
    EXPECT_EQ(hit.walkLevel, 0);
    EXPECT_NEAR(hit.x, 500, 0.05f);
}

TEST(SectionRay, TheWholeLineMeetsTheGrownBox) {
    GFXSceneSection section;
    section.box.min = {512, 512, -10};
    section.box.max = {1024, 1024, 50};
    struct Case {
        const char* name;
        GFXVec3 eye, direction;
        bool crossed;
    };
    // The first ray drops 0.1 per unit of x and enters at x = 512 with height 48.8, just under the
    // top at 50. A true result does not mean the section lies ahead: the line also counts
    // backwards from the eye, so callers still have to test depth.
    const Case cases[] = {
        {"through the box", {0, 0, 100}, Normalised({1, 1, -0.1f}), true},
        {"beside it", {0, 0, 100}, Normalised({1, 0, -0.1f}), false},
        {"above it", {0, 700, 100}, {1, 0, 0}, false},
        {"straight down into it", {700, 700, 900}, {0, 0, -1}, true},
        {"straight down beside it", {400, 700, 900}, {0, 0, -1}, false},
        {"behind the eye counts", {2000, 2000, 20}, Normalised({1, 1, 0}), true},
        {"along an edge", {1024, 0, 20}, {0, 1, 0}, true},
        {"far from the origin", {30000, 30000, 20}, Normalised({1, 1, 0}), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(section.IsCrossedByRay(c.eye, c.direction), c.crossed) << c.name;
}

TEST(ObjectRef, FormatAndStrictParse) {
    GFXPickRecord record;
    record.sectionX = 3;
    record.sectionY = 12;
    record.player = 8;
    // The largest 32-bit id must survive the round trip; one more, 4294967296, is among the
    // rejected texts below.
    record.objectId = 4294967295u;
    EXPECT_EQ(FormatPickResult(2, record), "2,3,12,8,4294967295");
    const auto parsed = ParseObjectRef("2,3,12,8,4294967295");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->mapIndex, 2u);
    EXPECT_EQ(parsed->sectionX, 3u);
    EXPECT_EQ(parsed->sectionY, 12u);
    EXPECT_EQ(parsed->player, 8u);
    EXPECT_EQ(parsed->objectId, 4294967295u);
    // Five plain decimal fields are required. Signs, spaces, trailing characters and empty fields
    // are refused rather than skipped, and a player of 9 is out of range while 8 is accepted
    // above.
    for (const char* bad :
         {"", "1,2,3", "1,2,3,4,5,6", "0,0,0,0,x", "0,a,0,0,1", "0,0,0,0,1x", "0,0,0,0,4294967296",
          "0,0,-1,0,1", "0,0,0,+1,1", "0,0,0,9,1", "0,0,0,0,", ",0,0,0,1", "0, 0,0,0,1"})
        EXPECT_FALSE(ParseObjectRef(bad)) << '"' << bad << '"';
}

// Twins on flat ground at height 0, seen from the camera at (0, 300, 400) looking at (400, 300, 0).
class SceneObjectPick : public ScenePick {
protected:
    void SetUp() override {
        ScenePick::SetUp();
        scene = grids.MakeScene();
        scene->camera = LookAt({0, 300, 400}, {400, 300, 0});
        // Twins are placed between this call and FinishSectionBounds, and queries come after both.
        // Each test therefore finishes the bounds itself once its twins stand.
        scene->ResetSectionBounds();
        cart.CollisionRadius = 10.0f;
    }

    GFXSphereIcon* Icon(uint32_t id, float x, float y, float z, float radius) {
        auto* icon = scene->NewTwin<GFXSphereIcon>(id, nullptr, 1.0f);
        icon->position = {x, y, z};
        icon->radius = radius;
        icon->PlaceInSection(*scene, x, y);
        return icon;
    }
    GFXModeledObject* Unit(uint32_t id, const GMapObjectBaseTemplate* objectTemplate, uint32_t flags,
                           uint32_t player, float x, float y) {
        // The mesh is only about a unit wide, so hits several units away in the filter cases must
        // come from the template's radius. The bounds are set on the mesh the fixture shares.
        staticMesh->bounds = test::BoundsOf({-1, -1, 0}, {1, 1, 1}, 0.5f, 0.5f, MeshShapeBox);
        return PlacedTwin(*scene, id, objectTemplate, flags, player, x, y);
    }

    GUnitObjectTemplate cart{"Cart"};
};

TEST_F(SceneObjectPick, TheNearestIconInFrontOfTheGroundWins) {
    // The view line has height 400 - x, so it passes through the second icon at (300, 100) and the
    // third at (500, -100). The ground at x = 400 lies between them and cuts the third off.
    Icon(1, 400, 300, 0, 30);    // at the ground point
    Icon(2, 300, 300, 100, 10);  // nearer, on the ray
    Icon(3, 500, 300, -100, 30); // on the ray's line, beyond the ground point
    scene->FinishSectionBounds();
    GFXPickRecord record;
    scene->GetObjectUnderMouse(record, 0, 0);
    ASSERT_NE(record.twin, nullptr);
    EXPECT_EQ(record.objectId, 2u);
    EXPECT_EQ(record.player, 0u);
    // x = 400 is still within the first section, which is 512 units wide.
    EXPECT_EQ(record.sectionX, 0u);
    // A detached twin shows nothing and is not picked.
    record.twin->flags |= GFXTwinFlags::Detached;
    scene->GetObjectUnderMouse(record, 0, 0);
    ASSERT_NE(record.twin, nullptr);
    EXPECT_EQ(record.objectId, 1u);
    // Nothing under a point at the screen's edge.
    scene->GetObjectUnderMouse(record, 1.0f, 1.0f);
    EXPECT_EQ(record.twin, nullptr);
}

TEST_F(SceneObjectPick, AHillHidesWhatStandsBehindIt) {
    // Vertex column 8 is at x = 256, where the view line is at 400 - 256 = 144, below the ridge at
    // 200. The ground hit therefore comes before the icon at 400.
    for (uint32_t y = 0; y <= 64; ++y)
        grids.SetElevation(8, y, 200);
    // SetUp made its scene on flat ground, so the scene, its camera and its bounds are set up
    // again for the new heights.
    scene = grids.MakeScene();
    scene->camera = LookAt({0, 300, 400}, {400, 300, 0});
    scene->ResetSectionBounds();
    Icon(1, 400, 300, 0, 30);
    scene->FinishSectionBounds();
    GFXPickRecord record;
    scene->GetObjectUnderMouse(record, 0, 0);
    EXPECT_EQ(record.twin, nullptr);
}

TEST_F(SceneObjectPick, SelectionAndTaskTargetsFilterTheirTwins) {
    cart.SubType = 3;
    GUnitBITemplate tower{"Tower"};
    tower.SelectionBaseRadius = 12.0f;
    // Smaller than the minimum of 8 that targeting uses. The gate at distance 7 is therefore a
    // target although 7 exceeds 4, while at 11 it can only be selected, through the radius of 12.
    tower.TargetingBaseRadius = 4.0f;
    tower.SubType = 5;
    GUnitBITemplate gate{"Gate"};
    gate.SelectionBaseRadius = 12.0f;
    gate.TargetingBaseRadius = 4.0f;
    gate.SubType = 3;
    const uint32_t selectable = GFXTwinFlags::Selectable, targetable = GFXTwinFlags::Targetable;
    scene->selectionSummary.alliedWith.fill(false);
    scene->selectionSummary.alliedWith[2] = true;
    // Allies must have their sub-type in the include mask, other players must not have theirs in
    // the exclude mask. Sub-type 5 of the tower fails both tests, while sub-type 3 of the cart and
    // the gate passes both.
    scene->selectionSummary.includeMask = 1u << 3;
    scene->selectionSummary.excludeMask = 1u << 5;
    struct Case {
        const char* name;
        const GMapObjectBaseTemplate* objectTemplate;
        uint32_t flags, player;
        float dx; // from the ground point along x
        bool selected, targeted;
    };
    const Case cases[] = {
        {"neither flag", &cart, 0, 1, 0, false, false},
        {"selectable", &cart, selectable, 1, 0, true, false},
        {"ally, sub-type in the include mask", &cart, targetable, 2, 0, false, true},
        {"ally, sub-type not included", &tower, targetable, 2, 0, false, false},
        {"other player, sub-type not excluded", &cart, targetable, 1, 0, false, true},
        {"other player, sub-type excluded", &tower, targetable, 1, 0, false, false},
        {"BI radius for selection", &tower, selectable | targetable, 2, 11, true, false},
        {"within the BI targeting radius (at least 8)", &gate, selectable | targetable, 2, 7, true, true},
        {"beyond the BI targeting radius", &gate, selectable | targetable, 2, 11, true, false},
        {"collision radius of other unit templates", &cart, selectable | targetable, 1, 9.5f, true, true},
    };
    for (const Case& c : cases) {
        GFXModeledObject* twin = Unit(7, c.objectTemplate, c.flags, c.player, 400 + c.dx, 300);
        scene->FinishSectionBounds();
        GFXPickRecord record;
        // Selection looks only at the selectable flag and the radius, so the tower can be selected
        // even though the masks rule it out as a target.
        scene->GetSelectionUnderMouse(record, 0, 0);
        EXPECT_EQ(record.twin != nullptr, c.selected) << c.name;
        GFXTerrainHit ground;
        scene->GetTaskTargetUnderMouse(ground, record, 0, 0);
        EXPECT_EQ(record.twin != nullptr, c.targeted) << c.name;
        if (record.twin) {
            EXPECT_EQ(record.player, c.player) << c.name;
        }
        // The ground point is filled in whether or not a target was found.
        EXPECT_NEAR(ground.x, 400, 0.05f) << c.name;
        // The twin is taken out of its section before it is destroyed, so that the section does
        // not keep a dead entry. Every case uses id 7 at nearly the same spot, so a leftover twin
        // would be picked in the next one.
        twin->Unlink();
        twin->Destroy();
        // Starts the bounds afresh for the twin of the next case.
        scene->ResetSectionBounds();
    }
}

} // namespace
