// The creature's render step: visibility, standing heights, the step's movement and the limited
// turn of its shown facing.
#include "creature_test_support.h"
#include "creatures/g_unit_creature.h"
#include "raster/g_mesh.h"
#include "support/render_scenes_double.h"

#include <cmath>

namespace creature_test {
namespace {

// The cases set a creature's position, facing and visibility by hand, call SyncRenderTwin for one
// of the render step slots and read back what the slot, the creature or the recorded twin then
// holds. RenderFacing is the facing shown, which follows Forward2d by a limited angle each step,
// so most cases set the two apart first to make a turn, or its absence, visible.
class CreatureRenderTest : public CreatureTest {
protected:
    GUnitCreature& MakeCreature(float x, float y) {
        GMapObjectBase* object = map->NewObject(state, &soldiers, 0, {x, y, 0}, 0, {1, 0, 0}, {0, 0, 1}, 1);
        GUnitCreature& c = *object->As<GUnitCreature>();
        // A creature without a mesh is not shown, and a hidden one does not turn, so the mesh is
        // set here for the cases that need it visible.
        c.CurMesh = &mesh;
        return c;
    }

    GMesh mesh{1, "body"};
    GUnitCreatureTemplate soldiers{"Soldiers"};
};

TEST_F(CreatureRenderTest, OppositeFacingTurnsFortyFiveDegreesAStepAt180) {
    soldiers.TurnSpeed = 180.0f;
    GUnitCreature& c = MakeCreature(900, 1000);
    // Exactly opposite to Forward2d, the largest angle a turn can have to cover.
    c.RenderFacing = {-1.0f, 0.0f};
    c.Forward2d = {1.0f, 0.0f};
    for (int stepNumber = 1; stepNumber <= 3; ++stepNumber) {
        c.SyncRenderTwin(0);
        const float shownAngle = std::atan2(c.RenderFacing[1], c.RenderFacing[0]);
        // At 180 a step turns by 45 degrees, so the angle left is 135, 90 and then 45. The
        // absolute value is taken because an opposite facing can be reached by turning either way.
        EXPECT_NEAR(std::fabs(shownAngle), 3.14159265f - stepNumber * 0.785398f, 1e-4f) << stepNumber;
        EXPECT_NEAR(std::hypot(c.RenderFacing[0], c.RenderFacing[1]), 1.0f, 1e-5f);
    }
    // The fourth turn covers the last 45 degrees, but rounding from the earlier turns may remain,
    // hence the tolerance.
    c.SyncRenderTwin(0);
    EXPECT_NEAR(c.RenderFacing[0], 1.0f, 1e-4f);
    // The last turn is within the limit and snaps exactly.
    c.SyncRenderTwin(1);
    // Exact equality holds here because the facing is copied once the rest is within the limit,
    // not rotated again.
    EXPECT_EQ(c.RenderFacing, c.Forward2d);
    EXPECT_EQ(c.RenderSteps[1].facingTo, c.Forward2d);
}

TEST_F(CreatureRenderTest, WithoutUnitAIFacingStaysAndTheTwinMovesStraight) {
    engine_settings->unitAIEnabled = false;
    GUnitCreature& c = MakeCreature(900, 1000);
    // Differs from the facing the creature was made with, so a turn would show if one took place.
    c.RenderFacing = {0.0f, 1.0f};
    c.SetPositionEnd(903, 1004);
    c.Hover = 2.0f;
    c.SyncRenderTwin(0);
    EXPECT_EQ(c.RenderFacing, (std::array<float, 2>{0, 1}));
    const GCreatureRenderStep& step = c.RenderSteps[0];
    EXPECT_TRUE(step.shown);
    EXPECT_EQ(step.from[0], 900.0f);
    EXPECT_EQ(step.to[1], 1004.0f);
    // Each end of the movement takes the ground height at its own place and then adds the hover of
    // 2.
    EXPECT_EQ(step.from[2], map->GetGroundLevel(900, 1000) + 2.0f);
    EXPECT_EQ(step.to[2], map->GetGroundLevel(903, 1004) + 2.0f);
}

TEST_F(CreatureRenderTest, OnAWalkLevelWithoutMeshTheHoverCountsOnce) {
    GUnitCreature& c = MakeCreature(900, 1000);
    c.MapLevel = 1;
    c.Elevation = 40.0f;
    c.Hover = 3.0f;
    c.SetPositionEnd(905, 1000);
    // With no walk mesh to ask, the elevation passed in comes back unchanged, without the hover; a
    // level of 7 is answered the same way.
    EXPECT_EQ(c.GetStandingHeight(900, 1000, 1, 40.0f), 40.0f);
    EXPECT_EQ(c.GetStandingHeight(900, 1000, 7, 12.0f), 12.0f);
    c.SyncRenderTwin(0);
    // 40 from the standing height plus 3 of hover; 46 would mean that the hover was added in both
    // places.
    EXPECT_EQ(c.RenderSteps[0].from[2], 43.0f);
    EXPECT_EQ(c.RenderSteps[0].to[2], 43.0f);
}

TEST_F(CreatureRenderTest, HiddenCreaturesKeepTheirFacingAndViewNothing) {
    struct Case {
        const char* name;
        bool noMesh;
        bool garrisoned;
        bool ownerOnly;
        bool drawHidden;
        bool shown;
    };
    const Case cases[] = {{"plain", false, false, false, false, true},
                          {"no mesh", true, false, false, false, false},
                          {"garrisoned", false, true, false, false, false},
                          {"owner only", false, false, true, false, false},
                          {"owner only, hidden drawn", false, false, true, true, true}};
    // The creatures belong to player 1, the other player looks on.
    world.local = 2;
    for (const Case& k : cases) {
        // Set on the template before the creature is made, and again in each row, so no row
        // inherits the setting of the one before.
        soldiers.VisibleOnlyByOwner = k.ownerOnly;
        engine_settings->drawHiddenUnits = k.drawHidden;
        GUnitCreature& c = MakeCreature(900, 1000);
        if (k.noMesh) c.CurMesh = nullptr;
        if (k.garrisoned) c.Flags |= GMapObjectFlags::Garrisoned;
        c.RenderFacing = {0.0f, 1.0f};
        c.SyncRenderTwin(1);
        EXPECT_EQ(c.RenderSteps[1].shown, k.shown) << k.name;
        EXPECT_EQ(c.ShownThisStep, k.shown) << k.name;
        if (!k.shown) {
            // A hidden creature's facing does not catch up while it is out of sight; it still
            // shows the value set above.
            EXPECT_EQ(c.RenderFacing, (std::array<float, 2>{0, 1})) << k.name;
            EXPECT_EQ(c.ViewCircle, 0.0f) << k.name;
        }
    }
    engine_settings->drawHiddenUnits = false;
}

TEST_F(CreatureRenderTest, TheTwinShowsTheRenderFacingAndTurnsAndMovesOverTheStep) {
    auto recorder = std::make_unique<test::RenderScenesDouble>();
    // The reference is taken before the pointer moves into the map, which owns the recorder from
    // then on.
    test::RenderScenesDouble& scenes = *recorder;
    map->RenderScenes = std::move(recorder);
    soldiers.TurnSpeed = 180.0f;
    GUnitCreature& c = MakeCreature(900, 1000);
    c.RenderFacing = {0.0f, 1.0f};
    c.Forward2d = {1.0f, 0.0f};
    c.PositionEnd = {904, 1000};
    // Kept to show that the twin is drawn with RenderFacing while the creature's own Forward is
    // left alone.
    const GVector3 forward = c.Forward;
    c.SyncRenderTwin(1);
    const GModeledTwinRecord* twin = scenes.Last(1, c.ID);
    ASSERT_NE(twin, nullptr);
    EXPECT_TRUE(twin->creature);
    // The matrix's forward column is the facing shown at the start of the step.
    EXPECT_NEAR(twin->matrix[0][0], 0.0f, 1e-6f);
    EXPECT_NEAR(twin->matrix[1][0], 1.0f, 1e-6f);
    EXPECT_EQ(c.Forward, forward);
    // The shown facing is 90 degrees behind and the step may turn 45, so the twin has to turn
    // while it moves.
    EXPECT_EQ(twin->motion, GModeledTwinRecord::Motion::Turning);
    EXPECT_EQ(twin->moveFrom[0], 900.0f);
    EXPECT_EQ(twin->moveTo[0], 904.0f);
    EXPECT_EQ(twin->turnFrom, (std::array<float, 3>{0, 1, 0}));
    // By now RenderFacing has been advanced by the step, so it is the end of the turn, while
    // turnFrom holds the value from before the call.
    EXPECT_EQ(twin->turnTo, (std::array<float, 3>{c.RenderFacing[0], c.RenderFacing[1], 0}));

    engine_settings->unitAIEnabled = false;
    c.SyncRenderTwin(1);
    // The facing still lags by 45 degrees, yet without unit AI it is not turned, and the movement
    // alone remains.
    EXPECT_EQ(scenes.Last(1, c.ID)->motion, GModeledTwinRecord::Motion::Straight);
    c.Flags |= GMapObjectFlags::Garrisoned;
    c.SyncRenderTwin(1);
    // A creature that goes out of sight has its twin detached in the slot being synced.
    EXPECT_TRUE(scenes.Last(1, c.ID)->detached);
    // Each call above synced slot 1, so slot 0 must have no record.
    EXPECT_EQ(scenes.Last(0, c.ID), nullptr);
}

} // namespace
} // namespace creature_test
