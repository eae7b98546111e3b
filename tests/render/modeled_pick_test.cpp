// The detailed pick of unit twins: half-egg domes, circle and rectangle footprints, walk levels and
// the depth rule.
#include "modeled_resources.h"
#include "render/gfx_modeled_object.h"
#include "render/gfx_modeled_twin.h"
#include "render_test_support.h"
#include "units/g_unit_bi_template.h"

namespace {

// Each test clicks straight down and hands HitTestDetailed both the ray and the terrain hit under
// it. Twins made here are not filed in a section, so each test destroys its own.
class ModeledPick : public test::ModeledResources {
protected:
    // A twin at (100, 100) on flat ground whose mesh sphere is too small to be picked from the clicks
    // used here, so only the footprint or the dome can hit.
    GFXModeledObject* Twin(const GMapObjectBaseTemplate* objectTemplate) {
        GFXTwinPair twins{};
        GFXModeledObject* twin =
            CreateModeledTwin(twins, 0, *scene, 5, objectTemplate, staticMesh.get(), 1.0f);
        // The box is 6 high, which sets the dome's height, while the radii of 0.5 keep the mesh
        // sphere out of reach of most clicks.
        staticMesh->bounds = test::BoundsOf({-1, -1, 0}, {1, 1, 6}, 0.5f, 0.5f, MeshShapeBox);
        twin->SetMesh(staticMesh.get());
        twin->matrix = {1, 0, 0, 100, 0, 1, 0, 100, 0, 0, 1, 0};
        return twin;
    }

    // Straight down onto (x, y); depth counts down from height 100.
    static GFXPickRay Down(float x, float y) {
        // The depth of a point is 100 minus its height, so flat ground lies at 100.
        return GFXPickRay{{x, y, 100}, {0, 0, -1}, {0, 0, -1}, 100.0f};
    }

    // Must stay declared before scene, which is made from it: members are initialised in this
    // order and destroyed in reverse.
    TestSceneGrids grids{4, 4};
    std::unique_ptr<GFXScene> scene = grids.MakeScene();
    GUnitObjectTemplate cart{"Cart"};
    GUnitBITemplate tower{"Tower"};
    GTextObjectTemplate sign{"Sign"};
};

TEST_F(ModeledPick, FootprintsAcceptClicksOnTheGroundAroundTheTwin) {
    cart.CollisionWidth = 20.0f;
    cart.CollisionLength = 10.0f;
    // The offset moves only the rectangle. A circle centred 5 further along x would accept the
    // click at 11 that the second case refuses.
    cart.CollisionOffset = {5.0f, 0.0f};
    struct Case {
        const char* name;
        const GMapObjectBaseTemplate* objectTemplate;
        uint32_t flags;
        float scale;
        bool turned; // forward along +y
        float dx, dy;
        int32_t walkLevel;
        bool hit;
    };
    const uint32_t rect = GFXTwinFlags::RectangleFootprint;
    // The circle reaches 10 units times the scale, so scale 2 accepts 19, and it never shrinks
    // below 8. The rectangle reaches its full width and length to each side of the moved centre:
    // ahead to 5 + 20 = 25, which accepts 24 and refuses 26, behind to 5 - 20 = -15, which refuses
    // -16, and 10 across, which accepts 9.5 and refuses 10.5.
    const Case cases[] = {
        {"circle inside", &cart, 0, 1, false, 9, 0, 0, true},
        {"circle outside", &cart, 0, 1, false, 11, 0, 0, false},
        {"circle scaled", &cart, 0, 2, false, 0, 19, 0, true},
        {"scale 0 keeps 8 units", &cart, 0, 0, false, 7, 0, 0, true},
        {"scale 0, beyond 8", &cart, 0, 0, false, 9, 0, 0, false},
        {"not a unit template", &sign, 0, 1, false, 5, 0, 0, false},
        {"no template", nullptr, 0, 1, false, 5, 0, 0, false},
        {"other walk level", &cart, 0, 1, false, 5, 0, 1, false},
        {"on the walk mesh", &cart, GFXTwinFlags::OnWalkMesh, 1, false, 5, 0, 1, true},
        {"modeled attachment has no footprint", &cart, GFXTwinFlags::ModeledAttachment, 1, false, 5, 0, 0,
         false},
        // Turned: width 20 runs along +y, moved 5 forward; length 10 across.
        {"rectangle, ahead end", &cart, rect, 1, true, 0, 24, 0, true},
        {"rectangle, past the end", &cart, rect, 1, true, 0, 26, 0, false},
        {"rectangle, behind the moved centre", &cart, rect, 1, true, 0, -16, 0, false},
        {"rectangle, side", &cart, rect, 1, true, 9.5f, 5, 0, true},
        {"rectangle, beyond the side", &cart, rect, 1, true, 10.5f, 5, 0, false},
    };
    for (const Case& c : cases) {
        GFXModeledObject* twin = Twin(c.objectTemplate);
        // Added to the flags the twin was created with, not put in their place.
        twin->flags |= c.flags;
        twin->scale = {c.scale, c.scale, 1.0f};
        if (c.turned) {
            // Turns the twin's x axis to world +y; the translation in elements 3 and 7 stays.
            twin->matrix[0] = 0;
            twin->matrix[1] = -1;
            twin->matrix[4] = 1;
            twin->matrix[5] = 0;
        }
        const GFXTerrainHit ground{100 + c.dx, 100 + c.dy, c.walkLevel};
        float depth = 1000.0f;
        EXPECT_EQ(twin->HitTestDetailed(Down(ground.x, ground.y), ground, 10.0f, depth), c.hit) << c.name;
        // Depth is written only on a hit. A miss must leave the caller's nearest depth alone,
        // since the same variable is passed on from twin to twin.
        EXPECT_EQ(depth, c.hit ? 100.0f : 1000.0f) << c.name;
        twin->Destroy();
    }
}

TEST_F(ModeledPick, FootprintKeepsANearerHit) {
    GFXModeledObject* twin = Twin(&cart);
    // 5 units from the centre is well inside the circle, so only the depth rule can refuse it: the
    // ground lies at 100, behind the 60 already found.
    const GFXTerrainHit ground{105, 100, 0};
    float depth = 60.0f;
    EXPECT_FALSE(twin->HitTestDetailed(Down(105, 100), ground, 10.0f, depth));
    EXPECT_EQ(depth, 60.0f);
    twin->Destroy();
}

TEST_F(ModeledPick, HalfEggPickingUsesADomeOfTheMeshHeight) {
    tower.UseHalfEggPicking = true;
    GFXModeledObject* twin = Twin(&tower);
    const GFXTerrainHit ground{100, 100, 0};
    float depth = 1000.0f;
    EXPECT_TRUE(twin->HitTestDetailed(Down(100, 100), ground, 10.0f, depth));
    // The ray meets the dome at height 6, so the depth is 100 - 6 = 94, nearer than the ground's
    // 100.
    EXPECT_NEAR(depth, 94.0f, 1e-3f) << "the dome's top at the mesh's height 6";
    float outside = 1000.0f;
    // Past the dome's rim.
    EXPECT_FALSE(twin->HitTestDetailed(Down(111, 100), GFXTerrainHit{111, 100, 0}, 10.0f, outside));
    EXPECT_EQ(outside, 1000.0f);
    twin->Destroy();
}

} // namespace
