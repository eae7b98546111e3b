// The creature's move orders and performed animations, on a creature without collision (which walks
// straight to where it is sent).
#include "creature_test_support.h"
#include "creatures/g_unit_creature.h"
#include "map/g_creature_dest.h"
#include "raster/g_animation.h"

#include <cmath>

namespace creature_test {
namespace {

namespace A = GCreatureActionType;

// Calls a creature's move and animation methods directly and checks the action, path, formation,
// pause and animation state they leave. SetUp gives the template script handlers that count walk
// and run events, so a test sees both the chosen gait and whether its handler ran. The template
// has no collision, and creatures are made from it afterwards, one for each case in the table
// tests. Orders that are refused must leave the creature as it was, which the tests check against
// values planted beforehand.
class CreatureMovesTest : public CreatureTest {
protected:
    void SetUp() override {
        CreatureTest::SetUp();
        Declare({"walks", "runs", "Walked", "Ran"});
        ASSERT_TRUE(Run("walks = 0 runs = 0 Walked = function(u) walks = walks + 1 end "
                        "Ran = function(u) runs = runs + 1 end"));
        // Set before a creature is made, as the creature takes its collision flag from the
        // template on creation.
        soldiers.HasCollision = false;
        soldiers.Handler(GCreatureEvent::OnWalk) = GlobalRef("Walked");
        soldiers.Handler(GCreatureEvent::OnRun) = GlobalRef("Ran");
    }
    void TearDown() override {
        // Done before the base TearDown because the template's handlers refer to functions in the
        // fixture's script state.
        ForgetResources(soldiers);
        CreatureTest::TearDown();
    }
    GUnitCreature& MakeCreature(float x, float y) {
        GMapObjectBase* object = map->NewObject(state, &soldiers, 0, {x, y, 0}, 0, {1, 0, 0}, {0, 0, 1}, 1);
        return *object->As<GUnitCreature>();
    }

    GUnitCreatureTemplate soldiers{"Soldiers"};
};

TEST_F(CreatureMovesTest, WithoutCollisionThePathIsOneStraightStepAndTheDestinationStays) {
    GUnitCreature& c = MakeCreature(900, 1000);
    // The straight path depends on this flag, so the test stops here if the creature was made with
    // collision.
    ASSERT_EQ(c.Flags & GMapObjectFlags::HasCollision, 0u);
    ASSERT_TRUE(c.FindPathTo({1200, 1300, 0}, true));
    ASSERT_EQ(c.Path.size(), 1u);
    EXPECT_EQ(c.Path[0].x, 1200.0f);
    EXPECT_EQ(c.Path[0].y, 1300.0f);
    // Finding a path does not move the destination: it still reads 900, where the creature was
    // made.
    EXPECT_EQ(c.Destination().x, 900.0f);
}

TEST_F(CreatureMovesTest, WalkOrRunChoosesTheGaitOrRefuses) {
    struct Case {
        const char* name;
        float walkSpeed;
        float runSpeed;
        float fatigue;
        bool pathLock;
        bool aiOn;
        bool run;
        bool taken;
        uint32_t type;
        int walks;
        int runs;
    };
    // Running needs running speed and fatigue left; failing either, the creature walks, which
    // needs a walking speed above 0. With run wanted, fatigue 0 and walking speed -5, both gaits
    // fall away and the order is refused. A walk order is not turned into a run: walking speed 0
    // refuses it even with running speed 30.
    const Case cases[] = {
        {"walk", 12, 30, 10, false, true, false, true, A::Walk, 1, 0},
        {"run", 12, 30, 10, false, true, true, true, A::Run, 0, 1},
        {"cannot run walks", 12, 0, 10, false, true, true, true, A::Walk, 1, 0},
        {"tired walks", 12, 30, 0, false, true, true, true, A::Walk, 1, 0},
        {"runs without walking speed", 0, 30, 10, false, true, true, true, A::Run, 0, 1},
        {"no walking speed", 0, 30, 10, false, true, false, false, A::Idle, 0, 0},
        {"negative walking speed", -5, 30, 0, false, true, true, false, A::Idle, 0, 0},
        {"path lock", 12, 30, 10, true, true, true, false, A::Idle, 0, 0},
        {"AI off", 12, 30, 10, false, false, false, false, A::Idle, 0, 0},
    };
    for (const Case& k : cases) {
        // A new creature for each case, so its action starts as idle and a refused order can be
        // seen to leave it so.
        GUnitCreature& c = MakeCreature(900, 1000);
        ASSERT_TRUE(Run("walks = 0 runs = 0"));
        c.WalkSpeed = k.walkSpeed;
        c.RunSpeed = k.runSpeed;
        c.Fatigue = k.fatigue;
        // 7 and 5 are marks that differ from the 0 a taken order writes, so cleared and untouched
        // fields can be told apart.
        c.FormationID = 7;
        c.AutoTargetPause = 5;
        if (k.pathLock) c.Flags |= GMapObjectFlags::PathLock;
        engine_settings->unitAIEnabled = k.aiOn;
        EXPECT_EQ(c.WalkOrRunTo(state, {1200, 1300, 0}, true, k.run), k.taken) << k.name;
        EXPECT_EQ(c.Action.Type(), k.type) << k.name;
        EXPECT_EQ(GlobalNumber("walks"), k.walks) << k.name;
        EXPECT_EQ(GlobalNumber("runs"), k.runs) << k.name;
        // A taken order leaves any formation and ends the pause; a refused one must change
        // neither.
        EXPECT_EQ(c.FormationID, k.taken ? 0u : 7u) << k.name;
        EXPECT_EQ(c.AutoTargetPause, k.taken ? 0u : 5u) << k.name;
        if (k.taken) {
            EXPECT_EQ(c.Action.location.x, 1200.0f) << k.name;
        }
        // The setting is shared, so it is put back for later cases and tests. The checks since it
        // was changed do not stop the test, so this line is reached even when one fails.
        engine_settings->unitAIEnabled = true;
    }
}

TEST_F(CreatureMovesTest, KeepPauseKindsKeepTheAutomaticTargetPause) {
    GUnitCreature& c = MakeCreature(900, 1000);
    c.AutoTargetPause = 5;
    ASSERT_TRUE(c.WalkOrRunToKeepPause(state, {1200, 1300, 0}, false, true));
    // Keeping the pause is a separate action kind, not a flag on Run, so code that compares with
    // Run alone does not match it.
    EXPECT_EQ(c.Action.Type(), A::RunKeepPause);
    EXPECT_EQ(c.AutoTargetPause, 5u);
    // Unlike WalkTo, this move does not mark the creature as ordered.
    EXPECT_EQ(c.Flags & GCreatureFlags::Ordered, 0u);
}

TEST_F(CreatureMovesTest, WalkToIsAnOrderWithoutAutomaticTargets) {
    GUnitCreature& c = MakeCreature(900, 1000);
    ASSERT_TRUE(c.WalkTo(state, {1200, 1300, 0}, false, 42));
    EXPECT_EQ(c.FormationID, 42u);
    EXPECT_EQ(c.AutoTargetPause, 0xffffffu);
    EXPECT_NE(c.Flags & GCreatureFlags::Ordered, 0u);
    // This second order replaces the first and clears both its formation 42 and its pause.
    ASSERT_TRUE(c.WalkToAttackOnSight(state, {1000, 1000, 0}, false));
    EXPECT_EQ(c.FormationID, 0u);
    EXPECT_EQ(c.AutoTargetPause, 0u);
    // Dead or garrisoned creatures take no orders.
    c.Flags |= GMapObjectFlags::Garrisoned;
    EXPECT_FALSE(c.WalkTo(state, {1100, 1000, 0}, false, 0));
    // Cleared again so that the next refusal can come only from the missing hit points.
    c.Flags &= ~GMapObjectFlags::Garrisoned;
    c.HitPoints = 0;
    EXPECT_FALSE(c.WalkToAttackOnSight(state, {1100, 1000, 0}, false));
    // Still the 1000 of the last accepted order, not the 1100 of the two refused ones.
    EXPECT_EQ(c.Action.location.x, 1000.0f);
}

TEST_F(CreatureMovesTest, PerformPlaysByLoopsAndSpeed) {
    GAnimation swing(1, "swing");
    swing.length = 8.0f;
    // Slot 3 has an animation, slot 4 is null and 9 names none; the last two must be refused.
    soldiers.Animations[3] = &swing;
    soldiers.Animations[4] = nullptr;
    struct Case {
        int32_t animation;
        int32_t loops;
        float speed;
        bool plays;
        float animationSpeed;
        float end;
    };
    // A speed of 0.5 is used as the rate and ends at the length, 8. A negative speed is not a
    // rate: -3 plays at 1 and ends at 6. NaN has its own case because it compares unequal to 0 and
    // is neither above nor below it.
    const Case cases[] = {
        {3, 2, 0.5f, true, 0.5f, 8.0f}, {3, 2, -3.0f, true, 1.0f, 6.0f}, {3, 2, 0.0f, false, 0, 0},
        {3, 2, NAN, false, 0, 0},       {4, 2, 1.0f, false, 0, 0},       {9, 2, 1.0f, false, 0, 0},
    };
    for (const Case& k : cases) {
        GUnitCreature& c = MakeCreature(900, 1000);
        // Starts away from 0 so that the check below shows Perform rewinding it.
        c.AnimationPosition = 3.0f;
        c.Perform(k.animation, k.loops, k.speed);
        EXPECT_EQ(c.Action.Type(), k.plays ? A::Perform : A::Idle) << k.animation << " " << k.speed;
        if (!k.plays) continue;
        EXPECT_EQ(c.CurAnimation, &swing);
        EXPECT_EQ(c.AnimationSpeed, k.animationSpeed);
        EXPECT_EQ(c.AnimationEnd, k.end);
        EXPECT_EQ(c.AnimationPosition, 0.0f);
    }
    // The objects give back their uses of this test's resources before those go.
    map.reset();
}

TEST_F(CreatureMovesTest, AnimationLoopsCompleteAndStopAtTheEnd) {
    GAnimation idle(2, "idle");
    idle.length = 4.0f;
    GAnimation empty(3, "empty");
    GUnitCreature& c = MakeCreature(900, 1000);
    // With no current animation there is nothing to advance, and the answer is false.
    EXPECT_FALSE(c.AdvanceActionAnimation());
    c.CurAnimation = &idle;
    // Two loops of length 4 complete at 8: 7.75 is still short, while 8.25 completes them and
    // carries the remaining 0.25 over.
    c.AnimationLoop = 2;
    c.AnimationPosition = 7.75f;
    EXPECT_FALSE(c.AdvanceActionAnimation());
    c.AnimationPosition = 8.25f;
    EXPECT_TRUE(c.AdvanceActionAnimation());
    EXPECT_EQ(c.AnimationPosition, 0.25f);
    // The end at 5 lies before the 8 of the loops, so position 6 is held at 5 and no loop is
    // reported.
    c.AnimationEnd = 5.0f;
    c.AnimationPosition = 6.0f;
    EXPECT_FALSE(c.AdvanceActionAnimation());
    EXPECT_EQ(c.AnimationPosition, 5.0f);
    // An animation of no length never completes a loop and keeps its position.
    c.CurAnimation = &empty;
    // Moved far beyond position 3, so that the end cannot be what stops the animation.
    c.AnimationEnd = 100.0f;
    c.AnimationPosition = 3.0f;
    EXPECT_FALSE(c.AdvanceActionAnimation());
    EXPECT_EQ(c.AnimationPosition, 3.0f);
}

} // namespace
} // namespace creature_test
